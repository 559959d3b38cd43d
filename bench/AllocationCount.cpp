/*
 * Replaces the allocator's entry points with versions that add one to a counter and pass the call
 * to glibc. A thread draws its slot on first use and adds only to that one, through relaxed
 * atomics. The counts are of calls passed on, even those that then fail, and free leaves them
 * alone.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// glibc's own names for the allocator: calling malloc from its replacement would recurse without
// end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace allocation_count {
namespace {

constexpr int kSlots = 64;
// Zero before any constructor runs, so allocations during start-up are counted too.
std::atomic<long> g_slots[kSlots];
std::atomic<int> g_nextSlot{0};
// Constant-initialised: reading it allocates nothing, even on a new thread.
thread_local int t_slot = -1;

} // namespace

int ThisThreadSlot()
{
    // The 65th thread draws 64, and 64 % 64 puts it in slot 0 beside the first.
    if (t_slot < 0)
        t_slot = g_nextSlot.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return t_slot;
}

namespace {
void Count() { g_slots[ThisThreadSlot()].fetch_add(1, std::memory_order_relaxed); }
} // namespace

long OfSlot(int slot) { return g_slots[slot % kSlots].load(std::memory_order_relaxed); }

long Total()
{
    long sum = 0;
    for (const auto& slot : g_slots)
        sum += slot.load(std::memory_order_relaxed);
    return sum;
}

} // namespace allocation_count

extern "C" {

void* malloc(std::size_t size)
{
    allocation_count::Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    allocation_count::Count();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    allocation_count::Count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size)
{
    allocation_count::Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    allocation_count::Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bit with itself minus one: 16 & 15 is 0, but 24 & 23 is 16. On an
    // error *out stays as it was.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    allocation_count::Count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr && size != 0)
        return ENOMEM;
    *out = pointer;
    return 0;
}

} // extern "C"
