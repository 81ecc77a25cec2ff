// The slow parts of the write barriers: re-queueing a container that the
// program changed after marking scanned it, and the bulk pointer moves
// inside one object.
#include <cstring>

#include "gc/GCInternal.h"

namespace HXgc {

void GC::requeueContainer(const void* container) {
    uint8_t& m = GCBlockHeader::of(container)->markByte(container);
    if (collecting) {
        // The sweep runs: the container stays black, nothing is queued.
        m = uint8_t((m & ~kStateMask) | kMark);
        return;
    }
    if (barrierStack.push(GCMarkStack::Word(container))) return;
    if (markStack.push(GCMarkStack::Word(container))) return;
    m &= uint8_t(~kQueued);
    markStackOverflow = 1;
}

void GC::requeueContainerOf(const void* address) {
    const void* container = findObjectStart(address);
    if (!container) return;
    uint8_t& m = GCBlockHeader::of(container)->markByte(container);
    if ((m & kStateMask) == kMark) {
        m ^= kStateMask;
        requeueContainer(container);
    }
}

namespace {
// Large containers may be scanned in pieces, so a move inside one can carry
// a pointer from an unscanned piece into a scanned one.
void requeueLargeContainer(GC* gc, void* container) {
    if (!gc->marking) return;
    GCBlockHeader* header = GCBlockHeader::of(container);
    uint8_t& m = header->markByte(container);
    if ((m & kStateMask) == kMark && header->containsPointers && header->size > GC::kLargestSmallObject) {
        m ^= kStateMask;
        gc->requeueContainer(container);
    }
}
} // namespace

void GC::movePointers(void* container, uint32_t toOffset, uint32_t fromOffset, uint32_t count,
                      bool zeroVacated) {
    if (toOffset == fromOffset || count == 0) return;
    requeueLargeContainer(this, container);
    char* base = static_cast<char*>(container);
    size_t bytes = size_t(count) * sizeof(void*);
    std::memmove(base + toOffset, base + fromOffset, bytes);
    if (!zeroVacated) return;
    if (toOffset < fromOffset) {
        // Vacated: the source words the destination does not cover.
        size_t gap = fromOffset - toOffset;
        size_t start = gap < bytes ? toOffset + bytes : fromOffset;
        std::memset(base + start, 0, gap < bytes ? gap : bytes);
    } else {
        size_t gap = toOffset - fromOffset;
        std::memset(base + fromOffset, 0, gap < bytes ? gap : bytes);
    }
}

void GC::reversePointers(void* container, uint32_t offset, uint32_t count) {
    if (!container || count < 2) return;
    requeueLargeContainer(this, container);
    auto* words = reinterpret_cast<void**>(static_cast<char*>(container) + offset);
    for (uint32_t i = 0; i < count / 2; ++i) {
        void* t = words[i];
        words[i] = words[count - 1 - i];
        words[count - 1 - i] = t;
    }
}

void GC::copyPointers(void* container, void* toBuffer, uint32_t toIndex, const void* fromBuffer,
                      uint32_t fromIndex, uint32_t count) {
    if (marking) {
        GCBlockHeader* header = GCBlockHeader::of(container);
        uint8_t& m = header->markByte(container);
        if ((m & kStateMask) == kMark && header->containsPointers &&
            (toBuffer != fromBuffer || header->size > kLargestSmallObject)) {
            m ^= kStateMask;
            requeueContainer(container);
        }
    }
    std::memmove(static_cast<void**>(toBuffer) + toIndex, static_cast<void* const*>(fromBuffer) + fromIndex,
                 size_t(count) * sizeof(void*));
}

} // namespace HXgc
