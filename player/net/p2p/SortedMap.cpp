#include "player/net/p2p/SortedMap.h"

namespace rtmfp {

MapEntry::MapEntry(void* key, void* value)
    : key_(key), value_(value), heldKey_(static_cast<RefObject*>(key)),
      heldValue_(static_cast<RefObject*>(value)) {}

MapEntry::~MapEntry() = default;

SortedMap::SortedMap(KeyFunction less, KeyFunction equal)
    : SortedSet(less, equal, retainObject, releaseObject) {}

MapEntry* SortedMap::makeEntry(const void* key, void* value) {
    return new MapEntry(const_cast<void*>(key), value);
}

int SortedMap::put(void* value, const void* key) {
    Ref<MapEntry> entry = Ref<MapEntry>::adopt(makeEntry(key, value));
    if (!entry) return 0;
    return insertWithKey(key, static_cast<RefObject*>(entry.get()));
}

void* SortedMap::get(const void* key) const {
    void* found = find(key);
    return found ? static_cast<MapEntry*>(static_cast<RefObject*>(found))->value() : nullptr;
}

namespace {

struct EntryWalk {
    EntryVisitor fn;
    void* context;
};

int visitEntry(void* element, void* context) {
    auto* walk = static_cast<EntryWalk*>(context);
    auto* entry = static_cast<MapEntry*>(static_cast<RefObject*>(element));
    return walk->fn(entry->key(), entry->value(), walk->context);
}

struct UInt64EntryWalk {
    UInt64EntryVisitor fn;
    void* context;
};

int visitUInt64Entry(void* element, void* context) {
    auto* walk = static_cast<UInt64EntryWalk*>(context);
    auto* entry = static_cast<MapEntry*>(static_cast<RefObject*>(element));
    const auto* words = static_cast<const uint32_t*>(entry->key());
    return walk->fn(words[0], words[1], entry->value(), walk->context);
}

} // namespace

int SortedMap::forEach(EntryVisitor fn, void* context) const {
    if (!fn) return 1;
    EntryWalk walk{fn, context};
    return SortedList::forEach(visitEntry, &walk);
}

void SortedMap::forEachSafe(EntryVisitor fn, void* context) const {
    if (!fn) return;
    EntryWalk walk{fn, context};
    SortedList::forEachSafe(visitEntry, &walk, retainObject, releaseObject);
}

UInt64Map::UInt64Map() : SortedMap(uint64KeyBefore, uint64KeyEqual) {}

MapEntry* UInt64Map::makeEntry(const void* key, void* value) {
    const auto* words = static_cast<const uint32_t*>(key);
    return makeEntryFromWords(words[0], words[1], value);
}

MapEntry* UInt64Map::makeEntryFromWords(uint32_t low, uint32_t high, void* value) {
    return new UInt64MapEntry(low, high, value);
}

void* UInt64Map::get(uint32_t low, uint32_t high) const {
    const uint32_t key[2] = {low, high};
    return SortedMap::get(key);
}

int UInt64Map::put(void* value, uint32_t low, uint32_t high) {
    const uint32_t key[2] = {low, high};
    return SortedMap::put(value, key);
}

int UInt64Map::remove(uint32_t low, uint32_t high) {
    const uint32_t key[2] = {low, high};
    return SortedMap::remove(key);
}

int UInt64Map::forEach(UInt64EntryVisitor fn, void* context) const {
    if (!fn) return 1;
    UInt64EntryWalk walk{fn, context};
    return SortedList::forEach(visitUInt64Entry, &walk);
}

void UInt64Map::forEachSafe(UInt64EntryVisitor fn, void* context) const {
    if (!fn) return;
    UInt64EntryWalk walk{fn, context};
    SortedList::forEachSafe(visitUInt64Entry, &walk, retainObject, releaseObject);
}

} // namespace rtmfp
