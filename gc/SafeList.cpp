#include "gc/SafeList.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

bool SafeListBase::add(void* item) {
    if (holes && iterators == 0) compact();
    if (count == capacity) {
        uint32_t newCapacity = capacity + 4;
        if (newCapacity >= (1u << 30)) GCHeap::abortObjectTooLarge();
        void** grown = static_cast<void**>(
            systemMalloc(size_t(newCapacity) * sizeof(void*), kSystemZero | kSystemCanFail));
        if (!grown) return false;
        if (items) std::memcpy(grown, items, size_t(capacity) * sizeof(void*));
        systemFree(items);
        items = grown;
        capacity = newCapacity;
    }
    uint32_t slot = count;
    if (holes) {
        for (slot = 0; slot < capacity && items[slot]; ++slot) {
        }
    }
    items[slot] = item;
    ++count;
    return true;
}

void SafeListBase::remove(void* item) {
    if (holes && iterators == 0) compact();
    uint32_t limit = end();
    for (uint32_t i = 0; i < limit; ++i) {
        if (items[i] != item) continue;
        if (i == cursor) cursor = nextUsedSlot(i);
        items[i] = nullptr;
        --count;
        if (!(i == limit - 1 && !holes)) holes = true;
        if (holes && count == 0 && iterators == 0) holes = false;
        return;
    }
}

bool SafeListBase::contains(void* item) const {
    for (uint32_t i = 0; i < end(); ++i)
        if (items[i] == item) return true;
    return false;
}

void SafeListBase::clear() {
    systemFree(items);
    items = nullptr;
    count = capacity = iterators = cursor = 0;
    holes = false;
}

uint32_t SafeListBase::nextUsedSlot(uint32_t slot) const {
    for (uint32_t i = slot + 1; i < end(); ++i)
        if (items[i]) return i;
    return 0;
}

void SafeListBase::endWalk() {
    if (--iterators == 0 && holes) compact();
}

void SafeListBase::compact() {
    uint32_t to = 0;
    uint32_t newCursor = 0;
    for (uint32_t from = 0; from < capacity; ++from) {
        if (!items[from]) continue;
        if (from == cursor) newCursor = to;
        items[to++] = items[from];
    }
    for (uint32_t i = to; i < capacity; ++i) items[i] = nullptr;
    cursor = newCursor;
    holes = false;
}

} // namespace HXgc
