#include "StandaloneSettings.h"

#include "InputGuards.h"

#include <cstdlib>

namespace ostria::gui
{
namespace
{
// A real settings file is a few kilobytes; anything this large is not ours.
constexpr juce::int64 kMaxSettingsBytes = juce::int64{4} << 20;

bool isReadableXmlFile(const juce::File& file)
{
    if (file.getSize() > kMaxSettingsBytes) return false;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) return false;
    const std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    return isSafeXmlText(text);
}
} // namespace

juce::File userConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg));
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quillmere Violin";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // An absolute folder name puts the file directly in it.
    options.folderName = userConfigFolder().getFullPathName();
#else
    options.folderName = {};
#endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile::Options guardSettingsFile(juce::PropertiesFile::Options options)
{
    const auto file = options.getDefaultFile();
    if (!file.existsAsFile()) return options;

    if (!file.hasReadAccess() || !file.hasWriteAccess())
    {
        options.doNotSave = true;
        if (file.hasReadAccess()) return options;
    }
    else if (isReadableXmlFile(file))
    {
        return options;
    }
    else if (file.moveFileTo(file.withFileExtension(".settings.malformed")))
    {
        return options;
    }

    // Nothing may be read from this file and nothing written over it: open an empty set instead.
    options.doNotSave = true;
    options.folderName = file.getChildFile("unused").getFullPathName();
    return options;
}

void dropUnsafeSettings(juce::PropertySet& settings)
{
    const auto audioSetup = settings.getValue("audioSetup");
    if (audioSetup.isNotEmpty() && !isSafeXmlText(audioSetup.toStdString()))
        settings.removeValue("audioSetup");

    // A window position is a screen coordinate; anything else would place the window at random.
    for (const char* key : {"windowX", "windowY"})
    {
        const auto value = settings.getValue(key).trim();
        const auto digits = value.startsWithChar('-') ? value.substring(1) : value;
        if (value.isNotEmpty() &&
            (digits.isEmpty() || digits.length() > 6 || !digits.containsOnly("0123456789")))
            settings.removeValue(key);
    }
}

} // namespace ostria::gui
