// Page runs, the page table and the free lists; construction and
// destruction of the heap. Growth and regions are in GCHeapGrowth.cpp,
// returning memory in GCHeapDecommit.cpp, limits and the out-of-memory
// protocol in GCHeapStatus.cpp, diagnostics in GCHeapDump.cpp.
#include "gc/GCHeap.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "gc/GCHeapInternal.h"
#include "gc/HeapAbortRequest.h"
#include "gc/Platform.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

std::atomic<GCHeap*> GCHeap::instance_{nullptr};

namespace {

alignas(GCHeap) unsigned char heapStorage[sizeof(GCHeap)];
size_t lastLeakedBytes = 0;

} // namespace

thread_local bool tHoldsHeapLock = false;

void GCHeap::lock() {
    lock_.acquire();
    tHoldsHeapLock = true;
}

void GCHeap::unlock() {
    tHoldsHeapLock = false;
    lock_.release();
}

// ---- Lifecycle

namespace {
// How many of the heap's first pages an empty program's start-up fills.
constexpr size_t kStartPages = 192;
} // namespace

GCHeap::GCHeap(const GCHeapConfig& config) : nativePageSize_(pageSize()), config_(config) {
    frameSlot_.create();
    frameSlot_.set(nullptr);
    for (PageRun& list : freeLists_) {
        list = PageRun{};
        list.prevFree = list.nextFree = &list;
        list.committed = list.dirty = true;
    }
    lock();
    bool grown = growHeap(config_.initialPages);
    raisePeak();
    if (!grown) abortOutOfMemory();
    // The first pages of the heap are the ones every start-up fills (the
    // builtin classes' objects): mapped in one call rather than a fault each
    // (and as one large page where growHeap could ask for it).
    if (HeapRegion* r = newestRegion_; r && config_.useVirtualMemory)
        platformPopulate(r->base, std::min(size_t(r->commitTop - r->base), size_t(kStartPages) * kPage));
    unlock();
    fixedHeap_.init(this);
}

void GCHeap::init(const GCHeapConfig& config) {
    if (instance()) return;
    initEnterLock();
    GCHeap* heap = new (heapStorage) GCHeap(config);
    instance_.store(heap, std::memory_order_release);
}

size_t GCHeap::destroy() {
    GCHeap* heap = instance();
    if (!heap) return 0;
    instanceEnterLock().acquire();
    heap->destroyInstance();
    instanceEnterLock().release();
    return lastLeakedBytes;
}

void GCHeap::destroyInstance() {
    collectors_.clear();
    oomCallbacks_.clear();

    size_t requested = 0, allocated = 0;
    fixedHeap_.usage(&requested, &allocated);
    lastLeakedBytes = allocated;
    fixedHeap_.destroy();

    lock();
    if (status_ != kMemAbort && pageTable_) {
        PageRun* tableRun = runOf(pageTable_);
        if (allocatedPages_ != recordPages_ + tableRun->pages && config_.verbose) {
            for (uint32_t i = 0; i < pageTableLength_; ++i) {
                PageRun* run = &pageTable_[i];
                if (run->pages != 0 && run->inUse() && run != tableRun)
                    heapLog("Block 0x%" PRIxPTR " not freed\n", reinterpret_cast<uintptr_t>(run->base));
            }
        }
    }
    // Region records live in pages of the regions themselves: copy the
    // ranges out before releasing anything.
    uint32_t regions = 0;
    for (HeapRegion* r = newestRegion_; r; r = r->previous) ++regions;
    struct Range {
        char* base;
        size_t length;
        bool reserved;
    };
    Range* ranges = static_cast<Range*>(systemMalloc(sizeof(Range) * std::max(regions, 1u), kSystemCanFail));
    if (ranges) {
        uint32_t i = 0;
        for (HeapRegion* r = newestRegion_; r; r = r->previous)
            ranges[i++] = {r->base, size_t(r->reserveTop - r->base),
                           config_.useVirtualMemory || r->firstEntry < 0};
        for (i = 0; i < regions; ++i) {
            if (ranges[i].reserved)
                platformRelease(ranges[i].base, ranges[i].length);
            else
                platformFreeBlock(ranges[i].base);
        }
        systemFree(ranges);
    }
    newestRegion_ = nullptr;
    unlock();

    instance_.store(nullptr, std::memory_order_release);
    lock_.reset();
    logLock_.reset();
    if (HeapEnterFrame* frame = frameSlot_.get()) frame->heap = nullptr;
    frameSlot_.destroy();
    this->~GCHeap();
}

