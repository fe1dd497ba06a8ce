#pragma once
// The processor the framework-side fuzz targets share: one per process.

#include "FuzzCheck.h"
#include "OstriaViolinProcessor.h"

#include <cmath>

namespace ostria::fuzz
{

// The framework set up once; a processor with no user presets (the preset folder does not exist).
// Both live until the process ends and are never destroyed: the fuzzer exits from inside a run, and a
// processor torn down by exit handlers after the framework's own singletons reads freed memory.
inline OstriaViolinProcessor& sharedProcessor()
{
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new OstriaViolinProcessor(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qv-fuzz-no-user-presets"));
    (void)juceInit;
    return *processor;
}

// Every parameter's real value is finite and inside its range.
inline void checkParameters(OstriaViolinProcessor& processor)
{
    for (auto* base : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*>(base))
        {
            const float real = processor.parameterTree.getRawParameterValue(param->getParameterID())->load();
            const auto& range = param->getNormalisableRange();
            check(std::isfinite(real), "parameter value not finite");
            check(real >= range.start && real <= range.end, "parameter value outside its range");
        }
}

} // namespace ostria::fuzz
