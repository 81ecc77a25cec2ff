#include "player/fonts/glyphs/core/CinnabarCache.h"

#include <cstdlib>
#include <cstring>

namespace cinnabar {
namespace {

constexpr uint32_t kHashSeed = 0x12311998;
constexpr uint32_t kMaxBucketBits = 24;

inline void mixWords(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b, a -= c, a ^= c >> 13;
    b -= c, b -= a, b ^= a << 8;
    c -= a, c -= b, c ^= b >> 13;
    a -= b, a -= c, a ^= c >> 12;
    b -= c, b -= a, b ^= a << 16;
    c -= a, c -= b, c ^= b >> 5;
    a -= b, a -= c, a ^= c >> 3;
    b -= c, b -= a, b ^= a << 10;
    c -= a, c -= b, c ^= b >> 15;
}

void unlinkRecency(CinnabarCache* cache, CinnabarCacheEntry* e) {
    if (e->newer)
        e->newer->older = e->older;
    else
        cache->head = e->older;
    if (e->older)
        e->older->newer = e->newer;
    else
        cache->tail = e->newer;
    e->older = e->newer = nullptr;
}

void makeHead(CinnabarCache* cache, CinnabarCacheEntry* e) {
    e->newer = nullptr;
    e->older = cache->head;
    if (cache->head) cache->head->newer = e;
    cache->head = e;
    if (!cache->tail) cache->tail = e;
}

void releaseValue(CinnabarCache* cache, void* value) {
    if (cache->valueKind == kCacheImages) {
        auto* image = static_cast<CinnabarImage*>(value);
        if (image->refCount <= 1) {
            cinnabarFreeImage(nullptr, image);
        } else {
            --image->refCount;
        }
    } else {
        std::free(value);
    }
}

// Refused (false) while an image is still shown somewhere.
bool evictEntry(CinnabarCache* cache, CinnabarCacheEntry* e) {
    if (cache->valueKind == kCacheImages && static_cast<CinnabarImage*>(e->value)->refCount > 1) return false;
    unlinkRecency(cache, e);
    if (e->next) e->next->link = e->link;
    *e->link = e->next;
    cache->bytesInUse -= cinnabarCacheValueSize(cache, e->value) + cache->entrySize;
    --cache->entryCount;
    releaseValue(cache, e->value);
    std::free(e);
    return true;
}

} // namespace

uint32_t cinnabarHashKey(const uint32_t* key, uint32_t words) {
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = kHashSeed;
    uint32_t left = words;
    while (left >= 3) {
        a += key[0], b += key[1], c += key[2];
        mixWords(a, b, c);
        key += 3, left -= 3;
    }
    c += words;
    if (left == 2) b += key[1];
    if (left >= 1) a += key[0];
    mixWords(a, b, c);
    return c;
}

size_t cinnabarCacheValueSize(const CinnabarCache* cache, const void* value) {
    if (!value) return 0;
    if (cache->valueKind == kCacheImages) {
        const auto* image = static_cast<const CinnabarImage*>(value);
        return cinnabarImagePixelBytes(image) + 4 * size_t(image->extraCount) + sizeof(CinnabarImage);
    }
    uint32_t size;
    std::memcpy(&size, static_cast<const char*>(value) + 4, sizeof size);
    return size;
}

CinnabarCache* cinnabarCacheCreate(CinnabarCore*, const CinnabarCacheConfig* config) {
    if (!config || config->valueKind > kCacheImages || config->byteBudget == 0 || config->entryLimit == 0 ||
        config->keyWords == 0 || config->keyWords > 0xFFFF || config->bucketBits > kMaxBucketBits)
        return nullptr;
    uint32_t buckets = 1u << config->bucketBits;
    auto* cache = static_cast<CinnabarCache*>(
        std::malloc(sizeof(CinnabarCache) + buckets * sizeof(CinnabarCacheEntry*)));
    if (!cache) return nullptr;
    cache->byteBudget = config->byteBudget;
    cache->bytesInUse = 0;
    cache->entryLimit = config->entryLimit;
    cache->entryCount = 0;
    cache->hits = cache->misses = 0;
    cache->valueKind = config->valueKind;
    cache->bucketBits = config->bucketBits;
    cache->keyWords = config->keyWords;
    cache->bucketCount = buckets;
    cache->bucketMask = buckets - 1;
    cache->entrySize = sizeof(CinnabarCacheEntry) + 4 * size_t(config->keyWords);
    cache->buckets = reinterpret_cast<CinnabarCacheEntry**>(cache + 1);
    for (uint32_t i = 0; i < buckets; ++i) cache->buckets[i] = nullptr;
    cache->head = cache->tail = nullptr;
    return cache;
}

void cinnabarCacheDestroy(CinnabarCore*, CinnabarCache* cache) {
    if (!cache) return;
    for (CinnabarCacheEntry* e = cache->head; e;) {
        CinnabarCacheEntry* older = e->older;
        releaseValue(cache, e->value);
        std::free(e);
        e = older;
    }
    std::free(cache);
}

void* cinnabarCacheLookup(CinnabarCore*, CinnabarCache* cache, const uint32_t* key, int32_t touch,
                          int32_t* found, uint32_t stamp, CinnabarCacheEntry*** link) {
    if (found) *found = 0;
    if (link) *link = nullptr;
    if (!cache || !key) return nullptr;
    CinnabarCacheEntry** at = &cache->buckets[cinnabarHashKey(key, cache->keyWords) & cache->bucketMask];
    for (CinnabarCacheEntry* e = *at; e; e = e->next) {
        if (std::memcmp(e->key(), key, 4 * size_t(cache->keyWords)) == 0) {
            if (touch) {
                ++cache->hits;
                unlinkRecency(cache, e);
                makeHead(cache, e);
                e->stamp = stamp;
            }
            if (found) *found = 1;
            return e->value;
        }
        at = &e->next;
    }
    if (touch) ++cache->misses;
    if (link) *link = at;
    return nullptr;
}

int32_t cinnabarCacheInsert(CinnabarCore*, CinnabarCache* cache, CinnabarCacheEntry** link,
                            const uint32_t* key, void* value, uint32_t stamp) {
    if (!cache || !link || !key || !value) return 1;
    size_t valueSize = cinnabarCacheValueSize(cache, value);
    if (valueSize > cache->byteBudget) return 1;
    auto* e = static_cast<CinnabarCacheEntry*>(std::malloc(cache->entrySize));
    if (!e) return 1;
    uint32_t countBefore = cache->entryCount;
    uint64_t bytesBefore = cache->bytesInUse;
    e->next = nullptr;
    e->link = link;
    *link = e;
    std::memcpy(e->key(), key, 4 * size_t(cache->keyWords));
    e->value = value;
    e->stamp = stamp;
    e->older = e->newer = nullptr;
    makeHead(cache, e);
    cache->bytesInUse += valueSize + cache->entrySize;
    ++cache->entryCount;

    bool overBudget = bytesBefore + valueSize > cache->byteBudget;
    if (countBefore < cache->entryLimit && !overBudget) return 0;
    // The entry just made is never the one evicted: the caller was told it
    // is owned now.
    if (countBefore >= cache->entryLimit && cache->tail != e) evictEntry(cache, cache->tail);
    if (overBudget)
        while (cache->bytesInUse > cache->byteBudget && cache->tail != e && evictEntry(cache, cache->tail)) {
        }
    return 0;
}

void cinnabarCacheTrim(CinnabarCore*, CinnabarCache* cache, uint32_t stamp) {
    if (!cache) return;
    while (cache->tail && cache->tail->stamp <= stamp && evictEntry(cache, cache->tail)) {
    }
}

} // namespace cinnabar