namespace {
GCSpinLock enterLock;
bool enterLockSetUp = false;
} // namespace

void GCHeap::initEnterLock() {
    if (enterLockSetUp) return;
    enterLock.reset();
    enterLockSetUp = true;
}

void GCHeap::resetEnterLock() {
    enterLock.reset();
    enterLockSetUp = false;
}

GCSpinLock& GCHeap::instanceEnterLock() {
    return enterLock;
}

// ---- Totals and queries

uint32_t GCHeap::totalPagesLocked() const {
    return pageTableLength_ - decommittedPages_ + largePages_;
}

uint64_t GCHeap::totalWithExternal() const {
    return uint64_t(totalPagesLocked()) + externalBytes_ / kBlockSize;
}

void GCHeap::raisePeak() {
    size_t bytes = size_t(totalPagesLocked()) * kBlockSize;
    if (bytes > peakBytes_) peakBytes_ = bytes;
}

#define LOCKED_QUERY(type, name, expr)                                                                       \
    type GCHeap::name() {                                                                                    \
        HeapLockScope scope(this);                                                                           \
        return (expr);                                                                                       \
    }
LOCKED_QUERY(uint32_t, totalHeapPages, totalPagesLocked())
LOCKED_QUERY(uint32_t, allocatedPages, allocatedPages_)
LOCKED_QUERY(uint32_t, decommittedPages, decommittedPages_)
LOCKED_QUERY(uint32_t, largePages, largePages_)
LOCKED_QUERY(uint32_t, freePages, totalPagesLocked() - allocatedPages_)
LOCKED_QUERY(size_t, peakBytes, peakBytes_)
#undef LOCKED_QUERY

uint32_t GCHeap::regionCount() {
    HeapLockScope scope(this);
    uint32_t n = 0;
    for (HeapRegion* r = newestRegion_; r; r = r->previous) ++n;
    return n;
}

HeapRegion* GCHeap::regionOf(const void* address) {
    const char* a = static_cast<const char*>(address);
    for (HeapRegion* r = newestRegion_; r; r = r->previous)
        if (r->base <= a && a < r->reserveTop) return r;
    return nullptr;
}

PageRun* GCHeap::runOf(const void* address) {
    HeapRegion* region = regionOf(address);
    const char* a = static_cast<const char*>(address);
    if (!region || region->firstEntry < 0 || a >= region->commitTop) return nullptr;
    return &pageTable_[region->firstEntry + (a - region->base) / kBlockSize];
}

PageRun* GCHeap::runContaining(const void* address) {
    PageRun* run = runOf(address);
    if (!run) return nullptr;
    while (run->pages == 0 && run > pageTable_) --run;
    return run;
}

uint32_t GCHeap::pageCount(const void* address) {
    HeapLockScope scope(this);
    HeapRegion* region = regionOf(address);
    if (!region) return kNoLimit;
    if (region->firstEntry < 0) {
        if (static_cast<const char*>(address) >= region->commitTop) return kNoLimit;
        return uint32_t((region->commitTop - region->base) / kBlockSize);
    }
    PageRun* run = runContaining(address);
    return run ? run->pages : kNoLimit;
}

bool GCHeap::isHeapAddress(const void* address) {
    uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(kBlockSize - 1);
    return pageCount(reinterpret_cast<const void*>(page)) != kNoLimit;
}

// ---- Free lists

