#include "player/content/GrowList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gc/GC.h"

namespace player {

void GrowList::init() {
    count_ = 0;
    capacity_ = 0;
    items_ = static_cast<void**>(std::calloc(16, sizeof(void*)));
    if (!items_) throw std::bad_alloc();
    capacity_ = 16;
}

void GrowList::reserve(int32_t n) {
    if (capacity_ >= n) return;
    int64_t grown = std::max<int64_t>(n, int64_t(capacity_) * 7 / 4) + 8;
    grown &= ~int64_t(7);
    if (grown >= (int64_t(1) << 30)) HXgc::GC::abortObjectTooLarge();
    void** items = static_cast<void**>(std::calloc(size_t(grown), sizeof(void*)));
    if (!items) throw std::bad_alloc();
    if (count_) std::memcpy(items, items_, size_t(count_) * sizeof(void*));
    std::free(items_);
    items_ = items;
    capacity_ = int32_t(grown);
}

void* GrowList::get(int32_t index) const {
    return index >= 0 && index < count_ ? items_[index] : nullptr;
}

int32_t GrowList::indexOf(const void* item) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

void* GrowList::set(int32_t index, void* item) {
    if (index < 0 || index >= count_) return nullptr;
    void* old = items_[index];
    items_[index] = item;
    return old;
}

int GrowList::insert(int32_t index, void* item) {
    if (index < 0 || index > count_) return 0;
    reserve(count_ + 1);
    std::memmove(items_ + index + 1, items_ + index, size_t(count_ - index) * sizeof(void*));
    items_[index] = item;
    ++count_;
    return 1;
}

void* GrowList::removeAt(int32_t index) {
    if (index < 0 || index >= count_) return nullptr;
    void* item = items_[index];
    std::memmove(items_ + index, items_ + index + 1, size_t(count_ - index - 1) * sizeof(void*));
    --count_;
    return item;
}

void GrowList::clear() {
    std::free(items_);
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

} // namespace player
