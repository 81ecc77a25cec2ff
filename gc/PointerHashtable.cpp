#include "gc/PointerHashtable.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/OOMCallback.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {
// The shared empty arrays: never freed, never written.
template <class Value>
typename BasicPointerHashtable<Value>::Entry sharedEmptyEntries[4] = {};
} // namespace

#define sharedEmpty sharedEmptyEntries<Value>

template <class Value>
void BasicPointerHashtable<Value>::useSharedEmpty() {
    release();
    entries_ = sharedEmpty;
    capacity_ = count_ = 4;
    deleted_ = 0;
}

template <class Value>
uint32_t BasicPointerHashtable<Value>::find(uintptr_t key) const {
    uint32_t mask = capacity_ - 1;
    uint32_t i = hash(key) & mask;
    for (uint32_t j = 1;; ++j) {
        uintptr_t k = entries_[i].key;
        if (k == key || k == kEmpty) return i;
        i = (i + j) & mask;
    }
}

template <class Value>
Value BasicPointerHashtable<Value>::get(uintptr_t key) const {
    if (!entries_ || entries_ == sharedEmpty) return Value();
    uint32_t i = find(key);
    return entries_[i].key == key ? entries_[i].value : Value();
}

template <class Value>
uint32_t BasicPointerHashtable<Value>::probeForInsert(Entry* entries, uint32_t capacity,
                                                      uintptr_t key) const {
    uint32_t mask = capacity - 1;
    uint32_t i = hash(key) & mask;
    for (uint32_t j = 1;; ++j) {
        uintptr_t k = entries[i].key;
        if (k == key || k == kEmpty) return i;
        i = (i + j) & mask;
    }
}

template <class Value>
void BasicPointerHashtable<Value>::put(uintptr_t key, Value value) {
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

template <class Value>
void BasicPointerHashtable<Value>::resize(bool mayFail) {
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

template <class Value>
Value BasicPointerHashtable<Value>::remove(uintptr_t key, bool mayShrink) {
    if (!entries_ || entries_ == sharedEmpty || key < 2) return Value();
    uint32_t i = find(key);
    if (entries_[i].key != key) return Value();
    Value value = entries_[i].value;
    entries_[i].key = kDeleted;
    entries_[i].value = Value();
    deleted_ += 1;
    if (mayShrink && 5u * (count_ - deleted_) < capacity_) resize(true);
    return value;
}

template <class Value>
void BasicPointerHashtable<Value>::release() {
    if (entries_ && entries_ != sharedEmpty) systemFree(entries_);
    entries_ = nullptr;
    count_ = deleted_ = 0;
}

#undef sharedEmpty

template class BasicPointerHashtable<uintptr_t>;
template class BasicPointerHashtable<PointerPair>;

} // namespace HXgc