int GCHeap::freeListFor(uint32_t pages) {
    if (pages <= 16) return int(pages) - 1;
    if (pages < 128) return 15 + int(pages - 16) / 8;
    return kNumFreeLists - 1;
}

uint32_t GCHeap::alignmentGap(const char* base, uint32_t alignment) const {
    uintptr_t page = reinterpret_cast<uintptr_t>(base) / kBlockSize;
    return uint32_t((alignment - (page & (alignment - 1))) & (alignment - 1));
}

namespace {
void linkBefore(PageRun* run, PageRun* before) {
    run->nextFree = before;
    run->prevFree = before->prevFree;
    before->prevFree->nextFree = run;
    before->prevFree = run;
}
} // namespace

// Short runs go to the tail of their exact-length list; from 16 pages on the
// lists are kept sorted by length, newest first among equals.
void GCHeap::insertFree(PageRun* run) {
    PageRun* head = &freeLists_[freeListFor(run->pages)];
    PageRun* before = head;
    if (run->pages >= 16) {
        before = head->nextFree;
        while (before != head && before->pages < run->pages) before = before->nextFree;
    }
    linkBefore(run, before);
}

// Decommitted runs all go to the last list, in front of the first
// uncommitted run of equal or greater length.
void GCHeap::insertDecommitted(PageRun* run) {
    PageRun* head = &freeLists_[kNumFreeLists - 1];
    PageRun* before = head->nextFree;
    while (before != head && (before->committed || before->pages < run->pages)) before = before->nextFree;
    linkBefore(run, before);
}

void GCHeap::unlinkFree(PageRun* run) {
    run->prevFree->nextFree = run->nextFree;
    run->nextFree->prevFree = run->prevFree;
    run->prevFree = run->nextFree = nullptr;
}

void GCHeap::translateLinks(PageRun* table, uint32_t length, PageRun* from, uint32_t count, ptrdiff_t delta) {
    uintptr_t lo = reinterpret_cast<uintptr_t>(from);
    uintptr_t hi = lo + uintptr_t(count) * sizeof(PageRun);
    auto fix = [&](PageRun*& link) {
        uintptr_t value = reinterpret_cast<uintptr_t>(link);
        if (value >= lo && value < hi) link = reinterpret_cast<PageRun*>(value + delta);
    };
    for (PageRun& list : freeLists_) {
        fix(list.prevFree);
        fix(list.nextFree);
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (!table[i].prevFree) continue;
        fix(table[i].prevFree);
        fix(table[i].nextFree);
    }
}

// ---- Runs

void GCHeap::splitRun(PageRun* run, uint32_t n) {
    PageRun* second = run + n;
    second->base = run->base + size_t(n) * kBlockSize;
    second->pages = run->pages - n;
    second->previousPages = n;
    second->prevFree = second->nextFree = nullptr;
    second->committed = run->committed;
    second->dirty = run->dirty;
    run->pages = n;
    entryAfter(second)->previousPages = second->pages;
}

// Frees a run, merging committed runs with free committed neighbours. The
// merged run is dirty when any part of it was.
void GCHeap::releaseRun(PageRun* run, bool dirty) {
    dirty = dirty || run->dirty;
    if (run->committed && run->previousPages != 0) {
        PageRun* prev = entryBefore(run);
        if (isFreeRun(prev) && prev->committed) {
            unlinkFree(prev);
            dirty = dirty || prev->dirty;
            prev->pages += run->pages;
            *run = PageRun{};
            run = prev;
        }
    }
    if (run->committed) {
        PageRun* next = entryAfter(run);
        if (isFreeRun(next) && next->committed) {
            unlinkFree(next);
            dirty = dirty || next->dirty;
            run->pages += next->pages;
            *next = PageRun{};
        }
    }
    entryAfter(run)->previousPages = run->pages;
    run->dirty = dirty;
    insertFree(run);
}

