// Maps over the sorted set: elements are MapEntry objects ordered and found
// by their keys; a put with an equal key replaces the entry. UInt64Map keys
// are unsigned 64-bit numbers passed as two 32-bit words.
#pragma once

#include <cstdint>

#include "player/net/p2p/MapEntry.h"
#include "player/net/p2p/SortedList.h"

namespace rtmfp {

using EntryVisitor = int (*)(const void* key, void* value, void* context);
using UInt64EntryVisitor = int (*)(uint32_t low, uint32_t high, void* value, void* context);

class SortedMap : public SortedSet {
public:
    SortedMap(KeyFunction less, KeyFunction equal);

    const void* keyOf(void* element) const override {
        return static_cast<MapEntry*>(static_cast<RefObject*>(element))->key();
    }
    // A new entry; the caller gets its creation reference.
    virtual MapEntry* makeEntry(const void* key, void* value);

    // The value first, then the key.
    int put(void* value, const void* key);
    void* get(const void* key) const;
    int remove(const void* key) { return SortedList::remove(key); }
    void clear() { SortedList::clear(); }
    // fn(key, value, context) in key order while it answers non-zero; a null
    // fn answers 1 at once.
    int forEach(EntryVisitor fn, void* context) const;
    // The same over a held snapshot while fn answers 1; the map may change.
    void forEachSafe(EntryVisitor fn, void* context) const;
};

class UInt64Map : public SortedMap {
public:
    UInt64Map();

    MapEntry* makeEntry(const void* key, void* value) override;
    virtual MapEntry* makeEntryFromWords(uint32_t low, uint32_t high, void* value);

    void* get(uint32_t low, uint32_t high) const;
    int put(void* value, uint32_t low, uint32_t high);
    int remove(uint32_t low, uint32_t high);
    int forEach(UInt64EntryVisitor fn, void* context) const;
    void forEachSafe(UInt64EntryVisitor fn, void* context) const;
};

} // namespace rtmfp
