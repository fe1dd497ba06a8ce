// The saved state blob as a host hands it back: setStateInformation on any bytes. Afterwards every
// parameter is usable, and the state the processor then writes reads back to itself.
#include "FuzzSupport.h"

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20)) return 0;
    auto& processor = fuzz::sharedProcessor();
    // Each input starts from the same instrument, so that a failure reproduces from the input alone
    // (a state that does not name a parameter leaves it as it was).
    processor.applyStartupPreset();
    processor.uiScale = 0.8f;
    processor.showKeys = true;
    processor.setStateInformation(data, int(size));
    fuzz::checkParameters(processor);

    juce::MemoryBlock first, second;
    processor.getStateInformation(first);
    processor.setStateInformation(first.getData(), int(first.getSize()));
    processor.getStateInformation(second);
    fuzz::check(first == second, "a written state does not read back to itself");
    return 0;
}
