#pragma once

#include <cstddef>

namespace ostria::test
{
// Counts heap allocations made by any thread while a ScopedAllocationCount lives.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;

private:
    size_t start;
};

// Counts heap allocations made by the calling thread only, while it lives; made and read on that
// thread. For an audio thread that runs while the message thread builds and tears down editors.
class ScopedThreadAllocationCount
{
public:
    ScopedThreadAllocationCount();
    ~ScopedThreadAllocationCount();
    size_t count() const;

private:
    size_t start;
};
} // namespace ostria::test