void GCHeap::commitRun(PageRun* run) {
    if (!platformCommit(run->base, size_t(run->pages) * kBlockSize)) abortOutOfMemory();
    if (config_.verbose) heapLog("recommitted %d pages\n", int(run->pages));
    decommittedPages_ -= run->pages;
    run->committed = true;
    run->dirty = false;
}

void GCHeap::recommitRun(PageRun* run) {
    commitRun(run);
    if (config_.verbose) dumpRegions();
}

void* GCHeap::carveRun(PageRun* run, uint32_t count, bool& zero, uint32_t alignment) {
    uint32_t gap = alignmentGap(run->base, alignment);
    if (gap != 0) {
        splitRun(run, gap);
        PageRun* second = run + gap;
        releaseRun(run, false);
        run = second;
    }
    if (run->pages > count) {
        splitRun(run, count);
        releaseRun(run + count, false);
    }
    if (!run->dirty) zero = false;
    return run->base;
}

uint64_t GCHeap::roomUnderHardLimit() const {
    const uint64_t total = totalWithExternal();
    const uint64_t hard = config_.hardLimitPages;
    return total < hard ? hard - total : 0;
}

uint64_t GCHeap::uncommittedPagesIn(PageRun* start, uint64_t pages) {
    uint64_t covered = 0, uncommitted = 0;
    for (PageRun* run = start; covered < pages && run->pages != 0; run = entryAfter(run)) {
        uint64_t take = std::min<uint64_t>(run->pages, pages - covered);
        if (!run->committed) uncommitted += take;
        covered += take;
    }
    return uncommitted;
}

PageRun* GCHeap::assembleCommittedRun(PageRun* start, uint32_t count, uint32_t alignment) {
    unlinkFree(start);
    uint32_t need = count + alignmentGap(start->base, alignment);
    // Up to 32 pages are committed in one go, but never more than the hard
    // limit leaves room for: committing raises the total at once.
    uint32_t keep = std::max<uint32_t>(need, uint32_t(std::min<uint64_t>(32, roomUnderHardLimit())));
    if (start->pages >= need) {
        if (start->pages > keep && start->pages != need) {
            splitRun(start, need);
            releaseRun(start + need, false);
        }
        // A whole uncommitted run is simply taken back.
        if (!start->committed) recommitRun(start);
        return start;
    }
    const bool commitOver = config_.commitOverCommitted;
    bool wasDirty = start->dirty;
    uint32_t uncommitted = 0;
    if (!start->committed) {
        if (commitOver)
            uncommitted += start->pages;
        else
            commitRun(start);
    }
    while (start->pages < need) {
        PageRun* next = entryAfter(start);
        unlinkFree(next);
        if (next->committed) {
            wasDirty = wasDirty || next->dirty;
        } else {
            uint32_t total = start->pages + next->pages;
            if (total > need && total > keep) {
                uint32_t take = need - start->pages;
                splitRun(next, take);
                releaseRun(next + take, false);
            }
            if (commitOver)
                uncommitted += next->pages;
            else
                commitRun(next);
        }
        start->pages += next->pages;
        *next = PageRun{};
    }
    entryAfter(start)->previousPages = start->pages;
    if (commitOver) {
        if (!platformCommit(start->base, size_t(start->pages) * kBlockSize)) abortOutOfMemory();
        if (config_.verbose) heapLog("recommitted %d pages\n", int(start->pages));
        decommittedPages_ -= uncommitted;
    }
    start->committed = true;
    start->dirty = wasDirty;
    return start;
}

