// A growable array of UTF-16 units on the system allocator, used to build
// legacy strings; it holds no terminator.
#pragma once

namespace player {

class StringRep16;

struct UnitBuffer {
    char16_t* items = nullptr;
    int capacity = 0;
    int count = 0;

    // A zero-filled array of capacity units (at least 1), count 0.
    void init(int capacity);
    // A new zero-filled array of exactly n units holding the count units.
    void reserve(int n);
    // Doubles the capacity first when count + 1 >= capacity.
    void push(char16_t u);
    // Grows to n + 2 * capacity first when n + count >= capacity.
    void append(const char16_t* src, int n);
    // Flattens s and appends its units.
    void append(StringRep16* s);
    void destroy();
};

} // namespace player
