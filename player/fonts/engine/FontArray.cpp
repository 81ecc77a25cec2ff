#include "player/fonts/engine/FontArray.h"

#include <algorithm>
#include <cstring>

namespace fonts {

void FontArray::init(FontAllocator* a, int32_t* e, uint32_t size) {
    allocator = a;
    err = e;
    elementSize = size;
    capacity = 0;
    step = 10;
    count = 0;
    byteCapacity = 0;
    data = nullptr;
}

void FontArray::release() {
    count = 0;
    byteCapacity = 0;
    capacity = 0;
    fontFree(allocator, data);
    data = nullptr;
}

bool FontArray::reserve(uint32_t n) {
    uint64_t bytes = static_cast<uint64_t>(n) * elementSize;
    if (bytes > UINT32_MAX) {
        setFontError(err, FontErrorCode::ArrayReserveNoMemory);
        return false;
    }
    uint8_t* block;
    if (bytes == 0) {
        fontFree(allocator, data);
        block = nullptr;
    } else {
        block = static_cast<uint8_t*>(allocator->realloc(allocator, data, bytes));
        if (!block) {
            setFontError(err, FontErrorCode::ArrayReserveNoMemory);
            return false;
        }
    }
    data = block;
    capacity = n;
    byteCapacity = static_cast<uint32_t>(bytes);
    if (n < count) {
        setFontError(err, FontErrorCode::ArrayReserveBelowCount);
        count = n;
        return false;
    }
    return true;
}

bool FontArray::resize(uint32_t n) {
    if (n > capacity && !reserve(n)) return false;
    count = n;
    return true;
}

void* FontArray::at(uint32_t i) {
    if (i >= count) {
        setFontError(err, FontErrorCode::ArrayAtRange);
        return data;
    }
    return data + static_cast<size_t>(i) * elementSize;
}

uint32_t FontArray::grownCapacity() const {
    // `step` elements at a time while the array is small (10, 20, 30), then
    // by half the capacity: a fixed step made appending n elements cost n^2
    // / step copies, seconds for the scan converter's crossings of one long
    // edge of a hostile outline.
    const uint64_t grown = uint64_t(capacity) + std::max<uint64_t>(step, capacity / 2);
    return grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown);
}

void FontArray::append(const void* element) {
    if (count == capacity && !reserve(grownCapacity())) return;
    std::memcpy(data + static_cast<size_t>(count) * elementSize, element, elementSize);
    ++count;
}

void FontArray::insert(uint32_t i, const void* element) {
    if (i > count) {
        setFontError(err, FontErrorCode::ArrayInsertRange);
        return;
    }
    if (count == capacity && !reserve(grownCapacity())) return;
    uint8_t* slot = data + static_cast<size_t>(i) * elementSize;
    std::memmove(slot + elementSize, slot, static_cast<size_t>(count - i) * elementSize);
    std::memcpy(slot, element, elementSize);
    ++count;
}

void FontArray::remove(uint32_t i) {
    if (i >= count) {
        setFontError(err, FontErrorCode::ArrayRemoveRange);
        return;
    }
    uint8_t* slot = data + static_cast<size_t>(i) * elementSize;
    std::memmove(slot, slot + elementSize, static_cast<size_t>(count - i - 1) * elementSize);
    --count;
}

} // namespace fonts