void* GCHeap::findFreeRun(uint32_t count, bool& zero, uint32_t alignment) {
    PageRun* candidate = nullptr;
    uint64_t room = ~uint64_t(0); // under the hard limit; read at the first uncommitted run
    auto need = [&](PageRun* run) { return uint64_t(count) + alignmentGap(run->base, alignment); };
    for (int l = freeListFor(count); l < kNumFreeLists; ++l) {
        PageRun* head = &freeLists_[l];
        for (PageRun* r = head->nextFree; r != head; r = r->nextFree) {
            if (r->committed) {
                if (r->pages >= need(r)) {
                    unlinkFree(r);
                    return carveRun(r, count, zero, alignment);
                }
            } else if (!candidate && config_.useVirtualMemory) {
                // An uncommitted run, extended over free neighbours, may
                // make a run long enough once committed.
                PageRun* start = r;
                uint64_t total = r->pages;
                while (total < need(start) && start->previousPages != 0) {
                    PageRun* prev = entryBefore(start);
                    if (!isFreeRun(prev)) break;
                    start = prev;
                    total += prev->pages;
                }
                for (PageRun* next = entryAfter(r); total < need(start) && isFreeRun(next);
                     next = entryAfter(next))
                    total += next->pages;
                // Committing what the run lacks must stay within the hard limit.
                if (room == ~uint64_t(0)) room = roomUnderHardLimit();
                if (total >= need(start) && uncommittedPagesIn(start, need(start)) <= room) candidate = start;
            }
        }
    }
    if (!candidate) return nullptr;
    return carveRun(assembleCommittedRun(candidate, count, alignment), count, zero, alignment);
}

void* GCHeap::allocRun(uint32_t count, bool mayGrow, bool& zero, uint32_t alignment) {
    if (void* p = findFreeRun(count, zero, alignment)) return p;
    if (!mayGrow) return nullptr;
    const uint64_t hard = config_.hardLimitPages;
    const uint64_t soft = config_.softLimitPages;
    uint64_t after = totalWithExternal() + count;
    if (after > hard || (soft != 0 && after > soft)) releaseMemory(count);
    after = totalWithExternal() + count;
    if (after > hard) return nullptr;
    if (count >= kLargeRegionPages && config_.useVirtualMemory) {
        void* p = allocLargeRegion(count, alignment);
        if (p) zero = false; // fresh pages read as zero
        return p;
    }
    // Room for the alignment gap too, so that an aligned request fits in
    // what the growth adds.
    uint64_t ask = uint64_t(count) + (alignment - 1);
    if (ask > 0xFFFF0000u) return nullptr;
    growHeap(uint32_t(ask));
    raisePeak();
    return findFreeRun(count, zero, alignment);
}

void* GCHeap::allocPages(uint32_t count, uint32_t flags, uint32_t alignment) {
    if (alignment == 0) alignment = 1;
    if ((alignment & (alignment - 1)) != 0) abortInconsistentHeap("page alignment is not a power of two");
    if (count == 0) count = 1;
    if (count > 0xFFFF0000u) {
        if (flags & kCanFail) return nullptr;
        noteAbortRequest(uint64_t(count) * kBlockSize);
        abortObjectTooLarge();
    }
    HeapLockScope scope(this);
    const bool savedEvents = statusEventsEnabled_;
    if (flags & kNoOOMHandling) statusEventsEnabled_ = false;
    bool zero = (flags & kZero) != 0;
    void* p = allocRun(count, (flags & kExpand) != 0, zero, alignment);
    if (!p) {
        releaseMemory(count);
        zero = (flags & kZero) != 0;
        p = allocRun(count, (flags & kExpand) != 0, zero, alignment);
    }
    if (!p) {
        statusEventsEnabled_ = savedEvents;
        if (flags & kCanFail) return nullptr;
        noteAbortRequest(uint64_t(count) * kBlockSize);
        abortOutOfMemory();
    }
    allocatedPages_ += count;
    if (statusEventsEnabled_) checkLimits();
    statusEventsEnabled_ = savedEvents;
    scope.release();

    if (zero) std::memset(p, 0, size_t(count) * kBlockSize);

    if (flags & kCanFail) {
        // A can-fail request never leaves the heap above a limit.
        lock();
        const uint64_t total = totalWithExternal();
        const uint64_t soft = config_.softLimitPages;
        bool refuse = status_ == kMemSoftLimit || (soft != 0 && total > soft) ||
                      total > uint64_t(config_.hardLimitPages);
        bool events = statusEventsEnabled_;
        unlock();
        if (refuse) {
            freePages(p, (flags & kProfile) != 0, events);
            return nullptr;
        }
    }
    return p;
}

