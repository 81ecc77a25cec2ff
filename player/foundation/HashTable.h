// The chained hash table most player tables derive from. Keys and values
// are machine words; entries and the bucket array come from the system
// allocator through virtual operations that a subclass may replace, as it
// may replace the hash, the key comparison and the hook that runs whenever
// an entry's key and value leave the table. The table grows by doubling
// once it holds half as many entries as it has buckets. No lock: owners
// lock around it.
#pragma once

#include <cstdint>

namespace player {

class HashTable {
public:
    struct Entry {
        Entry* next;
        uintptr_t key;
        uintptr_t value;
    };

    // The player's own tables start with this many buckets.
    static constexpr int32_t kDefaultBuckets = 127;
    // A bucket array of this many entries or more stops the process.
    static constexpr uint32_t kMaxBuckets = uint32_t(1) << 30;

    // No bucket array for 0; otherwise n empty buckets, or none (bucket
    // count 0) when the array cannot be had.
    explicit HashTable(int32_t bucketCount);
    virtual ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Adds the pair, or replaces key and value of the entry whose key is
    // equal (the removal hook sees the old pair first). False when there is
    // no bucket array or no entry could be allocated; the table is then
    // unchanged. A failed growth keeps the old array and still succeeds.
    bool insert(uintptr_t key, uintptr_t value);
    // Doubles the bucket array and moves every entry to its new chain.
    // False, nothing changed, when the new array cannot be had.
    bool rehash();
    bool lookup(uintptr_t key, uintptr_t* value) const;
    // Unlinks and frees the first equal entry after the removal hook.
    bool remove(uintptr_t key);
    // Every entry goes through the removal hook and is freed; the bucket
    // array stays.
    void clear();

    // Bucket by bucket, in chain order. The callback may remove the entry
    // it is given but must not otherwise change the table.
    void forEachValue(void (*fn)(uintptr_t value, void* data), void* data) const;
    // The same with the key too, until fn returns false.
    void forEachWhile(bool (*fn)(uintptr_t key, uintptr_t value, void* data), void* data) const;

    int32_t entryCount() const { return entryCount_; }
    int32_t bucketCount() const { return bucketCount_; }

protected:
    virtual Entry* allocateEntry();
    virtual void freeEntry(Entry* entry);
    // n entry pointers, uninitialised, or null.
    virtual Entry** allocateBuckets(uint32_t n);
    virtual void freeBuckets(Entry** buckets);
    virtual uintptr_t hash(uintptr_t key) const { return key; }
    virtual bool equal(uintptr_t a, uintptr_t b) const { return a == b; }
    virtual void onRemove(uintptr_t key, uintptr_t value) {
        (void)key;
        (void)value;
    }

    // Clears the table and frees the bucket array through the virtual
    // operations. A subclass that replaces any of them calls this from its
    // own destructor, where they still reach its versions.
    void release();
    // The first entry whose key is equal, or null.
    Entry* findEntry(uintptr_t key) const;

private:
    uint32_t bucketOf(uintptr_t key, int32_t count) const { return uint32_t(hash(key) % uint32_t(count)); }

    Entry** buckets_ = nullptr;
    int32_t entryCount_ = 0;
    int32_t bucketCount_ = 0;
};

// A table keyed by NUL-terminated strings. Keys of any case hash alike, so
// the same table serves both comparison modes.
class StringHashTable : public HashTable {
public:
    enum Flags : uint8_t {
        kCaseSensitive = 1, // compare keys exactly; clear: without ASCII case
        kOwnsKeys = 2,      // keys are system-heap copies the table frees
    };

    StringHashTable(int32_t bucketCount, uint8_t flags);
    ~StringHashTable() override;

    // Null keys are refused (insert false) and never found. An owning table
    // takes over the key it is given (a systemMalloc copy).
    bool insert(const char* key, uintptr_t value);
    bool lookup(const char* key, uintptr_t* value) const;
    bool remove(const char* key);

    uint8_t flags() const { return flags_; }

protected:
    uintptr_t hash(uintptr_t key) const override;
    bool equal(uintptr_t a, uintptr_t b) const override;
    void onRemove(uintptr_t key, uintptr_t value) override;

private:
    uint8_t flags_;
};

// h = upper-case-folded byte XOR (h rotated left by 4), over the bytes
// before the terminating zero, in 32 bits.
uint32_t stringHash(const char* text);

} // namespace player
