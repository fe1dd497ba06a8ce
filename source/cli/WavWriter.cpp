/*
 * Writes a stereo 32-bit float WAV in three steps. open checks the length and writes the whole
 * header up front, sized from the frame count given to the constructor. write appends interleaved
 * little-endian samples. commit refuses unless exactly that many frames were written, then hands
 * over to PendingFile. Because every size is fixed before the first sample, the caller must know
 * the total frames in advance.
 */
#include "WavWriter.h"

#include <cstring>

namespace ostria::cli
{
namespace
{
// Bytes go out lowest first, the little-endian order RIFF uses.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
void putTag(std::vector<uint8_t>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}
} // namespace

FloatWavWriter::FloatWavWriter(std::string targetPath, int sampleRate, uint64_t frames)
    : file(std::move(targetPath)), rate(sampleRate), totalFrames(frames)
{
}

bool FloatWavWriter::open(std::string& error)
{
    if (totalFrames > kMaxFrames)
    {
        error = "the render is too long for a WAV file";
        return false;
    }
    if (!file.open(error)) return false;
    // 8 bytes per frame, two channels of 4-byte floats. kMaxFrames keeps this within 32 bits.
    const uint32_t dataBytes = uint32_t(totalFrames * 8);
    std::vector<uint8_t> h;
    putTag(h, "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 4 (WAVE) + 26 (fmt chunk of 8 plus
    // 18) + 12 (fact) + 8 (data header) = 50, plus the samples.
    put32(h, 50 + dataBytes);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 18);
    put16(h, 3); // IEEE float
    put16(h, 2);
    put32(h, uint32_t(rate));
    // Byte rate is rate times 8, followed by a block align of 8 bytes and 32 bits per sample.
    put32(h, uint32_t(rate) * 8);
    put16(h, 8);
    put16(h, 32);
    put16(h, 0);
    // A non-PCM WAV carries a fact chunk holding the frame count.
    putTag(h, "fact");
    put32(h, 4);
    put32(h, uint32_t(totalFrames));
    putTag(h, "data");
    put32(h, dataBytes);
    if (!file.write(h.data(), h.size()))
    {
        error = file.lastError();
        return false;
    }
    return true;
}

bool FloatWavWriter::write(const float* left, const float* right, int n)
{
    scratch.resize(size_t(n) * 8);
    uint8_t* out = scratch.data();
    for (int i = 0; i < n; ++i)
        for (const float sample : {left[i], right[i]})
        {
            uint32_t bits;
            std::memcpy(&bits, &sample, 4);
            *out++ = uint8_t(bits);
            *out++ = uint8_t(bits >> 8);
            *out++ = uint8_t(bits >> 16);
            *out++ = uint8_t(bits >> 24);
        }
    // written counts the frames handed to the file whether or not the write succeeds.
    written += uint64_t(n);
    return file.write(scratch.data(), scratch.size());
}

bool FloatWavWriter::commit(std::string& error)
{
    if (written != totalFrames)
    {
        error = "internal error: wrote " + std::to_string(written) + " of " + std::to_string(totalFrames) +
                " frames";
        return false;
    }
    return file.commit(error);
}

} // namespace ostria::cli
