#include "gc/GCPageMap.h"

#include <cstring>

#include "gc/GCHeap.h"

namespace HXgc {

namespace {
// Map pages: may grow, zeroed, profile, no out-of-memory handling. They are
// asked for without may-fail, so exhaustion ends in the heap's abort.
constexpr uint32_t kMapPageFlags =
    GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;
} // namespace

GCPageMap::GCPageMap() : lowest(~uintptr_t(0)), highest(0) {
    std::memset(top, 0, sizeof(top));
}

uint8_t* GCPageMap::chunkFor(GCHeap* heap, uintptr_t address) {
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
    if (address < lowest) lowest = address;
    uintptr_t end = address + (uintptr_t(pages) + 1) * 4096;
    if (end > highest) highest = end;
    for (uint32_t i = 0; i < pages; ++i) {
        uintptr_t page = address + uintptr_t(i) * 4096;
        uint8_t* chunk = chunkFor(heap, page);
        uint8_t value = (i == 0 || type != kPageLargeFirst) ? type : kPageLargeContinuation;
        chunk[(page >> 14) & 0xFFF] |= uint8_t(value << ((page >> 11) & 6));
    }
    // The bounds reach one page past the range: that page's chunk exists too,
    // so every address below the highest bound has its chunk map.
    chunkFor(heap, address + uintptr_t(pages) * 4096);
}

void GCPageMap::clearRange(uintptr_t address, uint32_t pages) {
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
    for (uint32_t t = 0; t < kTopEntries; ++t) {
        uint8_t** directory = top[t];
        if (!directory) continue;
        for (uint32_t d = 0; d < kDirectoryEntries; ++d)
            if (directory[d]) heap->freePages(directory[d]);
        heap->freePages(directory);
        top[t] = nullptr;
    }
    pagesHeld_ = 0;
}

} // namespace HXgc
