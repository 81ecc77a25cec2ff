// Returning free pages to the system: the decommit policy, and removing
// whole regions from the page table (trimming, failed decommits, large
// regions).
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/GCHeapInternal.h"
#include "gc/Platform.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

void GCHeap::decommitFreePages() {
    HeapLockScope scope(this);
    if (!config_.returnMemory || !statusEventsEnabled_) return;

    const uint64_t heap = totalPagesLocked();
    const uint64_t free = heap - allocatedPages_;
    const uint64_t hard = config_.hardLimitPages;
    const uint64_t soft = config_.softLimitPages;
    uint64_t amount;
    if (free * 100 > heap * 25)
        amount = (free * 100 - heap * 25) / 100;
    else if (hard < heap && allocatedPages_ < hard)
        amount = heap - hard + 1;
    else if (soft != 0 && soft < heap && allocatedPages_ < soft)
        amount = heap - soft + 1;
    else
        return;
    if (amount < 32 && free > 32) amount = 32;
    const uint64_t initial = config_.initialPages;
    if (heap < initial + amount) amount = heap > initial ? heap - initial : 0;
    const bool trim = config_.trimRegions && free * 100 > heap * 50;

    int list = kNumFreeLists - 1;
    while (amount != 0 && list >= 0) {
        if (!spareRegionRecords_ && !nextRegionRecord_) takeRecordPage();
        PageRun* head = &freeLists_[list];
        bool restart = false;
        PageRun* r = head->prevFree; // longest first in the sorted lists
        while (amount != 0 && r != head) {
            if (!r->committed) {
                r = r->prevFree;
                continue;
            }
            HeapRegion* region = regionOf(r->base);
            if (!config_.useVirtualMemory) {
                // Without virtual memory only whole blocks can go back.
                if (r->base == region->base && r->base + size_t(r->pages) * kPage == region->commitTop) {
                    unlinkFree(r);
                    removeRegionRun(r, true);
                    restart = true;
                    break;
                }
                r = r->prevFree;
                continue;
            }
            unlinkFree(r);
            if (r->pages > amount) {
                uint32_t keep = uint32_t(amount);
                splitRun(r, keep);
                releaseRun(r + keep, false);
            }
            char* end = r->base + size_t(r->pages) * kPage;
            if (trim && r->base == region->base && end >= region->reserveTop) {
                if (end > region->reserveTop) {
                    uint32_t keep = uint32_t((region->reserveTop - region->base) / kPage);
                    splitRun(r, keep);
                    releaseRun(r + keep, false);
                }
                amount -= std::min<uint64_t>(amount, r->pages);
                removeRegionRun(r, true);
                restart = true;
                break;
            }
            if (!platformDecommit(r->base, size_t(r->pages) * kPage)) {
                removeRunPages(r);
                restart = true;
                break;
            }
            r->committed = false;
            r->dirty = false;
            amount -= r->pages;
            decommittedPages_ += r->pages;
            if (config_.verbose)
                heapLog("decommitted %d page block from %p\n", int(r->pages), static_cast<void*>(r->base));
            if (r->previousPages != 0) {
                PageRun* prev = entryBefore(r);
                if (isFreeRun(prev) && !prev->committed) {
                    unlinkFree(prev);
                    prev->pages += r->pages;
                    *r = PageRun{};
                    r = prev;
                }
            }
            PageRun* next = entryAfter(r);
            if (isFreeRun(next) && !next->committed) {
                unlinkFree(next);
                r->pages += next->pages;
                *next = PageRun{};
            }
            entryAfter(r)->previousPages = r->pages;
            insertDecommitted(r);
            r = head->prevFree;
        }
        list = restart ? kNumFreeLists - 1 : list - 1;
    }
    if (config_.verbose) dumpRegions();
    checkStatusNormal();
}

bool GCHeap::decommitWanted() {
    HeapLockScope scope(this);
    const uint64_t heap = totalPagesLocked();
    return (heap - allocatedPages_) * 100 > heap * 25;
}

bool GCHeap::decommitWantedUnderSoftLimit() {
    HeapLockScope scope(this);
    const uint64_t soft = config_.softLimitPages;
    const uint64_t heap = totalPagesLocked();
    return soft != 0 && allocatedPages_ + externalBytes_ / kPage < soft &&
           (heap - allocatedPages_) * 100 > heap * 25;
}

