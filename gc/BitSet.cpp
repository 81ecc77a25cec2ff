#include "gc/BitSet.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

BitSet::BitSet(uint32_t bits) {
    std::memset(store_.inlineWords, 0, sizeof(store_.inlineWords));
    uint32_t needed = uint32_t((uint64_t(bits) + 31) / 32);
    if (needed > uint32_t(kInlineWords)) {
        if (needed >= (1u << 30)) GCHeap::abortObjectTooLarge();
        grow(int32_t(needed));
    }
}

BitSet::~BitSet() {
    if (capacity_ > kInlineWords) {
        if (store_.heapWords) systemFree(store_.heapWords);
        store_.heapWords = nullptr;
        capacity_ = kInlineWords;
    }
}

void BitSet::setBeyondCapacity(uint32_t bit) {
    int64_t w = bit / 32;
    int64_t n = capacity_;
    while (w >= n) n *= 2;
    if (n >= (int64_t(1) << 30)) GCHeap::abortObjectTooLarge();
    grow(int32_t(n));
    store_.heapWords[w] |= 1u << (bit % 32);
}

void BitSet::clearAll() {
    std::memset(words(), 0, sizeof(uint32_t) * size_t(capacity_));
}

void BitSet::grow(int32_t n) {
    if (n < 0 || uint32_t(n) >= (1u << 30)) GCHeap::abortObjectTooLarge();
    if (n <= capacity_) return;
    auto* fresh = static_cast<uint32_t*>(systemMalloc(sizeof(uint32_t) * size_t(n)));
    std::memcpy(fresh, words(), sizeof(uint32_t) * size_t(capacity_));
    std::memset(fresh + capacity_, 0, sizeof(uint32_t) * size_t(n - capacity_));
    if (capacity_ > kInlineWords) systemFree(store_.heapWords);
    store_.heapWords = fresh;
    capacity_ = n;
}

} // namespace HXgc
