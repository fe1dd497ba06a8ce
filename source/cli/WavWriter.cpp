#include "WavWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace ostria::cli
{
namespace
{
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

PendingFile::PendingFile(std::string target) : targetPath(std::move(target))
{
    const std::filesystem::path p(targetPath);
    tempPath =
        (p.parent_path() / ("." + p.filename().string() + ".tmp" + std::to_string(::getpid()))).string();
}

PendingFile::~PendingFile()
{
    if (file != nullptr) std::fclose(file);
    if (!committed && !tempPath.empty()) std::remove(tempPath.c_str());
}

bool PendingFile::open(std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(targetPath, ec))
    {
        error = "cannot write '" + targetPath + "': it is a directory";
        return false;
    }
    file = std::fopen(tempPath.c_str(), "wb");
    if (file == nullptr)
    {
        error = "cannot write '" + targetPath + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PendingFile::write(const void* data, size_t bytes)
{
    return file != nullptr && std::fwrite(data, 1, bytes, file) == bytes;
}

bool PendingFile::commit(std::string& error)
{
    if (file == nullptr)
    {
        error = "cannot write '" + targetPath + "'";
        return false;
    }
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed || !closed)
    {
        error = "cannot write '" + targetPath + "': " + std::strerror(flushErrno);
        return false;
    }
    if (std::rename(tempPath.c_str(), targetPath.c_str()) != 0)
    {
        error = "cannot write '" + targetPath + "': " + std::strerror(errno);
        return false;
    }
    committed = true;
    return true;
}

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
    const uint32_t dataBytes = uint32_t(totalFrames * 8);
    std::vector<uint8_t> h;
    putTag(h, "RIFF");
    put32(h, 50 + dataBytes);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 18);
    put16(h, 3); // IEEE float
    put16(h, 2);
    put32(h, uint32_t(rate));
    put32(h, uint32_t(rate) * 8);
    put16(h, 8);
    put16(h, 32);
    put16(h, 0);
    putTag(h, "fact");
    put32(h, 4);
    put32(h, uint32_t(totalFrames));
    putTag(h, "data");
    put32(h, dataBytes);
    if (!file.write(h.data(), h.size()))
    {
        error = "cannot write '" + file.target() + "': " + std::strerror(errno);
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
