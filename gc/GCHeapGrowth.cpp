// Heap growth: committing reserved tails, reserving more (preferably right
// after the newest region, so the page table's stretch continues), moving
// the page table when it outgrows its pages, region records, and the large
// regions that requests of 256 pages or more get.
#include <algorithm>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/GCHeapInternal.h"
#include "gc/Platform.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {

uint64_t roundUp32(uint64_t n) {
    return (n + 31) & ~uint64_t(31);
}

uint32_t tablePagesFor(uint64_t entries) {
    return uint32_t((entries * sizeof(PageRun) + kPage - 1) / kPage);
}

} // namespace

bool GCHeap::growHeap(uint32_t askPages) {
    const bool firstGrowth = pageTableLength_ == 0;
    const bool skipSizing = firstGrowth && config_.initialPages != 0;
    // A record page that must be split off comes out of the growth too, so
    // the run left over still holds what was asked for.
    uint64_t size = roundUp32(uint64_t(askPages) + (skipSizing || nextRegionRecord_ ? 0 : 1));
    if (!skipSizing) {
        uint32_t extra = nextRegionRecord_ ? 1 : 2;
        uint32_t have = pageTable_ ? runOf(pageTable_)->pages : 0;
        uint32_t want = tablePagesFor(uint64_t(pageTableLength_) + size + extra);
        while (want > have) {
            size = roundUp32(uint64_t(askPages) + extra + want);
            have = want;
            want = tablePagesFor(uint64_t(pageTableLength_) + size + extra);
        }
    }
    if (size + pageTableLength_ + 1 > 0xFFFFFFF0u) return false;
    if (uint64_t(pageTableLength_) + size - decommittedPages_ + largePages_ + externalBytes_ / kPage >
        uint64_t(config_.hardLimitPages))
        return false;

    char* newPages = nullptr;
    uint64_t avail = 0;
    char* reservation = nullptr;
    size_t reservationBytes = 0;
    bool inPlace = false;

    if (config_.useVirtualMemory) {
        // Growth in place needs a newest region whose page-table entries end
        // the table, so that its new pages continue the same stretch.
        HeapRegion* newest = newestRegion_;
        if (newest && (newest->firstEntry < 0 || pageTableLength_ == 0 ||
                       uint64_t(newest->firstEntry) + (newest->commitTop - newest->base) / kPage !=
                           uint64_t(pageTableLength_) - 1))
            newest = nullptr;
        uint64_t tail = newest ? uint64_t(newest->reserveTop - newest->commitTop) / kPage : 0;
        if (newest && tail >= size) {
            if (!platformCommit(newest->commitTop, size * kPage)) return false;
            newPages = newest->commitTop;
            newest->commitTop += size * kPage;
            inPlace = true;
        } else {
            if (newest) {
                avail = tail;
                char* wanted = newest->reserveTop;
                char* r = nullptr;
                size_t rBytes = 0;
                if (size < 512) {
                    rBytes = 512 * kPage;
                    r = static_cast<char*>(platformReserve(wanted, rBytes));
                }
                if (!r) {
                    rBytes = (size - avail) * kPage;
                    r = static_cast<char*>(platformReserve(wanted, rBytes));
                }
                if (r) {
                    bool tailCommitted = false;
                    if (avail != 0) {
                        if (!platformCommit(newest->commitTop, avail * kPage)) {
                            platformRelease(r, rBytes);
                            return false;
                        }
                        tailCommitted = true;
                    }
                    if (!platformCommit(r, (size - avail) * kPage)) {
                        if (tailCommitted) platformDecommit(newest->commitTop, avail * kPage);
                        platformRelease(r, rBytes);
                        return false;
                    }
                    newPages = newest->commitTop;
                    newest->commitTop = newest->reserveTop;
                    reservation = r;
                    reservationBytes = rBytes;
                    inPlace = true;
                }
            }
            if (!inPlace) {
                avail = 0;
                // The first region starts on a large page's boundary, so that
                // the start-up's pages can be one large page: one allocation
                // of the system's where the small pages take one each.
                auto reserve = [firstGrowth](size_t bytes) {
                    void* p = firstGrowth && bytes >= kPlatformLargePage
                                  ? platformReserveAligned(bytes, kPlatformLargePage)
                                  : nullptr;
                    return static_cast<char*>(p ? p : platformReserve(nullptr, bytes));
                };
                char* r = nullptr;
                size_t rBytes = 0;
                if (size < 512) {
                    rBytes = 512 * kPage;
                    r = reserve(rBytes);
                }
                if (!r) {
                    rBytes = size * kPage;
                    r = reserve(rBytes);
                }
                if (!r) return false;
                if (!platformCommit(r, size * kPage)) {
                    platformRelease(r, rBytes);
                    return false;
                }
                // Asked before anything below writes the region's first
                // page: a page given as a small one keeps its large page's
                // range in small pages.
                if (firstGrowth)
                    platformAdviseLargePages(r, std::min(size * kPage, uint64_t(kPlatformLargePage)));
                newPages = r;
                reservation = r;
                reservationBytes = rBytes;
            }
        }
    } else {
        newPages = static_cast<char*>(platformAllocAligned(size * kPage));
        if (!newPages) return false;
        reservation = newPages;
        reservationBytes = size * kPage;
    }

    // Continue the last stretch when the new pages follow its last run.
    uint32_t continuePrevious = 0;
    if (inPlace && pageTableLength_ != 0) {
        PageRun* sentinel = &pageTable_[pageTableLength_ - 1];
        PageRun* last = sentinel - sentinel->previousPages;
        if (sentinel->previousPages != 0 && last->base + size_t(last->pages) * kPage == newPages) {
            continuePrevious = last->pages;
            --pageTableLength_;
        }
    }
    const uint32_t oldLength = pageTableLength_;
    const uint32_t newLength = oldLength + uint32_t(size) + 1;

    // The table stays where it is while it fits, else moves into the first
    // pages of the new memory.
    const uint32_t have = pageTable_ ? runOf(pageTable_)->pages : 0;
    const uint32_t tablePages = tablePagesFor(newLength);
    const bool moveTable = !pageTable_ || tablePages > have;
    PageRun* table = moveTable ? reinterpret_cast<PageRun*>(newPages) : pageTable_;
    if (moveTable && pageTable_) {
        std::memcpy(static_cast<void*>(table), pageTable_, size_t(oldLength) * sizeof(PageRun));
        translateLinks(table, oldLength, pageTable_, oldLength,
                       reinterpret_cast<char*>(table) - reinterpret_cast<char*>(pageTable_));
    }
    // A table moved into freshly committed virtual memory is zero already;
    // leaving it unwritten leaves its untouched pages unfaulted.
    if (!(moveTable && config_.useVirtualMemory))
        std::memset(static_cast<void*>(table + oldLength), 0,
                    size_t(newLength - oldLength) * sizeof(PageRun));

    PageRun* run = table + oldLength;
    run->base = newPages;
    run->pages = uint32_t(size);
    run->previousPages = continuePrevious;
    run->committed = true;
    run->dirty = !config_.useVirtualMemory; // fresh virtual memory reads as zero
    table[newLength - 1].previousPages = run->pages;

    if (moveTable) {
        splitRun(run, tablePages);
        allocatedPages_ += tablePages;
        run += tablePages;
    }
    if (!nextRegionRecord_) {
        splitRun(run, 1);
        nextRegionRecord_ = run->base;
        allocatedPages_ += 1;
        recordPages_ += 1;
        run += 1;
    }
    releaseRun(run, false);

    PageRun* oldTable = pageTable_;
    pageTable_ = table;
    pageTableLength_ = newLength;
    if (moveTable && oldTable) {
        PageRun* oldRun = runOf(oldTable);
        allocatedPages_ -= oldRun->pages;
        releaseRun(oldRun, true);
    }

    if (reservation) {
        newRegion(reservation, reservation + reservationBytes, reservation + (size - avail) * kPage,
                  int32_t(oldLength + avail));
        if (config_.verbose)
            heapLog("reserved new region, %p - %p %s\n", static_cast<void*>(reservation),
                    static_cast<void*>(reservation + reservationBytes),
                    inPlace ? "contiguous" : "non-contiguous");
    }
    if (config_.verbose) {
        heapLog("heap expanded by %d pages\n", int(size));
        dumpRegions();
    }
    return true;
}

