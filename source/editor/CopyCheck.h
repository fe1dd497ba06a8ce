#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ostria
{

// Another installed copy of the plug-in that a host may load instead of the running one.
struct OtherCopy
{
    bool found = false;
    juce::String path;    // the other bundle's full path
    juce::String version; // empty when the bundle does not say
};

// The folders a host searches for bundles of one format, system-wide ones first, then the user's.
struct PluginFolderSet
{
    juce::String extension; // "vst3", "lv2"
    juce::Array<juce::File> folders;
};

// /usr/lib, /usr/local/lib and the user's ~/.vst3 and ~/.lv2.
std::vector<PluginFolderSet> standardPluginFolders();

// The plug-in bundle ("*.vst3", "*.lv2") that holds `executable`, or no file when it is in none.
juce::File enclosingPluginBundle(const juce::File& executable);

// The version a bundle declares: an LV2 bundle's "doap:revision" in its .ttl files, a VST3 bundle's
// "Version" in its moduleinfo.json. Empty when there is none or it cannot be read.
juce::String readBundleVersion(const juce::File& bundle);

// Looks for a bundle of the same name as the one holding `executable` in the folders of its format;
// one that resolves to the running bundle itself does not count.
OtherCopy findOtherCopy(const juce::File& executable, const std::vector<PluginFolderSet>& folderSets);

// The same for the running program and the standard folders.
OtherCopy findOtherCopy();

// The notice's text for a copy that was found.
juce::String otherCopyMessage(const OtherCopy& copy);

} // namespace ostria
