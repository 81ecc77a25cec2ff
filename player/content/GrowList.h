// The growable array of pointers used across the player. Out-of-range
// indexes change nothing and answer null or 0; growth that would need a
// capacity of 2^30 or more raises the allocation-size error.
#pragma once

#include <cstdint>

namespace player {

class GrowList {
public:
    GrowList() { init(); }
    ~GrowList() { clear(); }
    GrowList(const GrowList&) = delete;
    GrowList& operator=(const GrowList&) = delete;

    // Count 0, then capacity 16.
    void init();
    // Capacity at least n: max(n, capacity * 7 / 4) + 8, down to a multiple
    // of 8.
    void reserve(int32_t n);
    void* get(int32_t index) const;
    int32_t indexOf(const void* item) const;
    // The old item, or null (nothing stored) for an index out of range.
    void* set(int32_t index, void* item);
    // Index 0..count; 1 when inserted, 0 otherwise.
    int insert(int32_t index, void* item);
    // The new index, or -1.
    int32_t append(void* item) { return insert(count_, item) ? count_ - 1 : -1; }
    void* removeAt(int32_t index);
    void clear();

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    void** items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

} // namespace player
