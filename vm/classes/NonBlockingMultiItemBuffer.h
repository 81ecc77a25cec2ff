// Small rings of words between threads: a fixed 16-slot ring whose index
// changes are published with a full barrier (one producer, one consumer),
// and a single slot without synchronisation for use by one thread at a time.
// Both are roots of a collector, so a tagged atom queued in them stays alive.
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/GCRoot.h"

namespace qvmplus {

class NonBlockingMultiItemBuffer {
public:
    static constexpr int32_t kSlots = 16;
    explicit NonBlockingMultiItemBuffer(HXgc::GC* gc = nullptr) : root_(gc, words_, sizeof(words_)) {}

    bool put(uintptr_t word) {
        int32_t w = writeIndex_.load();
        int32_t next = (w + 1) % kSlots;
        if (next == readIndex_.load()) return false;
        words_[w].store(word);
        writeIndex_.store(next);
        return true;
    }
    bool get(uintptr_t& out) {
        int32_t r = readIndex_.load();
        if (r == writeIndex_.load()) return false;
        out = words_[r].load();
        words_[r].store(0);
        readIndex_.store((r + 1) % kSlots);
        return true;
    }
    bool isEmpty() const { return readIndex_.load() == writeIndex_.load(); }
    bool isFull() const { return readIndex_.load() == (writeIndex_.load() + 1) % kSlots; }

private:
    std::atomic<uintptr_t> words_[kSlots] = {};
    std::atomic<int32_t> writeIndex_{0};
    std::atomic<int32_t> readIndex_{0};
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
