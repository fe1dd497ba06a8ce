#pragma once
// Checks for the fuzz targets: a failed check is a hard stop that libFuzzer reports as a crash, with
// the input that caused it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ostria::fuzz
{

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// Reads an input front to back; past the end it gives zeros.
struct ByteReader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool atEnd() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
    uint16_t next16() { return uint16_t(next() | (next() << 8)); }
};

} // namespace ostria::fuzz
