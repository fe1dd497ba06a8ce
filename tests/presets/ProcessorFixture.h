#pragma once

#include "OstriaViolinProcessor.h"
#include "TempPresetFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace ostria::testing
{

// A processor over a preset folder of its own, counting its onPresetChanged calls.
class ProcessorFixture : public ::testing::Test
{
  protected:
    void SetUp() override { build(); }

    // (Re)builds the processor, reading whatever user presets were written to the folder.
    void build()
    {
        processor.reset();
        processor = std::make_unique<OstriaViolinProcessor>(temp.folder);
        processor->onPresetChanged = [this] { ++presetChangedCalls; };
        presetChangedCalls = 0;
    }

    float get(const char* id) const { return processor->parameterTree.getRawParameterValue(id)->load(); }

    void set(const char* id, float realValue) const
    {
        auto* param = processor->parameterTree.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(realValue));
    }

    float defaultOf(const char* id) const
    {
        auto* param = processor->parameterTree.getParameter(id);
        return param->convertFrom0to1(param->getDefaultValue());
    }

    // Delivers a pending changed mark, as the processor's timer would; true if one was pending.
    bool deliverAsyncUpdate() const { return processor->deliverPendingPresetChange(); }

    std::map<std::string, float> allValues() const
    {
        std::map<std::string, float> values;
        for (auto* base : processor->getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*>(base))
                values[param->getParameterID().toStdString()] = param->convertFrom0to1(param->getValue());
        return values;
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock blob;
        processor->getStateInformation(blob);
        return blob;
    }

    void restore(const juce::MemoryBlock& blob) const
    {
        processor->setStateInformation(blob.getData(), int(blob.getSize()));
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TempPresetFolder temp;
    std::unique_ptr<OstriaViolinProcessor> processor;
    int presetChangedCalls = 0;
};

} // namespace ostria::testing
