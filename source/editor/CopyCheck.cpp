/*
 * Finds whether another installed copy of the running plug-in bundle could be loaded instead of
 * it. `findOtherCopy` climbs from the executable to its enclosing .vst3, .lv2 or .clap bundle,
 * then looks in each folder of the matching format for a directory of the same name whose real
 * path differs from the running bundle's. The first match found is reported, with the version read
 * by format: LV2 from its Turtle files, VST3 from its moduleinfo.json. `otherCopyMessage` turns
 * that result into the notice's text.
 */
#include "CopyCheck.h"

#include <climits>
#include <cstdlib>

namespace ostria
{
namespace
{
// Version files of other bundles are small; anything larger is not read.
constexpr juce::int64 maxVersionFileBytes = 1 << 20;

juce::String readSmallFile(const juce::File& file)
{
    // A missing file or one over 1 MiB gives an empty string, which callers treat as "no version
    // here".
    if (!file.existsAsFile() || file.getSize() > maxVersionFileBytes) return {};
    return file.loadFileAsString();
}

// The text between the quotes after `doap:revision`, as JUCE writes it into an LV2 bundle's .ttl.
juce::String revisionInTurtle(const juce::String& text)
{
    // Only the first `doap:revision` counts: `doap:revision "1.2.3" ;` gives "1.2.3", and a
    // missing quote on either side gives an empty string.
    const int key = text.indexOf("doap:revision");
    if (key < 0) return {};
    const int open = text.indexOfChar(key, '"');
    if (open < 0) return {};
    const int close = text.indexOfChar(open + 1, '"');
    if (close < 0) return {};
    return text.substring(open + 1, close).trim();
}

juce::String lv2Version(const juce::File& bundle)
{
    // manifest.ttl first, then the other descriptions in name order.
    auto files = bundle.findChildFiles(juce::File::findFiles, false, "*.ttl");
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              {
                  const bool aManifest = a.getFileName() == "manifest.ttl",
                             bManifest = b.getFileName() == "manifest.ttl";
                  // A manifest sorts ahead of any other file; two files of the same kind sort by
                  // name, so [plugin.ttl, manifest.ttl, dsp.ttl] becomes manifest, dsp, plugin.
                  if (aManifest != bManifest) return aManifest;
                  return a.getFileName() < b.getFileName();
              });
    // The first file with a non-empty revision decides; files that are unreadable, too large or
    // without one are skipped.
    for (const auto& file : files)
    {
        auto version = revisionInTurtle(readSmallFile(file));
        if (version.isNotEmpty()) return version;
    }
    return {};
}

juce::String vst3Version(const juce::File& bundle)
{
    // The Resources location is tried first. A missing file, JSON that fails to parse, or an
    // object without "Version" moves on to the next place.
    for (const char* place : {"Contents/Resources/moduleinfo.json", "Contents/moduleinfo.json"})
    {
        const auto text = readSmallFile(bundle.getChildFile(place));
        if (text.isEmpty()) continue;
        juce::var parsed;
        if (juce::JSON::parse(text, parsed).failed()) continue;
        if (auto* object = parsed.getDynamicObject())
            if (object->hasProperty("Version")) return object->getProperty("Version").toString().trim();
    }
    return {};
}

// The real location, with every symbolic link on the way resolved (a linked plug-in folder too).
juce::File resolved(const juce::File& file)
{
    // realpath resolves every link on the path. When it fails, for example on a path that does not
    // exist, the file's own link target is used instead.
    char buffer[PATH_MAX];
    if (::realpath(file.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::File(juce::String::fromUTF8(buffer));
    return file.getLinkedTarget();
}
} // namespace

std::vector<PluginFolderSet> standardPluginFolders()
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    std::vector<PluginFolderSet> sets;
    // Folders are listed in search order, and the first copy found is the one reported.
    for (const char* format : {"vst3", "lv2"})
    {
        PluginFolderSet set;
        set.extension = format;
        set.folders.add(juce::File("/usr/lib").getChildFile(format));
        set.folders.add(juce::File("/usr/local/lib").getChildFile(format));
        set.folders.add(home.getChildFile(juce::String(".") + format));
        sets.push_back(set);
    }
    return sets;
}

juce::File enclosingPluginBundle(const juce::File& executable)
{
    auto bundle = executable;
    // Checks the file itself, then each parent in turn. For
    // /home/u/.vst3/V.vst3/Contents/x86_64-linux/V.so this gives /home/u/.vst3/V.vst3. At the root
    // the parent equals the file, which ends the climb.
    while (bundle != juce::File())
    {
        if (bundle.hasFileExtension("vst3;lv2;clap")) return bundle;
        const auto parent = bundle.getParentDirectory();
        if (parent == bundle) return {};
        bundle = parent;
    }
    return {};
}

juce::String readBundleVersion(const juce::File& bundle)
{
    if (bundle.hasFileExtension("lv2")) return lv2Version(bundle);
    if (bundle.hasFileExtension("vst3")) return vst3Version(bundle);
    // A .clap bundle, or anything else, has no readable version here.
    return {};
}

OtherCopy findOtherCopy(const juce::File& executable, const std::vector<PluginFolderSet>& folderSets)
{
    const auto bundle = enclosingPluginBundle(executable);
    // An executable outside any bundle, such as the standalone, never reports a copy.
    if (bundle == juce::File()) return {};
    const auto self = resolved(bundle);

    for (const auto& set : folderSets)
    {
        // Only folders of the bundle's own format are searched, so a .clap bundle finds nothing in
        // the standard sets.
        if (!bundle.hasFileExtension(set.extension)) continue;
        for (const auto& folder : set.folders)
        {
            const auto candidate = folder.getChildFile(bundle.getFileName());
            // Comparing real paths stops the running bundle, or a link to it, from being reported
            // as another copy.
            if (!candidate.isDirectory() || resolved(candidate) == self) continue;
            return {true, candidate.getFullPathName(), readBundleVersion(candidate)};
        }
    }
    return {};
}

OtherCopy findOtherCopy()
{
    return findOtherCopy(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                         standardPluginFolders());
}

juce::String otherCopyMessage(const OtherCopy& copy)
{
    // The version is shown in parentheses only when known. The message names the folder that holds
    // the copy, and the literal macro joins the running build's version into the string.
    const auto suffix = copy.version.isNotEmpty() ? " (" + copy.version + ")" : juce::String();
    return "Another copy of the violin" + suffix + " is installed in " +
           juce::File(copy.path).getParentDirectory().getFullPathName() +
           ". Your music software may load it instead of this one (" JucePlugin_VersionString ").";
}

} // namespace ostria
