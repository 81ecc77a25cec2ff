// A collector's map of the pages it owns: two bits per 4 KB page, saying
// whether the page is a small-object block, the first page of a large object
// or a continuation page of one. The map is sparse over the 64-bit address
// space: a top table of directories, each directory a pair of heap pages of
// chunk pointers, each chunk one heap page covering 64 MB. The top table
// (32 KB, of which a process uses an entry or two) is a mapping of its own
// whose pages the system gives only as they are written, made with the first
// directory. Directories and chunks are made when a block is first mapped in
// their range and kept until the collector is destroyed; the two bounds only
// widen, and every directory lies between them.
#pragma once

#include <cstdint>

namespace HXgc {

class GCHeap;

enum PageType : uint8_t {
    kPageNone = 0,
    kPageSmallBlock = 1,
    kPageLargeContinuation = 2,
    kPageLargeFirst = 3,
};

class GCPageMap {
public:
    static constexpr unsigned kChunkShift = 26; // one chunk covers 64 MB
    static constexpr unsigned kDirectoryBits = 10;
    static constexpr unsigned kDirectoryShift = kChunkShift + kDirectoryBits; // 64 GB per directory
    static constexpr unsigned kTopBits = 12;                                  // 48-bit addresses
    static constexpr uint32_t kDirectoryEntries = 1u << kDirectoryBits;
    static constexpr uint32_t kDirectoryPages = kDirectoryEntries * sizeof(void*) / 4096;
    static constexpr uint32_t kTopEntries = 1u << kTopBits;

    GCPageMap() = default;
    ~GCPageMap();
    GCPageMap(const GCPageMap&) = delete;
    GCPageMap& operator=(const GCPageMap&) = delete;

    // The page's type; 0 for any address this collector does not own. The
    // bounds are empty until the top table exists.
    PageType lookup(uintptr_t address) const {
        if (address < lowest || address >= highest) return kPageNone;
        uint8_t** directory = top[address >> kDirectoryShift];
        if (!directory) return kPageNone;
        const uint8_t* chunk = directory[(address >> kChunkShift) & (kDirectoryEntries - 1)];
        if (!chunk) return kPageNone;
        return PageType((chunk[(address >> 14) & 0xFFF] >> ((address >> 11) & 6)) & 3);
    }

    // Widens the bounds (the highest to one page past the range), makes the
    // missing directories and chunks (up to the chunk of the page past the
    // range), and ORs type into every page's bits.
    void setRange(GCHeap* heap, uintptr_t address, uint32_t pages, PageType type);
    // Clears the bits of every page of the range whose chunk exists.
    void clearRange(uintptr_t address, uint32_t pages);
    // Gives every directory and chunk page back to the heap and unmaps the
    // top table.
    void release(GCHeap* heap);

    // How many heap pages the map itself holds.
    uint32_t pagesHeld() const { return pagesHeld_; }

    uintptr_t lowest = ~uintptr_t(0);
    uintptr_t highest = 0;

private:
    uint8_t* chunkFor(GCHeap* heap, uintptr_t address);
    void unmapTop();

    uint8_t*** top = nullptr; // kTopEntries directories, or null before the first
    uint32_t pagesHeld_ = 0;
};

} // namespace HXgc
