#include "player/render/gl/mesh/MeshCache.h"

namespace player {

MeshCacheEntry::~MeshCacheEntry() {
    if (!cache) return;
    MeshCache* owner = cache;
    owner->unlink(this);
    owner->totalSize -= size;
    cache = nullptr;
}

void MeshCacheEntry::touch() {
    if (cache) cache->touch(this);
}

void MeshCache::insert(MeshCacheEntry* entry) {
    if (entry->cache) {
        // Moving between caches: leave the old one first.
        entry->cache->unlink(entry);
        entry->cache->totalSize -= entry->size;
    }
    entry->previous = nullptr;
    entry->next = head;
    if (head) head->previous = entry;
    head = entry;
    if (!tail) tail = entry;
    entry->cache = this;
    totalSize += entry->size;
    while (tail != head && totalSize > budget) evict(tail);
}

void MeshCache::touch(MeshCacheEntry* entry) {
    if (entry != head) {
        unlink(entry);
        entry->next = head;
        if (head) head->previous = entry;
        head = entry;
        if (!tail) tail = entry;
    }
    entry->useStamp = useCounter++;
}

void MeshCache::unlink(MeshCacheEntry* entry) {
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (head == entry)
        head = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else if (tail == entry)
        tail = entry->previous;
    entry->next = entry->previous = nullptr;
}

void MeshCache::evict(MeshCacheEntry* entry) {
    unlink(entry);
    totalSize -= entry->size;
    entry->cache = nullptr;
    if (entry->evictionCallback) entry->evictionCallback(entry->evictionData, entry);
    delete entry;
}

void MeshCache::clear() {
    while (head) evict(head);
}

} // namespace player
