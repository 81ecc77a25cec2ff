// An unmanaged open-addressed map from an address to a pointer-sized value,
// or (PointerPairHashtable) to a pair of them, as the sampler keeps for its
// live allocations. Keys 0 (empty) and 1 (deleted) are reserved. The hash is the key rotated
// right by 3 bits (addresses are 8-byte aligned); collisions probe with steps
// of 1, 2, 3 ... entries. The table grows at 75 % occupancy (deleted markers
// included) and may shrink when fewer than a fifth of its entries are live.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HXgc {

// The two-word value of PointerPairHashtable.
struct PointerPair {
    uintptr_t first;
    uintptr_t second;
};

template <class Value>
class BasicPointerHashtable {
public:
    struct Entry {
        Value value;
        uintptr_t key;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;

    // {no entries, 16, 0, 0}: resize() gives it its first array.
    BasicPointerHashtable() = default;
    ~BasicPointerHashtable() { release(); }
    BasicPointerHashtable(const BasicPointerHashtable&) = delete;
    BasicPointerHashtable& operator=(const BasicPointerHashtable&) = delete;

    // Empties the table onto the shared static array of four zeroed entries,
    // counted as all in use: lookups work without memory of its own, and the
    // first insertion always allocates (8 entries).
    void useSharedEmpty();

    void put(uintptr_t key, Value value);
    // Rebuilds at the capacity the load asks for. With mayFail, gives up
    // quietly while the heap is aborting or when no array can be had.
    void resize(bool mayFail);
    // The index of key, or of the empty entry that ends its probe.
    uint32_t find(uintptr_t key) const;
    // The value of key, or a zero value.
    Value get(uintptr_t key) const;
    // Marks key's entry deleted and returns its value (zero when absent);
    // with mayShrink, shrinks when live entries fall below a fifth.
    Value remove(uintptr_t key, bool mayShrink);
    // Frees the array (not the shared empty one).
    void release();

    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }
    uint32_t deleted() const { return deleted_; }
    uint32_t live() const { return count_ - deleted_; }
    Entry* entries() const { return entries_; }
    bool hasArray() const { return entries_ != nullptr; }

    static uint32_t hash(uintptr_t key) {
        return uint32_t((key >> 3) | (key << (sizeof(uintptr_t) * 8 - 3)));
    }

private:
    uint32_t probeForInsert(Entry* entries, uint32_t capacity, uintptr_t key) const;

    Entry* entries_ = nullptr;
    uint32_t capacity_ = 16;
    uint32_t count_ = 0;
    uint32_t deleted_ = 0;
};

extern template class BasicPointerHashtable<uintptr_t>;
extern template class BasicPointerHashtable<PointerPair>;
using PointerHashtable = BasicPointerHashtable<uintptr_t>;
using PointerPairHashtable = BasicPointerHashtable<PointerPair>;

} // namespace HXgc
