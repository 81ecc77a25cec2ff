// Rings. Ring: first-in first-out of a fixed capacity over one block of
// storage, for one thread (a ring that two threads share is guarded by its
// owner's lock). SpscRing: a fixed ring between one producer thread and one
// consumer thread, without a lock.
//
// A Ring holds exactly capacity() items; grow() enlarges it keeping the
// order. Positions never wrap by more than the capacity, and every count a
// caller gives is clamped, so no index leaves the storage.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace bytes {

template <class T, class Allocator = std::allocator<T>>
class Ring {
public:
    Ring() = default;
    explicit Ring(size_t capacity) : items_(capacity) {}

    size_t capacity() const { return items_.size(); }
    size_t size() const { return count_; }
    size_t room() const { return items_.size() - count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == items_.size(); }

    bool push(T item) {
        if (full()) return false;
        items_[wrap(read_ + count_)] = std::move(item);
        ++count_;
        return true;
    }
    bool pop(T& out) {
        if (empty()) return false;
        out = std::move(items_[read_]);
        items_[read_] = T();
        read_ = wrap(read_ + 1);
        --count_;
        return true;
    }
    // The i-th item from the oldest (i below size()).
    T& at(size_t i) { return items_[wrap(read_ + i)]; }
    const T& at(size_t i) const { return items_[wrap(read_ + i)]; }

    // All n items or none.
    bool write(const T* source, size_t n) {
        if (n > room()) return false;
        for (size_t i = 0; i < n; ++i) items_[wrap(read_ + count_ + i)] = source[i];
        count_ += n;
        return true;
    }
    // Copies up to n items from offset items past the oldest, without
    // taking them; answers how many.
    size_t peek(T* out, size_t offset, size_t n) const {
        if (offset >= count_) return 0;
        n = std::min(n, count_ - offset);
        for (size_t i = 0; i < n; ++i) out[i] = items_[wrap(read_ + offset + i)];
        return n;
    }
    // Takes up to n items out in order (into out unless it is null);
    // answers how many.
    size_t read(T* out, size_t n) {
        n = std::min(n, count_);
        if (out) peek(out, 0, n);
        drop(n);
        return n;
    }
    void drop(size_t n) {
        n = std::min(n, count_);
        read_ = wrap(read_ + n);
        count_ -= n;
    }
    void clear() {
        read_ = 0;
        count_ = 0;
    }

    // The free run after the newest item that needs no wrap, its length in
    // *length (0 when full); commit(n) makes n items written there part of
    // the ring. Positions move only by pushes, takes, clear() and grow(), so
    // a caller can tell by the address whether the run is still the same.
    T* freeRun(size_t* length) {
        const size_t start = wrap(read_ + count_);
        *length = full() ? 0 : start >= read_ ? items_.size() - start : read_ - start;
        return items_.data() + start;
    }
    void commit(size_t n) { count_ += std::min(n, room()); }

    // Enlarges the storage (never shrinks it); false without memory.
    bool grow(size_t capacity) {
        if (capacity <= items_.size()) return true;
        std::vector<T, Allocator> fresh;
        try {
            fresh.resize(capacity);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = 0; i < count_; ++i) fresh[i] = std::move(at(i));
        items_.swap(fresh);
        read_ = 0;
        return true;
    }

private:
    size_t wrap(size_t i) const { return i >= items_.size() ? i - items_.size() : i; }

    std::vector<T, Allocator> items_;
    size_t read_ = 0;
    size_t count_ = 0;
};

// A ring of Slots - 1 items between one producer thread and one consumer
// thread, without a lock: an item is stored before the index that shows it
// moves, and every index change is published with a full barrier. Items
// are plain words (std::atomic<T> must be lock-free for T). A taken slot is
// reset to T(), so that a collector scanning storage() sees only what is
// queued.
template <class T, size_t Slots>
class SpscRing {
    static_assert(Slots >= 2, "a ring of one slot holds nothing");

public:
    // Producer side.
    bool push(T item) {
        const size_t w = write_.load();
        const size_t next = w + 1 == Slots ? 0 : w + 1;
        if (next == read_.load()) return false;
        items_[w].store(item);
        write_.store(next);
        return true;
    }
    // Consumer side.
    bool pop(T& out) {
        const size_t r = read_.load();
        if (r == write_.load()) return false;
        out = items_[r].load();
        items_[r].store(T());
        read_.store(r + 1 == Slots ? 0 : r + 1);
        return true;
    }
    bool empty() const { return read_.load() == write_.load(); }
    bool full() const {
        const size_t w = write_.load();
        return read_.load() == (w + 1 == Slots ? 0 : w + 1);
    }
    static constexpr size_t capacity() { return Slots - 1; }

    // The slots, for a collector's root.
    void* storage() { return items_; }
    static constexpr size_t storageBytes() { return sizeof(std::atomic<T>) * Slots; }

private:
    std::atomic<T> items_[Slots] = {};
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

} // namespace bytes
