#pragma once

#include "FileAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostria::cli
{

// 32-bit float stereo WAV (IEEE float format tag) with a known number of frames.
class FloatWavWriter
{
  public:
    // The most frames a WAV file can describe (its sizes are 32-bit).
    static constexpr uint64_t kMaxFrames = (0xffffffffull - 50) / 8;

    FloatWavWriter(std::string targetPath, int sampleRate, uint64_t frames);
    bool open(std::string& error);
    bool write(const float* left, const float* right, int n);
    bool commit(std::string& error);
    // Why the last write failed.
    const std::string& lastError() const { return file.lastError(); }
    bool isStandardOutput() const { return file.isStandardOutput(); }

  private:
    PendingFile file;
    int rate;
    uint64_t totalFrames, written = 0;
    std::vector<uint8_t> scratch;
};

} // namespace ostria::cli
