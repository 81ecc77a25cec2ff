// Small rings of words between threads: a fixed 16-slot ring whose index
// changes are published with a full barrier (one producer, one consumer),
// and a single slot without synchronisation for use by one thread at a time.
// Both are roots of a collector, so a tagged atom queued in them stays alive.
#pragma once

#include <atomic>
#include <cstdint>

#include "bytes/Ring.h"
#include "gc/GCRoot.h"

namespace qvmplus {

class NonBlockingMultiItemBuffer {
public:
    static constexpr int32_t kSlots = 16;
    explicit NonBlockingMultiItemBuffer(HXgc::GC* gc = nullptr)
        : root_(gc, words_.storage(), uint32_t(words_.storageBytes())) {}

    bool put(uintptr_t word) { return words_.push(word); }
    bool get(uintptr_t& out) { return words_.pop(out); }
    bool isEmpty() const { return words_.empty(); }
    bool isFull() const { return words_.full(); }

private:
    bytes::SpscRing<uintptr_t, kSlots> words_;
    HXgc::GCRoot root_;
};

class NoSyncSingleItemBuffer {
public:
    explicit NoSyncSingleItemBuffer(HXgc::GC* gc = nullptr) : root_(gc, &word_, sizeof(word_)) {}

    bool put(uintptr_t word) {
        if (full_) return false;
        word_ = word;
        full_ = true;
        return true;
    }
    bool get(uintptr_t& out) {
        if (!full_) return false;
        full_ = false;
        out = word_;
        word_ = 0;
        return true;
    }
    bool isEmpty() const { return !full_; }
    bool isFull() const { return full_; }

private:
    bool full_ = false;
    uintptr_t word_ = 0;
    HXgc::GCRoot root_;
};

} // namespace qvmplus
