#include "HostState.h"

#include "InputGuards.h"
#include "OstriaViolinProcessor.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ostria
{
namespace
{
constexpr char kWrapperIdentifier[] = "JUCEPrivateData";
constexpr size_t kIdentifierSize = sizeof(kWrapperIdentifier) - 1;

// Walks the framework's binary value-tree format the way ValueTree::readFromStream reads it, refusing
// anything that would make the reader reserve more than the bytes left or nest past kMaxNesting.
class ValueTreeCheck
{
  public:
    ValueTreeCheck(const unsigned char* data, size_t size) : p(data), end(data + size) {}

    bool tree(int depth)
    {
        if (depth > kMaxNesting) return false;
        size_t typeLength = 0;
        if (!string(typeLength)) return false;
        if (typeLength == 0) return true; // the reader stops at an empty type
        int numProps = 0;
        if (!compressedInt(numProps)) return false;
        if (numProps < 0) return true; // the reader stops here too
        if (size_t(numProps) > left()) return false;
        for (int i = 0; i < numProps; ++i)
        {
            size_t nameLength = 0;
            if (!string(nameLength)) return false;
            if (nameLength > 0 && !value(depth + 1)) return false; // an empty name has no value
        }
        int numChildren = 0;
        if (!itemCount(numChildren)) return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1)) return false;
        return true;
    }

  private:
    size_t left() const { return size_t(end - p); }

    bool skip(size_t n)
    {
        if (n > left()) return false;
        p += n;
        return true;
    }

    // Zero-terminated; a string that runs to the end is damaged data.
    bool string(size_t& length)
    {
        const void* zero = std::memchr(p, 0, left());
        if (zero == nullptr) return false;
        length = size_t(static_cast<const unsigned char*>(zero) - p);
        p += length + 1;
        return true;
    }

    bool compressedInt(int& out)
    {
        if (left() < 1) return false;
        const unsigned char sizeByte = *p++;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || size_t(numBytes) > left()) return false;
        uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= uint32_t(p[i]) << (8 * i);
        p += numBytes;
        const auto magnitude = int32_t(v);
        if (magnitude == INT32_MIN) return false;
        out = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
        return true;
    }

    // The reader reserves room for every stated child or element before reading one; each takes a
    // byte or more.
    bool itemCount(int& count) { return compressedInt(count) && (count <= 0 || size_t(count) <= left()); }

    bool value(int depth)
    {
        if (depth > kMaxNesting) return false;
        int numBytes = 0;
        if (!compressedInt(numBytes)) return false;
        if (numBytes <= 0) return true;
        if (left() < 1) return false;
        const unsigned char marker = *p++;
        const size_t payload = size_t(numBytes) - 1;
        switch (marker)
        {
        case 1: // int
            return skip(4);
        case 2: // true
        case 3: // false
            return true;
        case 4: // double
        case 6: // int64
            return skip(8);
        case 7: // array
        {
            int count = 0;
            if (!itemCount(count)) return false;
            for (int i = 0; i < count; ++i)
                if (!value(depth + 1)) return false;
            return true;
        }
        default: // text, binary (reserved at its stated size first) and unknown markers
            return skip(payload);
        }
    }

    const unsigned char* p;
    const unsigned char* end;
};

// A real state is a few kilobytes; the encoded text is 4 characters for 3 bytes.
constexpr size_t kMaxLv2TextBytes = 16 + kMaxXmlTextBytes / 3 * 4 + 4;
} // namespace

bool isSafeValueTreeData(const void* data, size_t size)
{
    if (data == nullptr || size == 0) return false;
    ValueTreeCheck check(static_cast<const unsigned char*>(data), size);
    return check.tree(0);
}

std::optional<Vst3StateParts> splitVst3State(const void* data, size_t size)
{
    if (data == nullptr || size == 0) return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    Vst3StateParts parts;
    parts.processorData = bytes;
    parts.processorSize = size;
    if (size < kIdentifierSize + sizeof(uint64_t) ||
        std::memcmp(bytes + size - kIdentifierSize, kWrapperIdentifier, kIdentifierSize) != 0)
        return parts;

    uint64_t wrapperSize = 0;
    const auto* lengthField = reinterpret_cast<const unsigned char*>(bytes + size - kIdentifierSize - 8);
    for (int i = 0; i < 8; ++i)
        wrapperSize |= uint64_t(lengthField[i]) << (8 * i);
    // Room for the zero field, the tree, the length field and the identifier.
    const size_t framing = kIdentifierSize + 2 * sizeof(uint64_t);
    if (size < framing || wrapperSize > size - framing) return std::nullopt;
    parts.processorSize = size - framing - size_t(wrapperSize);
    parts.wrapperSize = size_t(wrapperSize);
    parts.wrapperData = bytes + size - kIdentifierSize - sizeof(uint64_t) - parts.wrapperSize;
    if (parts.wrapperSize > 0 && !isSafeValueTreeData(parts.wrapperData, parts.wrapperSize))
        return std::nullopt;
    return parts;
}

bool restoreHostState(juce::AudioProcessor& processor, const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > size_t(INT_MAX)) return false;
    if (auto* violin = dynamic_cast<OstriaViolinProcessor*>(&processor))
        return violin->restoreState(data, int(size));
    processor.setStateInformation(data, int(size));
    return true;
}

bool restoreLv2State(juce::AudioProcessor& processor, const char* text, size_t size)
{
    if (text == nullptr || size > kMaxLv2TextBytes) return false;
    std::string_view block(text, size);
    block = block.substr(0, block.find('\0'));
    // The framework writes plain base-64; anything else would be read as Latin-1 by its text class.
    for (const char c : block)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (!isSafeBase64Block(block)) return false;
    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(juce::String(block.data(), block.size()))) return false;
    return restoreHostState(processor, decoded.getData(), decoded.getSize());
}

} // namespace ostria
