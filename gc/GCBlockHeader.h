// The common start of every page that holds managed objects: a small-object
// block (GCBlock) or the first page of a large object (GCLargeBlock). Any
// object's header is found by clearing the low 12 bits of its address.
#pragma once

#include <cstdint>

namespace HXgc {

class GC;
class GCAllocBase;

// Mark-byte flags. The low two bits are the item's state: 0 allocated and
// unmarked, 1 marked, 2 queued (grey), 3 free. kSamplerTraced and
// kSamplerPending belong to the memory sampler: the first marks an item whose
// free the sampler must hear about, so that it passes over every other free
// without a lookup, the second one whose report it still holds. The
// collector never reads them and every allocation clears them.
enum MarkFlags : uint8_t {
    kMark = 1,
    kQueued = 2,
    kFree = 3,
    kFinalize = 4,
    kHasWeakRef = 8,
    kExact = 0x10,
    kSamplerTraced = 0x20,
    kSamplerPending = 0x40,
    kStateMask = 3,
};

// Kinds of block header: the size-class families and the two extras.
enum BlockKind : uint8_t {
    kBlockSizeClass = 0, // also every large object
    kBlockExtra8 = 1,
    kBlockExtra16 = 2,
};

struct GCBlockHeader {
    static constexpr uintptr_t kPageMask = 4095;

    uint8_t kind;
    // Mark-table index of an address = (address & 0xFFF) >> markShift.
    uint8_t markShift;
    uint8_t containsPointers;
    uint8_t counted;
    // Item size; for a large object its usable size.
    uint32_t size;
    GC* gc;
    GCAllocBase* alloc;
    void* next;
    uint8_t* marks;

    static GCBlockHeader* of(const void* object) {
        return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(object) & ~kPageMask);
    }
    uint8_t& markByte(const void* object) {
        return marks[(reinterpret_cast<uintptr_t>(object) & kPageMask) >> markShift];
    }
};

} // namespace HXgc
