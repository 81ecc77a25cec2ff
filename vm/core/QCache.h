// A bounded cache of rebuildable items. The cache keeps its items alive in a
// singly linked list through the items (it traces the head, each item its
// successor); when full, an insertion evicts an old item chosen at random.
// Lookups never go through the cache: owners hold their items weakly.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/RandomGenerator.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class QCachedItem;

class QCache : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    // capacity 0 means unbounded; the random state is seeded from the clock.
    static QCache* create(HXgc::GC* gc, uint32_t capacity);
    QCache(uint32_t capacity, HXgc::GC* gc);
    ~QCache() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Keeps item (in no list) as the newest; returns the evicted item or null.
    QCachedItem* insert(QCachedItem* item);
    // Empties the list, then sets the capacity (0: unbounded).
    void setCapacity(uint32_t capacity);
    // Unlinks every item; the capacity and random state stay.
    void flush();

    QCachedItem* head() const { return head_; }
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    // Tests make eviction reproducible.
    RandomGenerator& random() { return random_; }

private:
    HXgc::GC* gc_;
    QCachedItem* head_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_;
    RandomGenerator random_;
};

} // namespace qvmplus
