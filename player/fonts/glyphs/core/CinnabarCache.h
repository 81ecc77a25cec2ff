// The keyed cache of the rasterizer core, behind both the outline cache and
// the image cache of the glyph rendering front: a hash table of entries keyed
// by a fixed number of 32-bit words, kept in least-recently-used order and
// bounded by a byte budget and an entry limit. Images still referenced by the
// text that shows them are never evicted. Not locked: its owner serialises
// every call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace cinnabar {

enum CinnabarCacheKind : uint32_t {
    kCachePlainBlocks = 0, // a block that holds its own size in its second 32-bit word
    kCacheImages = 1,      // CinnabarImage with a reference count
};

struct CinnabarCacheConfig {
    uint32_t byteBudget;
    uint32_t entryLimit;
    uint32_t valueKind;
    uint32_t bucketBits; // 2^bits buckets, 1..24
    uint32_t keyWords;
};

struct CinnabarCacheEntry {
    CinnabarCacheEntry* next;  // the next entry of the same bucket
    CinnabarCacheEntry** link; // what points to this entry
    CinnabarCacheEntry* older; // toward the tail
    CinnabarCacheEntry* newer; // toward the head
    void* value;
    uint32_t stamp;
    // keyWords key words follow the entry.
    uint32_t* key() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* key() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

struct CinnabarCache {
    uint64_t byteBudget;
    uint64_t bytesInUse;
    uint32_t entryLimit;
    uint32_t entryCount;
    uint64_t hits;
    uint64_t misses;
    uint32_t valueKind;
    uint32_t bucketBits;
    uint32_t keyWords;
    uint32_t bucketCount;
    uint32_t bucketMask;
    size_t entrySize;
    CinnabarCacheEntry** buckets;
    CinnabarCacheEntry* head; // most recently used
    CinnabarCacheEntry* tail; // least recently used
};

// Null for an invalid configuration (a kind above 1, a zero budget, entry
// limit or key length, or more than 24 bucket bits) or exhausted memory.
CinnabarCache* cinnabarCacheCreate(CinnabarCore* core, const CinnabarCacheConfig* config);
// Releases every value and frees the cache.
void cinnabarCacheDestroy(CinnabarCore* core, CinnabarCache* cache);
// On a hit *found = 1 and the value; on a miss *found = 0, null, and *link
// is where an entry for the key is to be appended. With touch, a hit moves
// to the head with the stamp and hits and misses are counted.
void* cinnabarCacheLookup(CinnabarCore* core, CinnabarCache* cache, const uint32_t* key, int32_t touch,
                          int32_t* found, uint32_t stamp, CinnabarCacheEntry*** link);
// 0 when inserted (the cache owns the value, or one reference to an image);
// 1 when refused, the caller keeping it.
int32_t cinnabarCacheInsert(CinnabarCore* core, CinnabarCache* cache, CinnabarCacheEntry** link,
                            const uint32_t* key, void* value, uint32_t stamp);
// Evicts least recently used entries whose stamp is not newer than the given
// one, stopping at the first that is still referenced.
void cinnabarCacheTrim(CinnabarCore* core, CinnabarCache* cache, uint32_t stamp);

// What a value counts against the budget (without its entry).
size_t cinnabarCacheValueSize(const CinnabarCache* cache, const void* value);
// The word hash the buckets are chosen by.
uint32_t cinnabarHashKey(const uint32_t* key, uint32_t words);

} // namespace cinnabar
