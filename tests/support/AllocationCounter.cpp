/*
 * Replaces every global operator new and delete so that each allocation in the test program passes
 * through a counter. Two counts are kept. The process-wide one grows while any
 * ScopedAllocationCount is alive, whatever thread allocates. The per-thread one grows only on the
 * thread that holds a ScopedThreadAllocationCount. Each scope records the counter's value at
 * construction, and count() returns the growth since then.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> allocations{0};
// A depth rather than a flag, so nested scopes keep counting until the last one ends.
std::atomic<int> counting{0};
// Allocations of one thread only (ScopedThreadAllocationCount); plain thread-locals, no constructors.
thread_local size_t threadAllocations = 0;
thread_local int threadCounting = 0;

void countThisThread()
{
    // Counting is on only while the current thread holds a thread scope.
    if (threadCounting > 0)
        ++threadAllocations;
}

void* countedAlloc(std::size_t size)
{
    countThisThread();
    if (counting.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be read as failure. Asking for one byte keeps new of
    // zero bytes returning a distinct pointer.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    countThisThread();
    if (counting.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment. For example, size 10 with
    // alignment 16 rounds to 16, and size 0 rounds to 0 and is replaced by one alignment unit.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
// The nothrow forms turn the bad_alloc from the counted path into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlignedAlloc(size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(size, a, t);
}
// Every form releases with free, because both malloc and aligned_alloc memory are released that
// way.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace ostria::test
{
// The start is read before counting is switched on, so count() reports only allocations made after
// construction.
ScopedAllocationCount::ScopedAllocationCount() : start(allocations.load())
{
    counting.fetch_add(1);
}
ScopedAllocationCount::~ScopedAllocationCount() { counting.fetch_sub(1); }
// This includes allocations by any thread made while any scope was alive.
size_t ScopedAllocationCount::count() const { return allocations.load() - start; }

// Increments and decrements touch the current thread's variables, so the scope must end on the
// thread that created it.
ScopedThreadAllocationCount::ScopedThreadAllocationCount() : start(threadAllocations) { ++threadCounting; }
ScopedThreadAllocationCount::~ScopedThreadAllocationCount() { --threadCounting; }
size_t ScopedThreadAllocationCount::count() const { return threadAllocations - start; }
} // namespace ostria::test
