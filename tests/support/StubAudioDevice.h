#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace ostria::test
{
// An audio device that opens at 48 kHz with 256-sample blocks and plays nothing: the stand-in that
// device-manager tests build their device types on. Derived stubs override open, close or start to
// act out a particular device.
class StubAudioDevice : public juce::AudioIODevice
{
  public:
    StubAudioDevice(const juce::String& deviceName, const juce::String& deviceType, juce::StringArray outputs)
        : juce::AudioIODevice(deviceName, deviceType), outputNames(std::move(outputs))
    {
    }
    juce::StringArray getOutputChannelNames() override { return outputNames; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isOpenNow = true;
        return {};
    }
    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    void start(juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    bool isOpenNow = false, playing = false;

  private:
    juce::StringArray outputNames;
};
} // namespace ostria::test
