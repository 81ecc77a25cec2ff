#include "player/foundation/ShaderCacheHelper.h"

#include <cstring>

#include "gc/SystemAlloc.h"

namespace player {

bool ShaderCacheHelper::insert(uint64_t key, CachedObject* object, const uint8_t* data, uint32_t size) {
    if (!buckets_) return false;
    uint8_t* copy = nullptr;
    if (size) {
        copy = static_cast<uint8_t*>(HXgc::systemMalloc(size));
        if (!copy) return false;
        std::memcpy(copy, data, size);
    }
    if (Value* existing = find(key)) {
        delete existing->object;
        HXgc::systemFree(existing->data.buffer);
        *existing = Value{object, {copy, size}};
        return true;
    }
    auto* entry = static_cast<Entry*>(HXgc::systemMalloc(sizeof(Entry)));
    if (!entry) {
        HXgc::systemFree(copy);
        return false;
    }
    Entry*& head = buckets_[key % bucketCount_];
    *entry = Entry{key, Value{object, {copy, size}}, head};
    head = entry;
    ++entryCount_;
    return true;
}

ShaderCacheHelper::Value* ShaderCacheHelper::find(uint64_t key) {
    if (!buckets_) return nullptr;
    for (Entry* e = buckets_[key % bucketCount_]; e; e = e->next)
        if (e->key == key) return &e->value;
    return nullptr;
}

void ShaderCacheHelper::freeEntries(bool deleteObjects) {
    if (!buckets_) return;
    if (deleteObjects) {
        for (uint32_t b = 0; b < bucketCount_; ++b)
            for (Entry* e = buckets_[b]; e; e = e->next) {
                delete e->value.object;
                e->value.object = nullptr;
            }
    }
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        Entry* e = buckets_[b];
        while (e) {
            Entry* next = e->next;
            HXgc::systemFree(e->value.data.buffer);
            HXgc::systemFree(e);
            e = next;
        }
        buckets_[b] = nullptr;
    }
    entryCount_ = 0;
}

void ShaderCacheHelper::reset() {
    freeEntries(true);
    HXgc::systemFree(buckets_);
    buckets_ = static_cast<Entry**>(HXgc::systemMalloc(kBuckets * sizeof(Entry*)));
    bucketCount_ = buckets_ ? kBuckets : 0;
    if (buckets_) std::memset(buckets_, 0, kBuckets * sizeof(Entry*));
    entryCount_ = 0;
}

void ShaderCacheHelper::clear() {
    freeEntries(false);
    HXgc::systemFree(buckets_);
    buckets_ = nullptr;
    entryCount_ = 0;
    bucketCount_ = 0;
}

void ShaderCacheHelper::walk(Functor& functor) {
    for (uint32_t b = 0; b < bucketCount_; ++b)
        for (Entry* e = buckets_[b]; e; e = e->next)
            if (!functor.visit(e->key, e->value)) return;
}

} // namespace player
