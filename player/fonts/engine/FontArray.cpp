#include "player/fonts/engine/FontArray.h"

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

void FontArray::append(const void* element) {
    if (count == capacity && !reserve(count + step)) return;
    std::memcpy(data + static_cast<size_t>(count) * elementSize, element, elementSize);
    ++count;
}

void FontArray::insert(uint32_t i, const void* element) {
    if (i > count) {
        setFontError(err, FontErrorCode::ArrayInsertRange);
        return;
    }
    if (count == capacity && !reserve(count + step)) return;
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
