// The growable array the interpreters and the scan converter build their
// tables in: elements are plain bytes copied in and out, and the array
// grows `step` (10) elements at a time while it is small, then by half its
// capacity. Errors go to the array's error word.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FontAllocator.h"

namespace fonts {

struct FontArray {
    FontAllocator* allocator;
    int32_t* err;
    uint32_t elementSize;
    uint32_t capacity;
    uint32_t step;
    uint32_t count;
    uint32_t byteCapacity;
    uint8_t* data;

    void init(FontAllocator* allocator, int32_t* err, uint32_t elementSize);
    void release();
    // Storage for exactly n elements. Below the count, the count becomes n
    // and the answer is false (a range error).
    bool reserve(uint32_t n);
    bool resize(uint32_t n);
    // The capacity append and insert grow a full array to.
    uint32_t grownCapacity() const;
    void clear() { count = 0; }
    uint32_t size() const { return count; }
    uint8_t* elements() const { return data; }
    // Element i; past the count, a range error and element 0's address.
    void* at(uint32_t i);
    void append(const void* element);
    void insert(uint32_t i, const void* element);
    void remove(uint32_t i);
};

} // namespace fonts
