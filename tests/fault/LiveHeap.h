// Bytes handed out by malloc and not freed yet. Resident size would also count
// what the sanitizers keep back from freed blocks, so it is not used.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FAULT_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FAULT_SANITIZED_HEAP 1
#endif
#endif

#if defined(FAULT_SANITIZED_HEAP)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fault {

inline std::size_t LiveHeapBytes()
{
#if defined(FAULT_SANITIZED_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Blocks above the mmap threshold (a long list's array) are not in uordblks.
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace fault
