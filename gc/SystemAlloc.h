// Native memory from the system allocator with the heap's out-of-memory
// protocol added: a failed request asks the heap's callbacks to release
// memory, retries once, and then aborts. Also the memory manager's log.
#pragma once

#include <cstddef>

namespace HXgc {

enum SystemAllocFlags : int {
    kSystemZero = 1,    // zero-fill the block
    kSystemCanFail = 2, // return null on failure instead of retrying and aborting
};

void* systemMalloc(size_t size, int flags = 0);
void systemFree(void* pointer);
void systemFreeIfSet(void* pointer);
// Null for size 0, else systemMalloc (may fail when mayFail).
void* systemAllocOrNull(size_t size, bool mayFail);
// One attempt; on failure null when mayFail, else the abort without a
// release pass.
void* systemMallocNoRetry(size_t size, bool mayFail);
// The pair handed to the image codecs as their allocator.
void* systemMallocForCodec(size_t size, int flags);
void systemFreeForCodec(void* pointer);

// Formats into a 1,024-byte buffer (longer text is cut to 1,023 characters)
// and writes it through the platform log.
void heapLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when HXGC_PROFILE is set and begins with "1".
bool profilingRequested();

} // namespace HXgc
