// The writer's reference tables: strings, traits and objects already sent
// in this stream, each mapped to its index (indices count from 0 in order of
// first appearance). Strings are keyed by private copies of their bytes,
// traits and objects by address. Each map is an array of bucket chains,
// 128 buckets at first, doubling before an entry would outnumber them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class QmfReferenceTables {
public:
    static constexpr uint32_t kInitialBuckets = 128;

    QmfReferenceTables();
    virtual ~QmfReferenceTables();
    QmfReferenceTables(const QmfReferenceTables&) = delete;
    QmfReferenceTables& operator=(const QmfReferenceTables&) = delete;

    // Each addition answers the new entry's index.
    virtual int32_t addString(const char* text);
    virtual int32_t addString(const char* bytes, size_t length);
    virtual int32_t addTraits(const void* traits);
    virtual int32_t addObject(const void* object);
    // Each reservation only takes the next index.
    virtual int32_t reserveTraitsIndex() { return traitsCount_++; }
    virtual int32_t reserveObjectIndex() { return objectCount_++; }
    // The index, or -1.
    virtual int32_t findString(const char* bytes, size_t length);
    virtual int32_t findTraits(const void* traits);
    virtual int32_t findObject(const void* object);
    virtual void clearStrings();
    virtual void clearTraits();
    virtual void clearObjects();
    virtual void clearAll();
    // The tables themselves and their bucket arrays (not the string copies
    // nor the chain nodes).
    virtual size_t memorySize() const;

    int32_t stringCount() const { return stringCount_; }
    int32_t traitsCount() const { return traitsCount_; }
    int32_t objectCount() const { return objectCount_; }

    // The string key hash: h = byte (sign-extended) XOR (h rotated left by
    // 4), over the bytes.
    static uint32_t hashBytes(const char* bytes, size_t length);
    // The address key hash: FNV-1a over the pointer's bytes, lowest first,
    // each sign-extended before it is mixed in.
    static uint32_t hashAddress(const void* address);

protected:
    struct Node {
        Node* next;
        uintptr_t key; // an address, or the string copy
        size_t length; // of the string copy
        int32_t value;
    };
    struct Map {
        Node** buckets = nullptr;
        uint32_t bucketCount = 0;
        uint32_t entryCount = 0;
    };

private:
    void clearMap(Map& map, bool ownsKeys);
    void makeRoom(Map& map, bool strings);
    Node* findAddress(const Map& map, const void* address) const;
    int32_t insertAddress(Map& map, const void* address, int32_t index);

    Map strings_, traits_, objects_;
    // The last hits by where the caller's bytes or traits lie: a record
    // written over and over (the samplers' thousands a frame) finds its
    // names and traits without hashing. A string hit is checked byte for
    // byte, so that other text at the same place is still looked up.
    static constexpr uint32_t kHitSlots = 64;
    static uint32_t hitSlot(const void* p) { return uint32_t(uintptr_t(p) >> 3) & (kHitSlots - 1); }
    void forgetHits(bool strings, bool traits);
    const Node* stringHits_[kHitSlots] = {};
    const Node* traitsHits_[kHitSlots] = {};
    int32_t stringCount_ = 0;
    int32_t traitsCount_ = 0;
    int32_t objectCount_ = 0;
};

} // namespace player
