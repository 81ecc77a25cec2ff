// The meshes of a compositing context kept between frames: a list of
// entries (mesh groups) from the most to the least recently used, with a
// byte budget; entries past it are evicted from the tail and their owners
// told through a callback.
#pragma once

#include <cstdint>

namespace player {

class MeshCache;

class MeshCacheEntry {
public:
    using EvictionCallback = void (*)(void* data, MeshCacheEntry* entry);

    MeshCacheEntry() = default;
    // Leaves its cache (without calling the callback).
    virtual ~MeshCacheEntry();
    MeshCacheEntry(const MeshCacheEntry&) = delete;
    MeshCacheEntry& operator=(const MeshCacheEntry&) = delete;

    // Marks the entry used now, when it is in a cache.
    void touch();
    void setEvictionCallback(EvictionCallback callback, void* data) {
        evictionCallback = callback;
        evictionData = data;
    }

    MeshCache* cache = nullptr;
    MeshCacheEntry* next = nullptr;
    MeshCacheEntry* previous = nullptr;
    // Bytes charged to the cache.
    int32_t size = 0;
    int32_t useStamp = 0;
    EvictionCallback evictionCallback = nullptr;
    void* evictionData = nullptr;
};

class MeshCache {
public:
    static constexpr int32_t kInitialBudget = 1000000;

    MeshCache() = default;
    ~MeshCache() { clear(); }
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Links the entry at the head, then evicts from the tail while the total
    // passes the budget; the entry just inserted is never evicted.
    void insert(MeshCacheEntry* entry);
    void touch(MeshCacheEntry* entry);
    void unlink(MeshCacheEntry* entry);
    // Evicts every entry.
    void clear();
    void setBudget(int32_t bytes) { budget = bytes; }

    MeshCacheEntry* head = nullptr;
    MeshCacheEntry* tail = nullptr;
    int32_t totalSize = 0;
    int32_t budget = kInitialBudget;
    int32_t useCounter = 0;

private:
    void evict(MeshCacheEntry* entry);
};

} // namespace player
