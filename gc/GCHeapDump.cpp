// Diagnostic output of the page heap: the region map and the "[mem]"
// statistics.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/GCHeapInternal.h"
#include "gc/Platform.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {
std::atomic<const CollectorReporting*> collectorReporting{nullptr};
}

void GCHeap::setCollectorReporting(const CollectorReporting* reporting) {
    collectorReporting.store(reporting);
}

void GCHeap::printMemoryLine(const char* label, size_t bytes, size_t referenceBytes) {
    unsigned percent = referenceBytes ? unsigned(double(bytes) * 100.0 / double(referenceBytes)) : 0;
    unsigned pages = unsigned(bytes / kPage);
    if (bytes <= 1048576)
        heapLog("%s %u (%uK) %u%%\n", label, pages, unsigned(bytes / 1024), percent);
    else
        heapLog("%s %u (%.1fM) %u%%\n", label, pages, double(bytes) / 1048576.0, percent);
}

void GCHeap::printFill(char character, uint32_t count) {
    if (count == 0) return;
    char small[100];
    char* buffer = small;
    if (count >= sizeof small) {
        buffer = static_cast<char*>(systemMalloc(size_t(count) + 1, kSystemCanFail));
        if (!buffer) return;
    }
    std::memset(buffer, character, count);
    buffer[count] = '\0';
    platformWriteLog(buffer);
    if (buffer != small) systemFree(buffer);
}

void GCHeap::dumpRegions() {
    heapLog("Heap representation format: \n");
    heapLog("region base address - commitTop/reserveTop\n");
    heapLog("[0 == free, 1 == committed, - = uncommitted]*\n");
    uint32_t count = 0;
    for (HeapRegion* r = newestRegion_; r; r = r->previous) ++count;
    if (count == 0) return;
    HeapRegion** regions =
        static_cast<HeapRegion**>(systemMalloc(sizeof(HeapRegion*) * count, kSystemCanFail));
    if (!regions) return;
    uint32_t n = 0;
    for (HeapRegion* r = newestRegion_; r; r = r->previous) regions[n++] = r;
    std::sort(regions, regions + count, [](HeapRegion* a, HeapRegion* b) { return a->base < b->base; });

    // A run that crosses into the next region is finished on that line.
    PageRun* carried = nullptr;
    uint64_t carriedPages = 0;
    for (uint32_t i = 0; i < count; ++i) {
        HeapRegion* region = regions[i];
        // The addresses print as 0x and their hexadecimal digits.
        heapLog("0x%" PRIxPTR " -  0x%" PRIxPTR "/0x%" PRIxPTR "\n", uintptr_t(region->base),
                uintptr_t(region->commitTop), uintptr_t(region->reserveTop));
        const uint64_t regionPages = uint64_t(region->reserveTop - region->base) / kPage;
        const uint64_t committedPages = uint64_t(region->commitTop - region->base) / kPage;
        uint64_t position = 0;
        if (region->firstEntry >= 0) {
            if (carried && i > 0 && regions[i - 1]->reserveTop == region->base) {
                uint64_t n = std::min(carriedPages, regionPages);
                printFill(carried->inUse() ? '1' : '0', uint32_t(n));
                position = n;
            }
            carried = nullptr;
            while (position < committedPages) {
                PageRun* run = &pageTable_[region->firstEntry + position];
                if (run->pages == 0) break;
                char c = run->inUse() ? '1' : run->committed ? '0' : '-';
                uint64_t pages = run->pages;
                if (position + pages > regionPages) {
                    carried = run;
                    carriedPages = position + pages - regionPages;
                    pages = regionPages - position;
                }
                printFill(c, uint32_t(pages));
                position += pages;
            }
        } else {
            carried = nullptr;
        }
        printFill('-', uint32_t(regionPages - position));
        heapLog("\n");
    }
    systemFree(regions);
}

void GCHeap::dumpMemoryInfo() {
    HeapLockScope scope(this);
    const size_t privateBytes = platformPrivateResidentPages() * nativePageSize_;
    const size_t heapBytes = size_t(totalPagesLocked()) * kPage;
    const size_t unmanaged = size_t(fixedHeap_.totalPages()) * kPage;
    size_t requested = 0, unmanagedUsed = 0;
    fixedHeap_.usage(&requested, &unmanagedUsed);

    size_t managed = 0, managedUsed = 0;
    uint32_t collectors = 0;
    const CollectorReporting* reporting = collectorReporting.load();
    collectors_.walk(
        [&](GC* gc, uint32_t) {
            heapLog("[mem] GC 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(gc));
            if (reporting) {
                if (reporting->dumpMemoryInfo) reporting->dumpMemoryInfo(gc);
                if (reporting->pagesOwned) managed += size_t(reporting->pagesOwned(gc)) * kPage;
                if (reporting->bytesInUse) managedUsed += reporting->bytesInUse(gc);
            }
            ++collectors;
            return true;
        },
        [&] {
            auto less = [](size_t a, size_t b) { return a > b ? a - b : 0; };
            heapLog("[mem] ------- gross stats -----\n");
            printMemoryLine("[mem] private", privateBytes, privateBytes);
            printMemoryLine("[mem]\t hxgc", heapBytes, privateBytes);
            printMemoryLine("[mem]\t\t unmanaged", unmanaged, privateBytes);
            printMemoryLine("[mem]\t\t managed", managed, privateBytes);
            printMemoryLine("[mem]\t\t free",
                            (size_t(pageTableLength_) + largePages_ - decommittedPages_ - allocatedPages_) *
                                kPage,
                            privateBytes);
            printMemoryLine("[mem]\t other", less(privateBytes, heapBytes), privateBytes);
            printMemoryLine("[mem] \tunmanaged overhead ", less(unmanaged, unmanagedUsed), unmanaged);
            printMemoryLine("[mem] \tmanaged overhead ", less(managed, managedUsed), managed);
            heapLog("[mem] number of collectors %u\n", collectors);
            heapLog("[mem] -------- gross stats end -----\n");
            if (config_.verbose) dumpRegions();
        });
}

} // namespace HXgc
