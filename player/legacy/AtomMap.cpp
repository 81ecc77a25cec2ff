#include "player/legacy/AtomMap.h"

#include "gc/GC.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyHeapHelpers.h"

namespace player {

namespace {

AtomMap::Entry* newEntries(HXgc::GC* gc, uint32_t capacity) {
    // Scanned conservatively: keys are strings, values records or words.
    return static_cast<AtomMap::Entry*>(gc->allocate(uint32_t(capacity * sizeof(AtomMap::Entry)),
                                                     HXgc::GC::kContainsPointers | HXgc::GC::kZero));
}

} // namespace

bool AtomMap::init(HXgc::GC* gc, uint32_t capacity) {
    uint32_t c = 2;
    while (c < capacity) c *= 2;
    Entry* entries = newEntries(gc, c);
    if (!entries) return false;
    HXgc::GC::slotBarrierStore(&entries_, entries);
    capacity_ = c;
    used_ = deleted_ = 0;
    return true;
}

uint32_t AtomMap::probe(StringRep16* key, bool caseSensitive) const {
    const uintptr_t p = reinterpret_cast<uintptr_t>(key);
    StringRep16* f = foldedName(key);
    const uint32_t mask = capacity_ - 1;
    uint32_t bucket = uint32_t(reinterpret_cast<uintptr_t>(f) >> 3) & mask;
    // Steps 7, 8, 9 ... miss some buckets of a power-of-two array: after
    // capacity probes the rest is searched in order.
    for (uint32_t n = 0, step = 7; n < 2 * capacity_; ++n) {
        const uintptr_t k = entries_[bucket].key;
        if (k == p || k == 0) return bucket;
        if (!caseSensitive && k > 1 && foldedName(reinterpret_cast<StringRep16*>(k)) == f) return bucket;
        if (n + 1 < capacity_) {
            bucket = (bucket + step) & mask;
            ++step;
        } else {
            bucket = (n + 1 - capacity_) & mask;
        }
    }
    return capacity_; // full of deleted keys: only a find gets here
}

void AtomMap::store(HXgc::GC* gc, Entry* entries, uint32_t at, uintptr_t key, uintptr_t value) {
    entries[at].key = key;
    entries[at].value = value;
    if (gc->marking) gc->barrierHit(entries);
}

void AtomMap::grow(HXgc::GC* gc) {
    const uint32_t capacity = deleted_ >= 5 ? capacity_ : capacity_ * 2;
    Entry* old = entries_;
    const uint32_t oldCapacity = capacity_;
    Entry* entries = newEntries(gc, capacity);
    HXgc::GC::slotBarrierStore(&entries_, entries);
    capacity_ = capacity;
    used_ = deleted_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].key <= 1) continue;
        const uint32_t at = probe(reinterpret_cast<StringRep16*>(old[i].key), true);
        store(gc, entries_, at, old[i].key, old[i].value);
        ++used_;
    }
    if (!gc->collecting && !gc->destroying) gc->free(old);
}

bool AtomMap::find(StringRep16* key, bool caseSensitive, uintptr_t& value) const {
    if (!key || !entries_) return false;
    const uint32_t at = probe(key, caseSensitive);
    if (at >= capacity_ || entries_[at].key == 0) return false;
    value = entries_[at].value;
    return true;
}

void AtomMap::insert(HXgc::GC* gc, StringRep16* key, uintptr_t value, bool caseSensitive) {
    if (!key || !entries_) return;
    if (uint64_t(used_) * 5 + 5 >= uint64_t(capacity_) * 4) grow(gc);
    const uint32_t at = probe(key, caseSensitive);
    if (entries_[at].key == 0) ++used_;
    store(gc, entries_, at, reinterpret_cast<uintptr_t>(key), value);
}

bool AtomMap::remove(HXgc::GC* gc, StringRep16* key, bool caseSensitive) {
    if (!key || !entries_) return false;
    const uint32_t at = probe(key, caseSensitive);
    if (at >= capacity_ || entries_[at].key == 0) return false;
    store(gc, entries_, at, 1, 0);
    ++deleted_;
    return true;
}

} // namespace player