HeapRegion* GCHeap::newRegion(char* base, char* reserveTop, char* commitTop, int32_t firstEntry) {
    HeapRegion* region;
    if (spareRegionRecords_) {
        region = spareRegionRecords_;
        spareRegionRecords_ = region->previous;
    } else if (nextRegionRecord_) {
        region = reinterpret_cast<HeapRegion*>(nextRegionRecord_);
        nextRegionRecord_ += sizeof(HeapRegion);
        uintptr_t pageEnd = (reinterpret_cast<uintptr_t>(region) & ~uintptr_t(kPage - 1)) + kPage;
        if (pageEnd - reinterpret_cast<uintptr_t>(nextRegionRecord_) < sizeof(HeapRegion))
            nextRegionRecord_ = nullptr;
    } else {
        return nullptr;
    }
    region->base = base;
    region->reserveTop = reserveTop;
    region->commitTop = commitTop;
    region->firstEntry = firstEntry;
    region->previous = newestRegion_;
    newestRegion_ = region;
    return region;
}

// A free page of the heap becomes the next record page (not counted as
// allocated).
bool GCHeap::takeRecordPage() {
    bool zero = false;
    void* page = findFreeRun(1, zero, 1);
    if (!page) return false;
    nextRegionRecord_ = static_cast<char*>(page);
    return true;
}

bool GCHeap::ensureRegionRecord(bool mayGrow) {
    if (spareRegionRecords_ || nextRegionRecord_) return true;
    if (takeRecordPage()) return true;
    if (mayGrow) {
        growHeap(1);
        raisePeak();
    }
    return spareRegionRecords_ || nextRegionRecord_;
}

void GCHeap::recycleRegionRecord(HeapRegion* region) {
    if (region == newestRegion_) newestRegion_ = region->previous;
    region->previous = spareRegionRecords_;
    spareRegionRecords_ = region;
}

void* GCHeap::allocLargeRegion(uint32_t count, uint32_t alignment) {
    if (!ensureRegionRecord(true)) return nullptr;
    const size_t bytes = size_t(count) * kPage;
    size_t rBytes = bytes;
    char* r = static_cast<char*>(platformReserve(nullptr, rBytes));
    if (r && alignmentGap(r, alignment) != 0) {
        platformRelease(r, rBytes);
        rBytes = (size_t(count) + alignment - 1) * kPage;
        r = static_cast<char*>(platformReserve(nullptr, rBytes));
    }
    if (!r) return nullptr;
    char* start = r + size_t(alignmentGap(r, alignment)) * kPage;
    if (!platformCommit(start, bytes)) {
        platformRelease(r, rBytes);
        return nullptr;
    }
    // Keep only the object's pages reserved, so the region is exactly the
    // object and its start is the region's base.
    if (start > r) platformRelease(r, size_t(start - r));
    if (r + rBytes > start + bytes) platformRelease(start + bytes, size_t(r + rBytes - (start + bytes)));
    newRegion(start, start + bytes, start + bytes, -1);
    largePages_ += count;
    raisePeak();
    return start;
}

} // namespace HXgc
