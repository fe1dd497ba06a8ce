// The standalone's settings file as it may lie on disk: any bytes. What the reader keeps is safe for
// the holder and window to use as they do, and what the program writes reads back to the same values.
#include "FuzzCheck.h"
#include "InputGuards.h"
#include "StandaloneSettings.h"

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20)) return 0;
    const auto text = gui::parseSettingsText({reinterpret_cast<const char*>(data), size});
    if (!text.ours)
    {
        fuzz::check(text.values.size() == 0 && text.dropped.isEmpty(), "values read from a file not ours");
        return 0;
    }

    // What the holder and the window do with the values.
    const auto state = text.values["filterState"];
    if (state.isNotEmpty())
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding(state);
        fuzz::check(block.getSize() <= size, "a saved state larger than the file");
    }
    const auto setup = text.values["audioSetup"];
    if (setup.isNotEmpty()) juce::parseXML(setup);
    (void)text.values["windowX"].getIntValue();
    (void)text.values["windowY"].getIntValue();

    // Written and read back: a settings file of ours with the same values. (The first write may
    // normalise an XML value's spelling; from then on nothing changes.)
    const auto once = gui::parseSettingsText(gui::formatSettingsText(text.values));
    fuzz::check(once.ours && once.dropped.isEmpty(), "a written file does not read back whole");
    const auto twice = gui::parseSettingsText(gui::formatSettingsText(once.values));
    fuzz::check(twice.ours && twice.values == once.values, "a written file does not read back to itself");
    return 0;
}
