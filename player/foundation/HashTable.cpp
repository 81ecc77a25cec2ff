#include "player/foundation/HashTable.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"

namespace player {

HashTable::HashTable(int32_t bucketCount) {
    if (bucketCount <= 0) return;
    buckets_ = HashTable::allocateBuckets(uint32_t(bucketCount));
    if (!buckets_) return;
    for (int32_t i = 0; i < bucketCount; ++i) buckets_[i] = nullptr;
    bucketCount_ = bucketCount;
}

HashTable::~HashTable() {
    release();
}

void HashTable::release() {
    clear();
    if (buckets_) freeBuckets(buckets_);
    buckets_ = nullptr;
    bucketCount_ = 0;
}

HashTable::Entry* HashTable::allocateEntry() {
    return static_cast<Entry*>(HXgc::systemMalloc(sizeof(Entry), HXgc::kSystemZero | HXgc::kSystemCanFail));
}

void HashTable::freeEntry(Entry* entry) {
    HXgc::systemFree(entry);
}

HashTable::Entry** HashTable::allocateBuckets(uint32_t n) {
    if (n >= kMaxBuckets) HXgc::GCHeap::abortObjectTooLarge();
    return static_cast<Entry**>(HXgc::systemMalloc(size_t(n) * sizeof(Entry*), HXgc::kSystemCanFail));
}

void HashTable::freeBuckets(Entry** buckets) {
    HXgc::systemFree(buckets);
}

bool HashTable::insert(uintptr_t key, uintptr_t value) {
    if (!buckets_) return false;
    Entry** chain = &buckets_[bucketOf(key, bucketCount_)];
    Entry* entry = *chain;
    while (entry && !equal(entry->key, key)) entry = entry->next;
    if (entry && entry->key == key && entry->value == value) {
        // The pair is already there: nothing leaves the table, so the hook
        // must not free what stays in it.
        return true;
    }
    if (entry) {
        onRemove(entry->key, entry->value);
        entry->key = key;
        entry->value = value;
    } else {
        entry = allocateEntry();
        if (!entry) return false;
        entry->key = key;
        entry->value = value;
        entry->next = *chain;
        *chain = entry;
        ++entryCount_;
    }
    if (entryCount_ >= bucketCount_ / 2) rehash();
    return true;
}

bool HashTable::rehash() {
    if (!buckets_) return false;
    int32_t newCount = bucketCount_ * 2;
    Entry** fresh = allocateBuckets(uint32_t(newCount));
    if (!fresh) return false;
    for (int32_t i = 0; i < newCount; ++i) fresh[i] = nullptr;
    for (int32_t i = 0; i < bucketCount_; ++i) {
        Entry* entry = buckets_[i];
        while (entry) {
            Entry* next = entry->next;
            Entry** chain = &fresh[bucketOf(entry->key, newCount)];
            entry->next = *chain;
            *chain = entry;
            entry = next;
        }
    }
    freeBuckets(buckets_);
    buckets_ = fresh;
    bucketCount_ = newCount;
    return true;
}

HashTable::Entry* HashTable::findEntry(uintptr_t key) const {
    if (!buckets_) return nullptr;
    for (Entry* entry = buckets_[bucketOf(key, bucketCount_)]; entry; entry = entry->next)
        if (equal(entry->key, key)) return entry;
    return nullptr;
}

bool HashTable::lookup(uintptr_t key, uintptr_t* value) const {
    Entry* entry = findEntry(key);
    if (entry && value) *value = entry->value;
    return entry != nullptr;
}

bool HashTable::remove(uintptr_t key) {
    if (!buckets_) return false;
    for (Entry** link = &buckets_[bucketOf(key, bucketCount_)]; *link; link = &(*link)->next) {
        Entry* entry = *link;
        if (!equal(entry->key, key)) continue;
        *link = entry->next;
        onRemove(entry->key, entry->value);
        freeEntry(entry);
        --entryCount_;
        return true;
    }
    return false;
}

void HashTable::clear() {
    if (entryCount_ == 0) return;
    for (int32_t i = 0; i < bucketCount_; ++i) {
        while (Entry* entry = buckets_[i]) {
            buckets_[i] = entry->next;
            onRemove(entry->key, entry->value);
            freeEntry(entry);
        }
    }
    entryCount_ = 0;
}

void HashTable::forEachValue(void (*fn)(uintptr_t value, void* data), void* data) const {
    for (int32_t i = 0; i < bucketCount_; ++i) {
        for (Entry* entry = buckets_[i]; entry;) {
            Entry* next = entry->next;
            fn(entry->value, data);
            entry = next;
        }
    }
}

void HashTable::forEachWhile(bool (*fn)(uintptr_t key, uintptr_t value, void* data), void* data) const {
    for (int32_t i = 0; i < bucketCount_; ++i) {
        for (Entry* entry = buckets_[i]; entry;) {
            Entry* next = entry->next;
            if (!fn(entry->key, entry->value, data)) return;
            entry = next;
        }
    }
}

uint32_t stringHash(const char* text) {
    uint32_t h = 0;
    for (const char* p = text; *p; ++p) h = uint32_t(foldUpper(uint8_t(*p))) ^ ((h << 4) | (h >> 28));
    return h;
}

StringHashTable::StringHashTable(int32_t bucketCount, uint8_t flags)
    : HashTable(bucketCount), flags_(flags) {}

StringHashTable::~StringHashTable() {
    // Owned keys are freed by this class's removal hook.
    release();
}

bool StringHashTable::insert(const char* key, uintptr_t value) {
    if (!key) return false;
    uintptr_t word = reinterpret_cast<uintptr_t>(key);
    if (flags_ & kOwnsKeys) {
        // The very key the table owns comes again: only the value changes,
        // since the removal hook would free the key being stored.
        Entry* entry = findEntry(word);
        if (entry && entry->key == word) {
            entry->value = value;
            return true;
        }
    }
    return HashTable::insert(word, value);
}

bool StringHashTable::lookup(const char* key, uintptr_t* value) const {
    return key && HashTable::lookup(reinterpret_cast<uintptr_t>(key), value);
}

bool StringHashTable::remove(const char* key) {
    return key && HashTable::remove(reinterpret_cast<uintptr_t>(key));
}

uintptr_t StringHashTable::hash(uintptr_t key) const {
    return stringHash(reinterpret_cast<const char*>(key));
}

bool StringHashTable::equal(uintptr_t a, uintptr_t b) const {
    const char* x = reinterpret_cast<const char*>(a);
    const char* y = reinterpret_cast<const char*>(b);
    return (flags_ & kCaseSensitive) ? std::strcmp(x, y) == 0 : compareNoCase(x, y) == 0;
}

void StringHashTable::onRemove(uintptr_t key, uintptr_t value) {
    (void)value;
    if (flags_ & kOwnsKeys) HXgc::systemFree(reinterpret_cast<char*>(key));
}

} // namespace player
