// The growable arrays of a shape mesh: {items, capacity, length} over the
// system allocator. Making room for n more grows the array when length + n
// reaches the capacity, to the largest of 16, length + n and twice the old
// capacity; a byte count past 32 bits ends the process as an object too
// large for the heap. Items are plain records, moved by copying their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace player {

template <class T>
struct MeshArray {
    static_assert(std::is_trivially_copyable_v<T>, "mesh arrays hold plain records");

    T* items = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;

    MeshArray() = default;
    MeshArray(const MeshArray&) = delete;
    MeshArray& operator=(const MeshArray&) = delete;
    ~MeshArray() { release(); }

    T& operator[](uint32_t i) { return items[i]; }
    const T& operator[](uint32_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + length; }
    const T* begin() const { return items; }
    const T* end() const { return items + length; }
    bool empty() const { return length == 0; }
    T& back() { return items[length - 1]; }

    void reserveMore(uint32_t n) {
        const uint64_t need = uint64_t(length) + n;
        if (need <= capacity) return;
        uint64_t grown = 16;
        if (need > grown) grown = need;
        if (uint64_t(capacity) * 2 > grown) grown = uint64_t(capacity) * 2;
        resize(grown);
    }
    void push(const T& item) {
        reserveMore(1);
        items[length++] = item;
    }
    // Appends n items of zero bytes.
    void pushZeros(uint32_t n) {
        // An empty array may have no storage at all to write nothing into.
        if (n == 0) return;
        reserveMore(n);
        std::memset(static_cast<void*>(items + length), 0, sizeof(T) * n);
        length += n;
    }
    void removeAt(uint32_t i) {
        std::memmove(static_cast<void*>(items + i), items + i + 1, sizeof(T) * (length - i - 1));
        --length;
    }
    void insertAt(uint32_t i, const T& item) {
        reserveMore(1);
        std::memmove(static_cast<void*>(items + i + 1), items + i, sizeof(T) * (length - i));
        items[i] = item;
        ++length;
    }
    void clear() { length = 0; }
    // Shrinks the storage to the length.
    void compact() {
        if (capacity != length) resize(length);
    }
    void release() {
        HXgc::systemFreeIfSet(items);
        items = nullptr;
        capacity = length = 0;
    }
    // Frees the storage when it holds more than bytes.
    void trim(size_t bytes) {
        if (size_t(capacity) * sizeof(T) > bytes) release();
    }
    // Exchanges the two arrays' storage and lengths.
    void swap(MeshArray& other) {
        std::swap(items, other.items), std::swap(capacity, other.capacity), std::swap(length, other.length);
    }
    // Makes this a copy of other's items, taking room once for their count:
    // storage that is too small, or more than twice what they need, is
    // replaced by storage of exactly their count.
    void assign(const MeshArray& other) { assign(other.items, other.length); }
    void assign(const T* from, uint32_t n) {
        clear();
        if (n == 0) return;
        if (n > capacity || capacity / 2 > n) resize(n);
        append(from, n);
    }
    // Appends n items copied from from (which must not lie in this array).
    void append(const T* from, uint32_t n) {
        if (n == 0) return;
        reserveMore(n);
        std::memcpy(static_cast<void*>(items + length), from, sizeof(T) * n);
        length += n;
    }

private:
    void resize(uint64_t count) {
        if (count * sizeof(T) > 0xFFFFFFFFu) HXgc::GCHeap::abortObjectTooLarge();
        T* fresh = nullptr;
        if (count) {
            fresh = static_cast<T*>(HXgc::systemMalloc(size_t(count * sizeof(T))));
            if (length) std::memcpy(static_cast<void*>(fresh), items, sizeof(T) * length);
        }
        HXgc::systemFreeIfSet(items);
        items = fresh;
        capacity = uint32_t(count);
    }
};

} // namespace player
