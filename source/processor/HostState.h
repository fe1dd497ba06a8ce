#pragma once

// States as plug-in hosts hand them over, checked before the framework reads them. The VST3 and LV2
// wrappers are compiled from the framework's source with their state-restore functions replaced by
// ones that call these (cmake/CheckedPluginWrappers.cmake): the originals trust a length field and a
// size prefix taken from the host's bytes.

#include <cstddef>
#include <optional>

namespace juce
{
class AudioProcessor;
}

namespace ostria
{

// A VST3 state as the framework's wrapper writes it: the processor's blob, then (when the state ends
// with the identifier "JUCEPrivateData") 8 zero bytes, the wrapper's own value tree, its length as a
// 64-bit little-endian number and the identifier. A state without the identifier is all the
// processor's.
struct Vst3StateParts
{
    const char* processorData = nullptr;
    size_t processorSize = 0;
    const char* wrapperData = nullptr;
    size_t wrapperSize = 0;
};

// Splits a host's VST3 state; empty when the wrapper's length field does not fit the state or its
// value tree cannot be read safely.
std::optional<Vst3StateParts> splitVst3State(const void* data, size_t size);

// True when the framework's ValueTree::readFromData can read the bytes without allocating more than
// they can hold or nesting deeper than kMaxNesting: its reader reserves a stated child count and
// binary size before it reads them, and recurses once per level.
bool isSafeValueTreeData(const void* data, size_t size);

// Hands a processor's blob on: this instrument's processor reports whether it took the state; any
// other processor is assumed to.
bool restoreHostState(juce::AudioProcessor& processor, const void* data, size_t size);

// An LV2 state string (the framework's base-64 "size.data" text, possibly with its terminating zero)
// checked, decoded and restored; false when it is unusable or the processor refused it.
bool restoreLv2State(juce::AudioProcessor& processor, const char* text, size_t size);

} // namespace ostria
