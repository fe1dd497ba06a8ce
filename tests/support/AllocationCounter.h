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
} // namespace ostria::test
