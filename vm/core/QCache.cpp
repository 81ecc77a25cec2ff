#include "vm/core/QCache.h"

#include <new>

#include "vm/core/QCachedItem.h"

namespace qvmplus {

using HXgc::GC;

QCache* QCache::create(GC* gc, uint32_t capacity) {
    return new (gc->allocate(sizeof(QCache), kAllocFlags)) QCache(capacity, gc);
}

QCache::QCache(uint32_t capacity, GC* gc) : gc_(gc), capacity_(capacity ? capacity : kUnbounded) {
    random_.seedFromClock();
}

QCache::~QCache() {
    flush();
}

bool QCache::gcTrace(GC* gc, size_t cursor) {
    if (cursor == 0) traceFields(gc, head_);
    return false;
}

QCachedItem* QCache::insert(QCachedItem* item) {
    QCachedItem* evicted = nullptr;
    if (count_ >= capacity_) {
        const int32_t k = random_.nextBelow(int32_t(count_));
        if (k == 0) {
            evicted = head_;
            gc_->barrierStore(this, &head_, evicted->next);
        } else {
            QCachedItem* before = head_;
            for (int32_t i = 1; i < k; ++i) before = before->next;
            evicted = before->next;
            gc_->barrierStore(before, &before->next, evicted->next);
        }
        evicted->next = nullptr;
        count_ -= 1;
    }
    gc_->barrierStore(item, &item->next, head_);
    gc_->barrierStore(this, &head_, item);
    count_ += 1;
    return evicted;
}

void QCache::setCapacity(uint32_t capacity) {
    flush();
    capacity_ = capacity ? capacity : kUnbounded;
}

void QCache::flush() {
    for (QCachedItem* item = head_; item;) {
        QCachedItem* next = item->next;
        item->next = nullptr;
        item = next;
    }
    head_ = nullptr;
    count_ = 0;
}

} // namespace qvmplus
