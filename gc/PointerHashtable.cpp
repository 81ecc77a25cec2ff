#include "gc/PointerHashtable.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/OOMCallback.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {
// The shared empty array: never freed, never written.
PointerHashtable::Entry sharedEmpty[4] = {};
}  // namespace

void PointerHashtable::useSharedEmpty() {
    release();
    entries_ = sharedEmpty;
    capacity_ = count_ = 4;
    deleted_ = 0;
}

uint32_t PointerHashtable::find(uintptr_t key) const {
    uint32_t mask = capacity_ - 1;
    uint32_t i = hash(key) & mask;
    for (uint32_t j = 1;; ++j) {
        uintptr_t k = entries_[i].key;
        if (k == key || k == kEmpty) return i;
        i = (i + j) & mask;
    }
}

uintptr_t PointerHashtable::get(uintptr_t key) const {
    if (!entries_ || entries_ == sharedEmpty) return 0;
    uint32_t i = find(key);
    return entries_[i].key == key ? entries_[i].value : 0;
}

uint32_t PointerHashtable::probeForInsert(Entry* entries, uint32_t capacity, uintptr_t key) const {
    uint32_t mask = capacity - 1;
    uint32_t i = hash(key) & mask;
    for (uint32_t j = 1;; ++j) {
        uintptr_t k = entries[i].key;
        if (k == key || k == kEmpty) return i;
        i = (i + j) & mask;
    }
}

void PointerHashtable::put(uintptr_t key, uintptr_t value) {
    if (!entries_ || entries_ == sharedEmpty) resize(false);
    uint32_t mask = capacity_ - 1;
    uint32_t i = hash(key) & mask;
    int64_t firstDeleted = -1;
    for (uint32_t j = 1;; ++j) {
        uintptr_t k = entries_[i].key;
        if (k == key) {
            entries_[i].value = value;
            return;
        }
        if (k == kEmpty) break;
        if (k == kDeleted && firstDeleted < 0) firstDeleted = i;
        i = (i + j) & mask;
    }
    if (firstDeleted >= 0) {
        i = uint32_t(firstDeleted);
        deleted_ -= 1;
    } else {
        if (4u * count_ >= 3u * capacity_) {
            resize(false);
            i = probeForInsert(entries_, capacity_, key);
        }
        count_ += 1;
    }
    entries_[i].key = key;
    entries_[i].value = value;
}

void PointerHashtable::resize(bool mayFail) {
    GCHeap* heap = GCHeap::instance();
    if (mayFail && heap && heap->status() == kMemAbort) return;
    uint32_t live = count_ - deleted_;
    uint32_t n = capacity_;
    bool hasArray = entries_ && entries_ != sharedEmpty;
    if (2u * live > capacity_)
        n = 2 * capacity_;
    else if (5u * live < capacity_ && capacity_ >= 17 && hasArray)
        n = capacity_ / 2;
    Entry* fresh = nullptr;
    if (n) {
        size_t bytes = sizeof(Entry) * size_t(n);
        fresh = static_cast<Entry*>(systemMalloc(bytes, mayFail ? kSystemCanFail : 0));
        if (!fresh) return;
        std::memset(fresh, 0, bytes);
    }
    Entry* old = entries_;
    uint32_t oldCapacity = capacity_;
    count_ = deleted_ = 0;
    if (old) {
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].key < 2) continue;
            uint32_t at = probeForInsert(fresh, n, old[i].key);
            if (fresh[at].key == kEmpty) count_ += 1;
            fresh[at] = old[i];
        }
    }
    if (hasArray) systemFree(old);
    entries_ = fresh;
    capacity_ = n;
}

uintptr_t PointerHashtable::remove(uintptr_t key, bool mayShrink) {
    if (!entries_ || entries_ == sharedEmpty || key < 2) return 0;
    uint32_t i = find(key);
    if (entries_[i].key != key) return 0;
    uintptr_t value = entries_[i].value;
    entries_[i].key = kDeleted;
    entries_[i].value = 0;
    deleted_ += 1;
    if (mayShrink && 5u * (count_ - deleted_) < capacity_) resize(true);
    return value;
}

void PointerHashtable::release() {
    if (entries_ && entries_ != sharedEmpty) systemFree(entries_);
    entries_ = nullptr;
    count_ = deleted_ = 0;
}

}  // namespace HXgc
