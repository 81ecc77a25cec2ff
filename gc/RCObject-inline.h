// The count rules of RCObject, inline: included at the end of GC.h, since
// they reach the zero-count table of the object's collector.
#pragma once

#include "gc/GC.h"

namespace HXgc {

inline RCObject::RCObject() {
    composite = 1;
    // The table holds the object until its destructor takes it out, so the
    // sweep must run that destructor whatever flags the object came with.
    GCBlockHeader* header = GCBlockHeader::of(this);
    header->markByte(this) |= kFinalize;
    header->gc->zct.add(this);
}

[[gnu::always_inline]] inline RCObject::RCObject(GC* gc) {
    composite = 1;
    gc->zct.add(this);
}

inline RCObject::~RCObject() {
    if (composite & kInTable) GCBlockHeader::of(this)->gc->zct.remove(this);
    // The memory outlives the object: the reap's pin scan reads this word
    // of dead items. A volatile store, since the compiler may drop plain
    // stores into an object whose lifetime ends here.
    *static_cast<volatile uint32_t*>(&composite) = 0;
}

namespace counted {
[[gnu::always_inline]] inline void incrementRef(const void* object) {
    uint32_t& word = RCObject::compositeOf(object);
    uint32_t w = word;
    // The usual cases in one test each: counted (a count byte of 1 to 253),
    // not sticky, and out of the table or (a new object's first reference)
    // in it.
    const uint32_t t = w & (RCObject::kCountMask | RCObject::kSticky | RCObject::kInTable);
    if (t - 1u < 0xFDu) [[likely]] {
        word = w + 1;
        return;
    }
    if (t - (RCObject::kInTable + 1u) < 0xFDu) {
        word = w + 1;
        GCBlockHeader::of(object)->gc->zct.remove(static_cast<RCObject*>(const_cast<void*>(object)));
        return;
    }
    if (w == 0 || (w & RCObject::kSticky)) return;
    w += 1;
    if ((w & RCObject::kCountMask) == RCObject::kCountSticky) {
        word = w | RCObject::kSticky;
        return;
    }
    word = w;
    if (w & RCObject::kInTable)
        GCBlockHeader::of(object)->gc->zct.remove(static_cast<RCObject*>(const_cast<void*>(object)));
}

[[gnu::always_inline]] inline void decrementRef(const void* object) {
    uint32_t& word = RCObject::compositeOf(object);
    const uint32_t w = word;
    // The usual cases in one test each: not sticky, a count byte of 3 to
    // 254 (two counted references or more), or of 2 (the last one, whose
    // end enters the table).
    const uint32_t t = w & (RCObject::kCountMask | RCObject::kSticky);
    if (t - 3u < 0xFCu) [[likely]] {
        word = w - 1;
        return;
    }
    if (t == 2u) {
        word = w - 1;
        GCBlockHeader::of(object)->gc->zct.add(static_cast<RCObject*>(const_cast<void*>(object)));
        return;
    }
    if (w == 0 || (w & RCObject::kSticky) || (w & RCObject::kCountMask) == 1) return;
    word = w - 1;
    if ((w & RCObject::kCountMask) == 2)
        GCBlockHeader::of(object)->gc->zct.add(static_cast<RCObject*>(const_cast<void*>(object)));
}
} // namespace counted

inline void RCObject::incrementRef(const void* object) {
    counted::incrementRef(object);
}

inline void RCObject::decrementRef(const void* object) {
    counted::decrementRef(object);
}

} // namespace HXgc
