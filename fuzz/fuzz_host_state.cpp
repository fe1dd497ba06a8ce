// A state as a plug-in host hands it over: the bytes of a VST3 component state, or the text of an LV2
// state, through the checks the instrument's VST3 and LV2 wrappers make and then the framework readers
// those wrappers call (ValueTree::readFromData for the VST3 wrapper's own data, the base-64 block
// reader for LV2). The first byte picks the format: even for VST3, odd for LV2. Afterwards every
// parameter is usable.
#include "FuzzSupport.h"
#include "HostState.h"

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (size_t(1) << 20)) return 0;
    auto& processor = fuzz::sharedProcessor();
    processor.applyStartupPreset();
    processor.uiScale = 0.8f;
    processor.showKeys = true;

    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    if ((data[0] & 1) != 0)
    {
        restoreLv2State(processor, bytes, n);
    }
    else if (const auto parts = splitVst3State(bytes, n))
    {
        const char* end = bytes + n;
        fuzz::check(parts->processorData == bytes && parts->processorSize <= n,
                    "processor part outside the state");
        fuzz::check(parts->wrapperSize == 0 ||
                        (parts->wrapperData >= bytes + parts->processorSize && parts->wrapperData < end &&
                         parts->wrapperSize <= size_t(end - parts->wrapperData)),
                    "wrapper part outside the state");
        if (parts->wrapperSize > 0)
        {
            // What the VST3 wrapper then does with its part.
            const auto tree = juce::ValueTree::readFromData(parts->wrapperData, parts->wrapperSize);
            (void)bool(tree.getProperty("Bypass", false));
        }
        if (parts->processorSize > 0) restoreHostState(processor, parts->processorData, parts->processorSize);
    }
    fuzz::checkParameters(processor);
    return 0;
}
