// AddressSanitizer and ThreadSanitizer builds only. fork copies the
// sanitizer's allocator together with the locks other threads hold at that
// moment, and neither runtime takes all of them around a fork as the C
// library does for its own allocator (a ThreadSanitizer child was seen
// waiting for ever on a size class's region lock): an isolated child
// (IsolatedCall.h) allocating in a size class another thread was refilling
// would wait forever. These
// definitions of malloc, calloc, realloc and free send the program's calls
// to the sanitizer, and a child's to pages of its own (IsolatedCall.cpp).
// Only those four: a child's code (the C decoders isolated calls run)
// must allocate through them, not through operator new or the aligned
// allocators, which go to the sanitizer's allocator directly.
//
// They must be the program's own definitions (the executable's come
// before the sanitizer's in symbol lookup; a shared library's do not), so
// one source of each program includes this file: IsolatedCall.cpp where
// the player is linked in, the players' main where it is a shared library.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NIMBRA_CHILD_ARENA 1
#endif

#if defined(NIMBRA_CHILD_ARENA)
#include <cstddef>
#include <cstdint>

extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p) noexcept;
void* __interceptor_malloc(size_t bytes) noexcept;
void* __interceptor_calloc(size_t count, size_t bytes) noexcept;
void* __interceptor_realloc(void* p, size_t bytes) noexcept;
void __interceptor_free(void* p) noexcept;
}

namespace player {
// Whether this process is an isolated child.
bool childAllocates() noexcept;
// A zeroed block of the child's pages (null when none are left).
void* childAllocate(size_t bytes) noexcept;
void* childReallocate(void* p, size_t bytes) noexcept;
} // namespace player

// Each entry ends in a jump to the sanitizer's, not a call: its reports
// and the leak checker read the entry's caller from the frame above the
// sanitizer's (the leak checker leaves the dynamic loader's blocks alone
// by that caller).
//
// Under ThreadSanitizer they are not instrumented, nor is the check of
// whether this is a child: its runtime allocates while it starts, before
// the thread state an instrumented function's entry records into exists.
#if defined(__SANITIZE_THREAD__)
#define NIMBRA_CHILD_ALLOCATOR_CHECK __attribute__((no_sanitize("thread")))
#else
#define NIMBRA_CHILD_ALLOCATOR_CHECK
#endif
#define NIMBRA_CHILD_ALLOCATOR_ENTRY                                                                         \
    __attribute__((optimize("optimize-sibling-calls"))) NIMBRA_CHILD_ALLOCATOR_CHECK

extern "C" {
NIMBRA_CHILD_ALLOCATOR_ENTRY void* malloc(size_t bytes) noexcept {
    return player::childAllocates() ? player::childAllocate(bytes) : __interceptor_malloc(bytes);
}

NIMBRA_CHILD_ALLOCATOR_ENTRY void* calloc(size_t count, size_t bytes) noexcept {
    if (!player::childAllocates()) return __interceptor_calloc(count, bytes);
    if (bytes != 0 && count > SIZE_MAX / bytes) return nullptr;
    return player::childAllocate(count * bytes);
}

NIMBRA_CHILD_ALLOCATOR_ENTRY void* realloc(void* p, size_t bytes) noexcept {
    return player::childAllocates() ? player::childReallocate(p, bytes) : __interceptor_realloc(p, bytes);
}

// A child's frees are kept: it ends soon, and a block of the parent's is
// not its to give back.
NIMBRA_CHILD_ALLOCATOR_ENTRY void free(void* p) noexcept {
    if (!player::childAllocates()) return __interceptor_free(p);
}
}
#endif
