#include "player/telemetry/QmfReferenceTables.h"

#include <cstring>

namespace player {

uint32_t QmfReferenceTables::hashBytes(const char* bytes, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) h = uint32_t(int32_t(int8_t(bytes[i]))) ^ ((h << 4) | (h >> 28));
    return h;
}

uint32_t QmfReferenceTables::hashAddress(const void* address) {
    uintptr_t bits = reinterpret_cast<uintptr_t>(address);
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < sizeof(bits); ++i) {
        h ^= uint32_t(int32_t(int8_t(uint8_t(bits >> (8 * i)))));
        h *= 16777619u;
    }
    return h;
}

QmfReferenceTables::QmfReferenceTables() = default;

QmfReferenceTables::~QmfReferenceTables() {
    clearMap(strings_, true);
    clearMap(traits_, false);
    clearMap(objects_, false);
    delete[] strings_.buckets;
    delete[] traits_.buckets;
    delete[] objects_.buckets;
}

void QmfReferenceTables::clearMap(Map& map, bool ownsKeys) {
    for (uint32_t b = 0; b < map.bucketCount; ++b) {
        for (Node* node = map.buckets[b]; node;) {
            Node* next = node->next;
            if (ownsKeys) delete[] reinterpret_cast<char*>(node->key);
            delete node;
            node = next;
        }
        map.buckets[b] = nullptr;
    }
    map.entryCount = 0;
}

// Before an insertion: the first array has 128 buckets; an array that the
// new entry would outnumber doubles and every node is relinked.
void QmfReferenceTables::makeRoom(Map& map, bool strings) {
    if (!map.buckets) {
        map.bucketCount = kInitialBuckets;
        map.buckets = new Node*[map.bucketCount]();
        return;
    }
    if (map.entryCount + 1 <= map.bucketCount) return;
    const uint32_t count = map.bucketCount ? map.bucketCount * 2 : 2;
    Node** buckets = new Node*[count]();
    for (uint32_t b = 0; b < map.bucketCount; ++b) {
        for (Node* node = map.buckets[b]; node;) {
            Node* next = node->next;
            const uint32_t h = strings ? hashBytes(reinterpret_cast<const char*>(node->key), node->length)
                                       : hashAddress(reinterpret_cast<const void*>(node->key));
            node->next = buckets[h % count];
            buckets[h % count] = node;
            node = next;
        }
    }
    delete[] map.buckets;
    map.buckets = buckets;
    map.bucketCount = count;
}

int32_t QmfReferenceTables::addString(const char* text) {
    return addString(text, text ? std::strlen(text) : 0);
}

int32_t QmfReferenceTables::addString(const char* bytes, size_t length) {
    makeRoom(strings_, true);
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, bytes, length);
    copy[length] = 0;
    const uint32_t bucket = hashBytes(copy, length) % strings_.bucketCount;
    Node* node = new Node{strings_.buckets[bucket], reinterpret_cast<uintptr_t>(copy), length, stringCount_};
    strings_.buckets[bucket] = node;
    ++strings_.entryCount;
    return stringCount_++;
}

int32_t QmfReferenceTables::findString(const char* bytes, size_t length) {
    if (!strings_.buckets) return -1;
    const Node*& hit = stringHits_[hitSlot(bytes)];
    if (hit && hit->length == length &&
        std::memcmp(reinterpret_cast<const char*>(hit->key), bytes, length) == 0)
        return hit->value;
    const uint32_t bucket = hashBytes(bytes, length) % strings_.bucketCount;
    for (Node* node = strings_.buckets[bucket]; node; node = node->next) {
        if (node->length == length &&
            std::memcmp(reinterpret_cast<const char*>(node->key), bytes, length) == 0) {
            hit = node;
            return node->value;
        }
    }
    return -1;
}

void QmfReferenceTables::forgetHits(bool strings, bool traits) {
    for (uint32_t i = 0; i < kHitSlots; ++i) {
        if (strings) stringHits_[i] = nullptr;
        if (traits) traitsHits_[i] = nullptr;
    }
}

QmfReferenceTables::Node* QmfReferenceTables::findAddress(const Map& map, const void* address) const {
    if (!map.buckets) return nullptr;
    const uint32_t bucket = hashAddress(address) % map.bucketCount;
    for (Node* node = map.buckets[bucket]; node; node = node->next)
        if (node->key == reinterpret_cast<uintptr_t>(address)) return node;
    return nullptr;
}

int32_t QmfReferenceTables::insertAddress(Map& map, const void* address, int32_t index) {
    makeRoom(map, false);
    const uint32_t bucket = hashAddress(address) % map.bucketCount;
    map.buckets[bucket] = new Node{map.buckets[bucket], reinterpret_cast<uintptr_t>(address), 0, index};
    ++map.entryCount;
    return index;
}

int32_t QmfReferenceTables::addTraits(const void* traits) {
    return insertAddress(traits_, traits, traitsCount_++);
}

int32_t QmfReferenceTables::addObject(const void* object) {
    return insertAddress(objects_, object, objectCount_++);
}

int32_t QmfReferenceTables::findTraits(const void* traits) {
    const Node*& hit = traitsHits_[hitSlot(traits)];
    if (hit && hit->key == reinterpret_cast<uintptr_t>(traits)) return hit->value;
    const Node* node = findAddress(traits_, traits);
    if (node) hit = node;
    return node ? node->value : -1;
}

int32_t QmfReferenceTables::findObject(const void* object) {
    const Node* node = findAddress(objects_, object);
    return node ? node->value : -1;
}

void QmfReferenceTables::clearStrings() {
    forgetHits(true, false);
    clearMap(strings_, true);
    stringCount_ = 0;
}

void QmfReferenceTables::clearTraits() {
    forgetHits(false, true);
    clearMap(traits_, false);
    traitsCount_ = 0;
}

void QmfReferenceTables::clearObjects() {
    if (objects_.entryCount) clearMap(objects_, false);
    objectCount_ = 0;
}

void QmfReferenceTables::clearAll() {
    clearStrings();
    clearObjects();
    clearTraits();
}

size_t QmfReferenceTables::memorySize() const {
    return sizeof(*this) +
           sizeof(Node*) * (size_t(strings_.bucketCount) + traits_.bucketCount + objects_.bucketCount);
}

} // namespace player
