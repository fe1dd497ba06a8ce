#include "UserFolders.h"

#include <cstdlib>

namespace ostria
{

juce::File xdgFolder(const juce::String& value, const juce::File& homeDefault)
{
    // Only '/': the framework's own absolute-path test also takes "~", which the desktop does not.
    return value.startsWithChar('/') ? juce::File(value) : homeDefault;
}

juce::File xdgFolderFromEnvironment(const char* variable, const juce::File& homeDefault)
{
    const char* value = std::getenv(variable);
    return xdgFolder(value != nullptr ? juce::String::fromUTF8(value) : juce::String(), homeDefault);
}

} // namespace ostria
