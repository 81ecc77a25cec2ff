// The allocator every caller of the font engine passes in. The engine never
// calls the process allocator itself: each engine object remembers the
// allocator that made it and frees its blocks, then itself, through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/fonts/engine/FontError.h"

namespace fonts {

struct FontAllocator {
    // A new block of `size` bytes, or null.
    void* (*alloc)(FontAllocator* self, size_t size);
    // The block moved or resized (contents kept up to the smaller size), or
    // null with the old block still valid; `block` may be null.
    void* (*realloc)(FontAllocator* self, void* block, size_t size);
    void (*free)(FontAllocator* self, void* block);
    // The engine's numbered option switches (the text analysis reads
    // option 3); null answers 0 for every option.
    int32_t (*option)(FontAllocator* self, int32_t which) = nullptr;
};

inline int32_t fontOption(FontAllocator* allocator, int32_t which) {
    return (allocator && allocator->option) ? allocator->option(allocator, which) : 0;
}

// An allocator over the C heap, for callers that have none of their own.
FontAllocator* heapFontAllocator();

// A zero-filled block for one T from `allocator`; reports `code` and
// answers null when it cannot be had.
template <typename T>
T* fontAllocZeroed(FontAllocator* allocator, int32_t* err, FontErrorCode code, size_t count = 1) {
    if (!allocator || count == 0 || count > SIZE_MAX / sizeof(T)) {
        setFontError(err, code);
        return nullptr;
    }
    void* block = allocator->alloc(allocator, sizeof(T) * count);
    if (!block) {
        setFontError(err, code);
        return nullptr;
    }
    std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

inline void fontFree(FontAllocator* allocator, void* block) {
    if (allocator && block) allocator->free(allocator, block);
}

} // namespace fonts
