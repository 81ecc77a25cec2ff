// A first-in first-out ring of a fixed capacity over one block of storage,
// for one thread (a ring that two threads share is guarded by its owner's
// lock). It holds exactly capacity() items; grow() enlarges it keeping the
// order. Positions never wrap by more than the capacity, and every count a
// caller gives is clamped, so no index leaves the storage.
#pragma once

#include <algorithm>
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
        read_ = --count_ ? wrap(read_ + 1) : 0;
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
        read_ = count_ == n ? 0 : wrap(read_ + n);
        count_ -= n;
    }
    void clear() {
        read_ = 0;
        count_ = 0;
    }

    // The free run after the newest item that needs no wrap, its length in
    // *length; commit(n) makes n items written there part of the ring.
    T* freeRun(size_t* length) {
        if (full()) {
            *length = 0;
            return nullptr;
        }
        if (empty()) read_ = 0;
        const size_t start = wrap(read_ + count_);
        *length = start >= read_ ? items_.size() - start : read_ - start;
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

} // namespace bytes
