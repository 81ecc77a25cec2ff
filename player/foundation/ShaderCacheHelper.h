// The GPU renderer's table of compiled programs: 16 chained buckets of
// entries that own a cached program object and its compiled data.
#pragma once

#include <cstdint>

namespace player {

class ShaderCacheHelper {
public:
    // The cached program; deleted through its virtual destructor.
    class CachedObject {
    public:
        virtual ~CachedObject() = default;
    };
    struct CompiledData {
        uint8_t* buffer; // from the system allocator
        uint32_t size;
    };
    struct Value {
        CachedObject* object;
        CompiledData data;
    };
    struct Entry {
        uint64_t key;
        Value value;
        Entry* next;
    };
    // Visit returns false to stop the walk.
    class Functor {
    public:
        virtual ~Functor() = default;
        virtual bool visit(uint64_t key, Value& value) = 0;
    };

    static constexpr uint32_t kBuckets = 16;

    ShaderCacheHelper() { reset(); }
    // The table owns its cached objects: they go with it.
    ~ShaderCacheHelper() {
        freeEntries(true);
        clear();
    }
    ShaderCacheHelper(const ShaderCacheHelper&) = delete;
    ShaderCacheHelper& operator=(const ShaderCacheHelper&) = delete;

    // Adds or replaces the entry of key; the table takes the object and a
    // copy of the data. False when memory is short (nothing changes).
    bool insert(uint64_t key, CachedObject* object, const uint8_t* data, uint32_t size);
    Value* find(uint64_t key);

    // Deletes every cached object, frees every entry with its data and
    // starts again with 16 empty buckets.
    void reset();
    // Frees every entry with its data and the buckets; all fields 0.
    void clear();
    void walk(Functor& functor);

    uint32_t entryCount() const { return entryCount_; }
    uint32_t bucketCount() const { return bucketCount_; }

private:
    void freeEntries(bool deleteObjects);

    Entry** buckets_ = nullptr;
    uint32_t entryCount_ = 0;
    uint32_t bucketCount_ = 0;
};

} // namespace player
