#include "player/foundation/SortedIntMap.h"

#include <cstring>

#include "gc/SystemAlloc.h"

namespace player {

void SortedIntMap::init(int capacity) {
    destroy();
    if (capacity <= 0) return;
    keys_ = static_cast<int*>(HXgc::systemMalloc(sizeof(int) * size_t(capacity)));
    values_ = static_cast<intptr_t*>(HXgc::systemMalloc(sizeof(intptr_t) * size_t(capacity)));
    capacity_ = capacity;
}

void SortedIntMap::destroy() {
    HXgc::systemFreeIfSet(keys_);
    HXgc::systemFreeIfSet(values_);
    keys_ = nullptr;
    values_ = nullptr;
    capacity_ = count_ = 0;
}

intptr_t SortedIntMap::valueAt(int index) const {
    return index >= 0 && index < count_ ? values_[index] : 0;
}

int SortedIntMap::find(int key) const {
    int low = 0;
    int high = count_ - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (keys_[middle] == key) return middle;
        if (keys_[middle] < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return ~low;
}

bool SortedIntMap::grow() {
    const int capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    auto* keys = static_cast<int*>(HXgc::systemMalloc(sizeof(int) * size_t(capacity)));
    auto* values = static_cast<intptr_t*>(HXgc::systemMalloc(sizeof(intptr_t) * size_t(capacity)));
    if (count_) {
        std::memcpy(keys, keys_, sizeof(int) * size_t(count_));
        std::memcpy(values, values_, sizeof(intptr_t) * size_t(count_));
    }
    HXgc::systemFreeIfSet(keys_);
    HXgc::systemFreeIfSet(values_);
    keys_ = keys;
    values_ = values;
    capacity_ = capacity;
    return true;
}

intptr_t SortedIntMap::put(int key, intptr_t value) {
    int at;
    if (count_ == 0 || key > keys_[count_ - 1]) {
        at = count_;
    } else {
        at = find(key);
        if (at >= 0) {
            const intptr_t old = values_[at];
            values_[at] = value;
            return old;
        }
        at = ~at;
    }
    if (count_ == capacity_) grow();
    std::memmove(keys_ + at + 1, keys_ + at, sizeof(int) * size_t(count_ - at));
    std::memmove(values_ + at + 1, values_ + at, sizeof(intptr_t) * size_t(count_ - at));
    keys_[at] = key;
    values_[at] = value;
    ++count_;
    return 0;
}

} // namespace player