void GCHeap::freePages(void* address, bool profile, bool statusEvents) {
    (void)profile;
    HeapLockScope scope(this);
    const bool savedEvents = statusEventsEnabled_;
    if (!statusEvents) statusEventsEnabled_ = false;
    char* a = static_cast<char*>(address);
    HeapRegion* region = regionOf(a);
    if (region && region->firstEntry >= 0) {
        PageRun* run = runOf(a);
        if (!run || run->base != a || !run->inUse())
            abortInconsistentHeap("freeing pages that are not an allocated run");
        allocatedPages_ -= run->pages;
        releaseRun(run, true);
    } else if (region && region->base == a) {
        uint32_t pages = uint32_t((region->commitTop - a) / kBlockSize);
        allocatedPages_ -= pages;
        largePages_ -= pages;
        platformRelease(region->base, size_t(region->reserveTop - region->base));
        removeRegion(region, false);
    } else {
        abortInconsistentHeap("freeing pages that are not an allocated run");
    }
    statusEventsEnabled_ = savedEvents;
}

// ---- Code memory

void* GCHeap::allocCodePages(size_t bytes) {
    if (bytes == 0 || bytes % nativePageSize_ != 0) std::abort();
    uint32_t pages = uint32_t(bytes / kBlockSize);
    accountCodePages(pages, true);
    return allocPages(pages, kExpand | kZero | kProfile, std::max(1u, nativePageSize_ / kBlockSize));
}

void GCHeap::freeCodePages(void* address, size_t bytes) {
    if (reinterpret_cast<uintptr_t>(address) % nativePageSize_ != 0 || bytes % nativePageSize_ != 0 ||
        bytes != size_t(pageCount(address)) * kBlockSize)
        std::abort();
    freePages(address);
    HeapLockScope scope(this);
    heapCodePages_ -= uint32_t(bytes / kBlockSize);
}

void GCHeap::protectCodePages(void* address, size_t bytes, bool executable) {
    if (reinterpret_cast<uintptr_t>(address) % nativePageSize_ != 0 || bytes % nativePageSize_ != 0)
        std::abort();
    int prot = executable ? (hostkernel::kProtRead | hostkernel::kProtExecute)
                          : (hostkernel::kProtRead | hostkernel::kProtWrite);
    hostkernel::vmProtect(address, bytes, prot);
}

void GCHeap::accountCodePages(uint32_t pages, bool ofHeap) {
    HeapLockScope scope(this);
    if (ofHeap)
        heapCodePages_ += pages;
    else
        externalCodePages_ += pages;
    checkLimits();
}

// ---- Sampler hooks

namespace {
std::atomic<IMemorySampler* (*)(GC*)> samplerLookup{nullptr};
}

void GCHeap::setSamplerLookup(IMemorySampler* (*lookup)(GC* gc)) {
    samplerLookup.store(lookup);
}

static IMemorySampler* currentSampler() {
    IMemorySampler* (*lookup)(GC*) = samplerLookup.load();
    HeapEnterFrame* frame = GCHeap::currentFrame();
    if (!lookup || !frame || !frame->gc) return nullptr;
    return lookup(frame->gc);
}

void GCHeap::reportAlloc(const void* item, size_t requestedSize, size_t actualSize) {
    (void)requestedSize;
    if (!hooksEnabled()) return;
    if (IMemorySampler* sampler = currentSampler()) sampler->recordAllocation(item, actualSize);
}

void GCHeap::reportFree(const void* item, size_t size) {
    if (!hooksEnabled()) return;
    if (IMemorySampler* sampler = currentSampler()) sampler->recordDeallocation(item, size);
}

void GCHeap::reportFreeWithFill(const void* item, size_t size, int fill) {
    (void)fill;
    reportFree(item, size);
}

} // namespace HXgc
