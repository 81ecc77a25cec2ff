// The C allocation interface over the process's fixed-size allocator, for
// libraries that take malloc-style hooks: requests of up to 2,032 bytes come
// from the size classes, larger ones are whole pages, so their memory is
// counted by the heap and released with it. There is no failure return:
// exhaustion ends in the heap's abort.
#pragma once

#include <cstddef>

namespace player {

// Size 0 counts as 1.
void* fixedMalloc(size_t size);
// count × size zeroed bytes; a product beyond 32 bits is the heap's
// too-large abort.
void* fixedCalloc(size_t count, size_t size);
// A new block for size holding min(size, old block's size) bytes of the old
// one, which is freed; a null pointer makes it fixedMalloc.
void* fixedRealloc(void* pointer, size_t size);
// Null is ignored.
void fixedFree(void* pointer);

// The allocator pair handed to libraries (count and size in this order).
void* fixedAllocAlloc(size_t count, size_t size);
// fixedRealloc under the pair's name: bytes past the old block's size are
// not cleared.
void* fixedAllocRealloc(void* pointer, size_t size);
void fixedAllocFree(void* pointer);

} // namespace player
