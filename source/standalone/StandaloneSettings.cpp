#include "StandaloneSettings.h"

#include "InputGuards.h"
#include "files/SafeFiles.h"
#include "files/UserFolders.h"

#include <cstdlib>
#include <iostream>

#include <unistd.h>

namespace ostria::gui
{
namespace
{
// A real settings file is a few kilobytes; anything this large is not ours.
constexpr size_t kMaxSettingsBytes = size_t{4} << 20;

const juce::String kRootTag = "PROPERTIES";
const juce::String kValueTag = "VALUE";

// A window position is a screen coordinate; anything else would place the window at random.
bool isPlainCoordinate(const juce::String& text)
{
    const auto value = text.trim();
    const auto digits = value.startsWithChar('-') ? value.substring(1) : value;
    return digits.isNotEmpty() && digits.length() <= 6 && digits.containsOnly("0123456789");
}

std::string_view utf8View(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

// Whether the holder and window can use a value as they read it.
bool isUsableValue(const juce::String& key, const juce::String& value)
{
    if (value.isEmpty()) return true;
    // The holder decodes it with the framework's base-64 reader, which trusts the stated size.
    if (key == "filterState") return isSafeBase64Block(utf8View(value));
    if (key == "audioSetup") return isSafeXmlText(utf8View(value));
    if (key == "windowX" || key == "windowY") return isPlainCoordinate(value);
    return true;
}

// The framework's one-line XML writer hands a null line ending to an element that follows text
// inside its parent, and reads it with strlen. The holder never writes such a value.
bool hasElementAfterText(const juce::XmlElement& element)
{
    bool textSeen = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            textSeen = true;
        else if (textSeen || hasElementAfterText(*child))
            return true;
    }
    return false;
}

void report(const juce::String& message)
{
    std::cerr << "Quillmere Violin: " << message << std::endl;
}
} // namespace

juce::File userConfigFolder()
{
    return xdgFolderFromEnvironment(
        "XDG_CONFIG_HOME",
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config"));
}

juce::File settingsFileLocation()
{
    return userConfigFolder().getChildFile("Quillmere Violin.settings");
}

SettingsText parseSettingsText(std::string_view bytes)
{
    SettingsText result;
    // The reader stops at a zero byte; text after one would be silently lost on the next save.
    if (bytes.find('\0') != std::string_view::npos || !isSafeXmlText(bytes)) return result;

    juce::XmlDocument document(juce::String::fromUTF8(bytes.data(), int(bytes.size())));
    const auto root = document.getDocumentElement();
    // Tag names are compared exactly: the framework's hasTagName ignores case and namespaces.
    if (root == nullptr || document.getLastParseError().isNotEmpty() || root->getTagName() != kRootTag)
        return result;

    result.ours = true;
    for (const auto* element : root->getChildWithTagNameIterator(kValueTag))
    {
        const auto name = element->getStringAttribute("name");
        if (name.isEmpty()) continue;
        const auto* child = element->getFirstChildElement();
        if (child != nullptr && hasElementAfterText(*child))
        {
            result.dropped.add(name);
            continue;
        }
        const auto value = child != nullptr
                               ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute("val");
        if (isUsableValue(name, value))
            result.values.set(name, value);
        else
            result.dropped.add(name);
    }
    return result;
}

std::string formatSettingsText(const juce::StringPairArray& values)
{
    juce::XmlElement root(kRootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = root.createNewChildElement(kValueTag);
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        element->setAttribute("name", key);
        // A value that is XML is kept as an element (the holder's device set-up); the framework's
        // parser only sees text that it can read safely.
        std::unique_ptr<juce::XmlElement> child;
        if (value.trimStart().startsWithChar('<') && isSafeXmlText(utf8View(value)))
            child = juce::parseXML(value);
        if (child != nullptr)
            element->addChildElement(child.release());
        else
            element->setAttribute("val", value);
    }
    return root.toString().toStdString();
}

SettingsFile::SettingsFile(const juce::File& fileToUse, WriteCall write, int millisecondsBeforeSaving)
    : juce::PropertySet(false), file(fileToUse), writeCall(std::move(write)),
      delayMs(millisecondsBeforeSaving)
{
    removeStaleTemporaries(file);
    load();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
}

void SettingsFile::load()
{
    std::string bytes;
    const auto outcome = readRegularFile(file, kMaxSettingsBytes, bytes);
    if (outcome == ReadOutcome::missing) return;
    if (outcome == ReadOutcome::unreadable || outcome == ReadOutcome::notRegular)
    {
        saving = false;
        return;
    }

    // A file the user has made read-only is read as far as it can be and never changed.
    if (::access(file.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        saving = false;
        if (outcome == ReadOutcome::read) getAllProperties() = parseSettingsText(bytes).values;
        return;
    }
    if (outcome == ReadOutcome::tooLarge)
    {
        setAside("it is too large to be a settings file");
        return;
    }
    // An empty file holds nothing that could be lost: it is simply written over.
    if (bytes.empty()) return;

    const auto text = parseSettingsText(bytes);
    if (!text.ours)
    {
        setAside("it is not a whole settings file");
        return;
    }
    getAllProperties() = text.values;
    if (!text.dropped.isEmpty()) setAside("these values are damaged: " + text.dropped.joinIntoString(", "));
}

void SettingsFile::setAside(const juce::String& why)
{
    if (!saving || setAsideFile != juce::File()) return;
    setAsideFile = setFileAside(file);
    if (setAsideFile == juce::File())
    {
        // Nothing may be written over a file that could not be kept: the program runs on defaults.
        saving = false;
        getAllProperties().clear();
        report("the settings file " + file.getFullPathName() + " cannot be used (" + why +
               ") and cannot be set aside; it is left as it is and nothing is saved.");
        return;
    }
    report("the settings file " + file.getFullPathName() + " cannot be used (" + why + "); it is kept as " +
           setAsideFile.getFullPathName() + ".");
    // What could be read is written back soon, so it is not lost if the program does not quit cleanly.
    needsWriting = true;
    if (delayMs > 0) startTimer(delayMs);
}

void SettingsFile::discardDamagedValue(const juce::String& key)
{
    setAside("the value \"" + key + "\" is damaged");
    removeValue(key);
}

bool SettingsFile::save()
{
    stopTimer();
    if (!saving) return false;
    if (!file.getParentDirectory().createDirectory())
        lastError = "cannot create the folder " + file.getParentDirectory().getFullPathName();
    else
        lastError = replaceFileContents(file, formatSettingsText(getAllProperties()), writeCall);
    if (lastError.isEmpty())
    {
        needsWriting = false;
        return true;
    }
    if (onSaveFailed) onSaveFailed(lastError);
    return false;
}

bool SettingsFile::saveIfNeeded()
{
    return !needsWriting || save();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (delayMs > 0)
        startTimer(delayMs);
    else
        save();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

void checkSavedState(SettingsFile& settings, const std::function<bool(const juce::MemoryBlock&)>& accepts)
{
    const auto text = settings.getValue("filterState");
    if (text.isEmpty()) return;
    juce::MemoryBlock state;
    if (!isSafeBase64Block(utf8View(text)) || !state.fromBase64Encoding(text) || state.getSize() == 0 ||
        !accepts(state))
        settings.discardDamagedValue("filterState");
}

} // namespace ostria::gui
