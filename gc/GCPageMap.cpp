#include "gc/GCPageMap.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/Platform.h"

namespace HXgc {

namespace {
// Map pages: may grow, zeroed, profile, no out-of-memory handling. They are
// asked for without may-fail, so exhaustion ends in the heap's abort.
constexpr uint32_t kMapPageFlags =
    GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;

constexpr size_t kTopBytes = GCPageMap::kTopEntries * sizeof(void*);
} // namespace

GCPageMap::~GCPageMap() {
    unmapTop();
}

void GCPageMap::unmapTop() {
    if (top) platformRelease(top, kTopBytes);
    top = nullptr;
}

uint8_t* GCPageMap::chunkFor(GCHeap* heap, uintptr_t address) {
    if (!top) {
        top = static_cast<uint8_t***>(platformMapZeroed(kTopBytes));
        if (!top) GCHeap::abortOutOfMemory();
    }
    uint8_t**& directory = top[address >> kDirectoryShift];
    if (!directory) {
        directory = static_cast<uint8_t**>(heap->allocPages(kDirectoryPages, kMapPageFlags));
        pagesHeld_ += kDirectoryPages;
    }
    uint8_t*& chunk = directory[(address >> kChunkShift) & (kDirectoryEntries - 1)];
    if (!chunk) {
        chunk = static_cast<uint8_t*>(heap->allocPages(1, kMapPageFlags));
        pagesHeld_ += 1;
    }
    return chunk;
}

void GCPageMap::setRange(GCHeap* heap, uintptr_t address, uint32_t pages, PageType type) {
    if ((address + (uintptr_t(pages) + 1) * 4096) >> (kDirectoryShift + kTopBits))
        GCHeap::abortInconsistentHeap("page beyond the page map's address range");
    // The bounds widen only after the directories and chunks exist (below),
    // so lookup never reads a top table that is not there.
    uintptr_t end = address + (uintptr_t(pages) + 1) * 4096;
    for (uint32_t i = 0; i < pages; ++i) {
        uintptr_t page = address + uintptr_t(i) * 4096;
        uint8_t* chunk = chunkFor(heap, page);
        uint8_t value = (i == 0 || type != kPageLargeFirst) ? type : kPageLargeContinuation;
        chunk[(page >> 14) & 0xFFF] |= uint8_t(value << ((page >> 11) & 6));
    }
    // The bounds reach one page past the range: that page's chunk exists too,
    // so every address below the highest bound has its chunk map.
    chunkFor(heap, address + uintptr_t(pages) * 4096);
    if (address < lowest) lowest = address;
    if (end > highest) highest = end;
}

void GCPageMap::clearRange(uintptr_t address, uint32_t pages) {
    if (!top) return;
    for (uint32_t i = 0; i < pages; ++i) {
        uintptr_t page = address + uintptr_t(i) * 4096;
        if ((page >> kDirectoryShift) >= kTopEntries) continue;
        uint8_t** directory = top[page >> kDirectoryShift];
        if (!directory) continue;
        uint8_t* chunk = directory[(page >> kChunkShift) & (kDirectoryEntries - 1)];
        if (!chunk) continue;
        chunk[(page >> 14) & 0xFFF] &= uint8_t(~(3u << ((page >> 11) & 6)));
    }
}

void GCPageMap::release(GCHeap* heap) {
    // Only the entries between the bounds can hold directories, and reading
    // no others leaves the rest of the top table without pages.
    if (top && lowest < highest) {
        for (uintptr_t t = lowest >> kDirectoryShift; t <= ((highest - 1) >> kDirectoryShift); ++t) {
            uint8_t** directory = top[t];
            if (!directory) continue;
            for (uint32_t d = 0; d < kDirectoryEntries; ++d)
                if (directory[d]) heap->freePages(directory[d]);
            heap->freePages(directory);
        }
    }
    unmapTop();
    lowest = ~uintptr_t(0);
    highest = 0;
    pagesHeld_ = 0;
}

} // namespace HXgc
