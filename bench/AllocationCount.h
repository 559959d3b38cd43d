// Counts heap allocations (malloc, calloc, realloc and the aligned forms, and
// so every operator new) per thread, for benchmarks that must show none in
// steady state. Linking AllocationCount.cpp into an executable replaces the C
// library's allocator entry points for the whole process.
#pragma once

namespace allocation_count {

// The counter slot of the calling thread (threads beyond 64 share slots).
int ThisThreadSlot();
// Allocations made so far by the threads of one slot.
long OfSlot(int slot);
// Allocations made so far by the whole process.
long Total();

} // namespace allocation_count
