// A reference-counted managed object. The word after the vtable pointer is
// the count word: the number of counted references (references held in
// managed slots and stored through the counting barriers) plus one, and the
// object's place in its collector's zero-count table. References from the
// stack and registers are not counted; a reap of the table pins what they
// point at instead (see ZeroCountTable).
//
// Count word bits:
//   0-7   count + 1 (1: no counted reference); saturates at 255
//   8-27  index in the zero-count table, valid while bit 31 is set
//   28    reserved: nothing sets it, every update keeps it
//   29    pinned by the running reap's stack scan
//   30    sticky: the count reached 255 and never changes again
//   31    in the zero-count table
// A count word of 0 means not counted (or destroyed): increments and
// decrements leave it alone.
//
// Counted objects are allocated with GC::kReferenceCounted (they then live
// in the counted family's blocks: scanned for pointers and finalized) and
// constructed in place. A new object is unreferenced and in the table: it
// dies at the next reap unless a counted slot takes it or a stack refers to
// it.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {

class RCObject : public GCFinalizedObject {
public:
    enum CountBits : uint32_t {
        kCountMask = 0xFF,
        kCountSticky = 0xFF, // the count byte that makes the word sticky
        kIndexShift = 8,
        kIndexMask = 0x0FFFFF00,
        kReservedBit = 1u << 28,
        kPinned = 1u << 29,
        kSticky = 1u << 30,
        kInTable = 1u << 31,
        // What survives leaving the table: the count byte and bits 28-30.
        kKeepOnLeave = 0x700000FF,
        // What survives entering it outside a reap: the pin bit is dropped.
        kKeepOnEnter = 0x500000FF,
    };

    // Count word 1 (unreferenced), entered in the collector's table. The
    // object must be the start of an allocation made with
    // GC::kReferenceCounted.
    inline RCObject();
    // The same for an item its allocator just handed out with the finalize
    // mark already set (GCAlloc's fast path with GC::kFinalize): gc is the
    // item's collector.
    [[gnu::always_inline]] inline explicit RCObject(GC* gc);
    // Leaves the table when it is there; the count word becomes 0.
    inline ~RCObject() override;

    // The count rules on any counted object (the start of an RCObject; a
    // word of 0 is left alone). An increment leaves the table; a decrement
    // to no counted reference enters it.
    static inline void incrementRef(const void* object);
    static inline void decrementRef(const void* object);

    static uint32_t& compositeOf(const void* object) {
        return *reinterpret_cast<uint32_t*>(static_cast<char*>(const_cast<void*>(object)) + sizeof(void*));
    }
    // The number of counted references (254 once sticky).
    uint32_t refCount() const { return (composite & kCountMask) - 1; }
    bool isSticky() const { return composite & kSticky; }
    bool isPinned() const { return composite & kPinned; }
    bool inTable() const { return composite & kInTable; }
    uint32_t tableIndex() const { return (composite & kIndexMask) >> kIndexShift; }

    uint32_t composite;
};

} // namespace HXgc