void GCHeap::removeRegionRun(PageRun* run, bool release) {
    HeapRegion* region = regionOf(run->base);
    const uint32_t n = run->pages;
    const uint32_t index = uint32_t(run - pageTable_);
    PageRun* next = run + n;
    const bool hasPrevious = run->previousPages != 0;
    const bool nextIsRun = next->pages != 0;
    uint32_t from, shift;
    if (hasPrevious && nextIsRun) {
        // The stretch splits in two: the run's head becomes the sentinel of
        // the first part.
        uint32_t previousPages = run->previousPages;
        *run = PageRun{};
        run->previousPages = previousPages;
        next->previousPages = 0;
        from = index + 1;
        shift = n - 1;
    } else if (!hasPrevious && !nextIsRun) {
        // The whole stretch goes, its sentinel too.
        from = index;
        shift = n + 1;
    } else {
        next->previousPages = run->previousPages;
        from = index;
        shift = n;
    }
    const uint32_t oldLength = pageTableLength_;
    const uint32_t moved = oldLength - from - shift;
    if (shift != 0) {
        std::memmove(static_cast<void*>(pageTable_ + from), pageTable_ + from + shift,
                     size_t(moved) * sizeof(PageRun));
        translateLinks(pageTable_, oldLength - shift, pageTable_ + from + shift, moved,
                       -ptrdiff_t(shift) * ptrdiff_t(sizeof(PageRun)));
        for (HeapRegion* r = newestRegion_; r; r = r->previous)
            if (r->firstEntry > region->firstEntry) r->firstEntry -= int32_t(shift);
    }
    pageTableLength_ = oldLength - shift;
    removeRegion(region, release);
}

void GCHeap::removeRunPages(PageRun* run) {
    if (config_.verbose) {
        heapLog("Removing block %p %d\n", static_cast<void*>(run->base), int(run->pages));
        dumpRegions();
    }
    HeapRegion* region = regionOf(run->base);
    char* end = run->base + size_t(run->pages) * kPage;
    if (run->base == region->base && end == region->reserveTop) {
        removeRegionRun(run, false);
        return;
    }
    // A run that reaches into following regions is removed region by region.
    while (end > region->commitTop) {
        uint32_t first = uint32_t((region->commitTop - run->base) / kPage);
        char* secondBase = region->commitTop;
        splitRun(run, first);
        removeRunPages(run);
        run = runOf(secondBase);
        region = regionOf(secondBase);
    }
    if (run->base == region->base) {
        region->firstEntry += int32_t(run->pages);
        region->base = end;
    } else if (end == region->commitTop) {
        region->reserveTop = run->base;
        if (region->commitTop > run->base) region->commitTop = run->base;
    } else {
        newRegion(end, region->reserveTop, std::max(end, region->commitTop),
                  region->firstEntry + int32_t((end - region->base) / kPage));
        region->reserveTop = run->base;
        region->commitTop = std::min(region->commitTop, run->base);
    }
    // A temporary record for exactly the run lets removeRegionRun drop it.
    HeapRegion temporary{newestRegion_, run->base, end, end, int32_t(run - pageTable_)};
    newestRegion_ = &temporary;
    removeRegionRun(run, false);
    if (spareRegionRecords_ == &temporary) spareRegionRecords_ = temporary.previous;
}

void GCHeap::removeRegion(HeapRegion* region, bool release) {
    if (newestRegion_ == region) {
        newestRegion_ = region->previous;
    } else {
        for (HeapRegion* r = newestRegion_; r; r = r->previous) {
            if (r->previous == region) {
                r->previous = region->previous;
                break;
            }
        }
    }
    if (release) releaseRegionMemory(region);
    if (config_.verbose) {
        heapLog("unreserved region 0x%" PRIxPTR " - 0x%" PRIxPTR " (commitTop: %p)\n",
                uintptr_t(region->base), uintptr_t(region->reserveTop),
                static_cast<void*>(region->commitTop));
        dumpRegions();
    }
    recycleRegionRecord(region);
}

void GCHeap::releaseRegionMemory(HeapRegion* region) {
    if (config_.useVirtualMemory || region->firstEntry < 0)
        platformRelease(region->base, size_t(region->reserveTop - region->base));
    else
        platformFreeBlock(region->base);
}

} // namespace HXgc
