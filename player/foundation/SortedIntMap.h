// A table of int keys kept in ascending order with parallel values, searched
// by halving: the content-file player's record of the tags it has already
// processed (keys are tag positions).
#pragma once

#include <cstdint>

namespace player {

class SortedIntMap {
public:
    SortedIntMap() = default;
    explicit SortedIntMap(int capacity) { init(capacity); }
    ~SortedIntMap() { destroy(); }
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    // Replaces the arrays with empty ones of that capacity (none for 0).
    void init(int capacity);
    void destroy();
    void clear() { count_ = 0; }
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // The value at a position; 0 outside.
    intptr_t valueAt(int index) const;
    int keyAt(int index) const { return index >= 0 && index < count_ ? keys_[index] : 0; }
    // The key's position, or the one's complement of its insertion position.
    int find(int key) const;
    bool contains(int key) const { return find(key) >= 0; }
    // The old value of an existing key (replaced), else 0 after inserting.
    intptr_t put(int key, intptr_t value);

private:
    bool grow();

    int* keys_ = nullptr;
    intptr_t* values_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
};

} // namespace player
