// Managed list storage: an exactly traced object holding the length and the
// elements (managed pointers, counted pointers, weak references or atoms).
// Its capacity follows from the collector's size of the object. Tracing
// reports the elements below the length in slices of 500, so that the
// incremental marker can spread a long list over several steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"
#include "vm/core/Atom.h"

namespace qvmplus {

using HXgc::GC;

template <class E>
class TracedListData : public HXgc::GCTraceableBase {
public:
    static constexpr uint32_t kSlice = 500;
    static constexpr uint32_t kMaxCapacity = 0x40000000;

    static TracedListData* create(GC* gc, uint32_t n) {
        if (n < 1 || n > kMaxCapacity) HXgc::GC::abortObjectTooLarge();
        const uint64_t extra = uint64_t(n - 1) * sizeof(E);
        if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
        void* memory = gc->allocateExtra(uint32_t(sizeof(TracedListData)), uint32_t(extra),
                                         GC::kZero | GC::kContainsPointers | GC::kExact);
        return new (memory) TracedListData();
    }

    GC* collector() const { return GC::collectorOf(this); }
    uint32_t allocationSize() const { return HXgc::GCBlockHeader::of(this)->size; }
    uint32_t capacity() const {
        return uint32_t((allocationSize() - offsetof(TracedListData, entries_)) / sizeof(E));
    }

    E* entries() { return entries_; }
    const E* entries() const { return entries_; }
    // Offset of entry i from the start of the object, for the bulk moves.
    static uint32_t offsetOf(uint32_t i) {
        return uint32_t(offsetof(TracedListData, entries_) + size_t(i) * sizeof(E));
    }

    bool gcTrace(GC* gc, size_t cursor) override {
        const uint64_t from = uint64_t(cursor) * kSlice;
        if (from >= length) return false;
        const uint64_t end = from + kSlice;
        const uint32_t to = uint32_t(end < length ? end : length);
        for (uint32_t i = uint32_t(from); i < to; ++i) {
            if constexpr (std::is_same_v<E, Atom>)
                gc->traceAtom(entries_[i]);
            else
                gc->tracePointer(entries_[i]);
        }
        return end < length;
    }

    uint32_t length = 0;

private:
    TracedListData() = default;
    E entries_[1];
};

} // namespace qvmplus
