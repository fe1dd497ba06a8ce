#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ostria::cli
{

// A file written beside its target under a temporary name and moved into place only by commit(), so
// that a failed or interrupted run never leaves a partial file under the target's name.
class PendingFile
{
  public:
    explicit PendingFile(std::string targetPath);
    ~PendingFile(); // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file; false with `error` set when it cannot be written.
    bool open(std::string& error);
    bool write(const void* data, size_t bytes);
    // Flushes, closes and renames onto the target.
    bool commit(std::string& error);

    const std::string& target() const { return targetPath; }

  private:
    std::string targetPath, tempPath;
    std::FILE* file = nullptr;
    bool committed = false;
};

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

  private:
    PendingFile file;
    int rate;
    uint64_t totalFrames, written = 0;
    std::vector<uint8_t> scratch;
};

} // namespace ostria::cli
