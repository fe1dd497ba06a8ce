// The framework's X11 declarations (its window system and the Xlib types) come with its header only
// when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "KeyRepeat.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace ostria
{

void askForPressOnlyKeyRepeat()
{
#if JUCE_LINUX || JUCE_BSD
    static bool asked = false;
    if (asked) return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr) return;
    asked = true;

    // The framework loads Xlib at run time; take the same library, already in the process.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using SetDetectable = Bool (*)(::Display*, Bool, Bool*);
    if (auto* set = reinterpret_cast<SetDetectable>(dlsym(xlib, "XkbSetDetectableAutoRepeat")))
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        Bool supported = False;
        set(windowSystem->getDisplay(), True, &supported);
    }
    dlclose(xlib);
#endif
}

} // namespace ostria
