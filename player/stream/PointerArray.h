// The growable array the stream's containers are built on. Setting a
// count past the capacity grows it: to the count from nothing, else to the
// smallest multiple of twice the old capacity above the count (8 grows to
// 16 for 9 and to 48 for 40). Containers start at a capacity of 8.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace player {

template <class T>
class PointerArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements move as plain data");

public:
    PointerArray() : PointerArray(8) {}
    // Room for `reserve` elements (0: none until the first growth).
    explicit PointerArray(uint32_t reserve) {
        setCount(reserve);
        setCount(0);
    }
    ~PointerArray() { delete[] data_; }
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }

    void setCount(uint32_t n) {
        if (n > capacity_) grow(n);
        for (uint32_t i = count_; i < n; ++i) data_[i] = T();
        count_ = n;
    }
    void insert(uint32_t index, T value) {
        if (index >= count_) {
            setCount(index + 1);
        } else {
            setCount(count_ + 1);
            std::memmove(data_ + index + 1, data_ + index, sizeof(T) * (count_ - 1 - index));
        }
        data_[index] = value;
    }
    void append(T value) { insert(count_, value); }
    T remove(uint32_t index) {
        T value = data_[index];
        std::memmove(data_ + index, data_ + index + 1, sizeof(T) * (count_ - 1 - index));
        --count_;
        return value;
    }
    T removeLast() { return data_[--count_]; }

private:
    void grow(uint32_t n) {
        uint32_t next = n;
        if (capacity_ != 0) {
            const uint32_t step = capacity_ * 2;
            next = (n / step + 1) * step;
        }
        T* fresh = new T[next];
        if (count_) std::memcpy(fresh, data_, sizeof(T) * count_);
        delete[] data_;
        data_ = fresh;
        capacity_ = next;
    }

    T* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

} // namespace player
