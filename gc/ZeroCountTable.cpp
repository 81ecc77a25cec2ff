#include "gc/ZeroCountTable.h"

#include <cstring>
#include <utility>

#include "gc/GCCallback.h"
#include "gc/GCInternal.h"
#include "gc/Platform.h"
#include "gc/TelemetrySpan.h"

namespace HXgc {

namespace {
// Zero-filled collector pages that abort when the heap has none.
constexpr uint32_t kTablePageFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile;
// Working memory that may be refused, without out-of-memory handling.
constexpr uint32_t kSparePageFlags = kTablePageFlags | GCHeap::kCanFail | GCHeap::kNoOOMHandling;

ZeroCountTable::Page& link(ZeroCountTable::Page page) {
    return *reinterpret_cast<ZeroCountTable::Page*>(page);
}
} // namespace

void ZeroCountTable::clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void ZeroCountTable::init(GC* owner) {
    gc = owner;
    enterMask = RCObject::kKeepOnEnter;
    pageTableBegin = static_cast<Page*>(gc->heap->allocPages(kPageTablePages, kTablePageFlags));
    auto first = static_cast<Page>(gc->heap->allocPages(kHeapPagesPerPage, kTablePageFlags));
    pageTableBegin[0] = first;
    pageTableEnd = pageTableBegin + 1;
    pageStart = cursor = first;
    limit = first + kEntriesPerPage;
    count = 0;
    growthAllowance = 0;
    if (!gc->deferredRCOn) limit = pageStart;
}

void ZeroCountTable::destroy() {
    if (!pageTableBegin) return;
    while (pageTableEnd != pageTableBegin) pushFreePage(*--pageTableEnd);
    if (pinnedTableBegin) {
        while (pinnedTableEnd != pinnedTableBegin) pushFreePage(*--pinnedTableEnd);
        gc->heap->freePages(pinnedTableBegin, true);
    }
    releaseFreePages();
    gc->heap->freePages(pageTableBegin, true);
    pageTableBegin = pageTableEnd = pinnedTableBegin = pinnedTableEnd = nullptr;
    pageStart = cursor = limit = nullptr;
    count = 0;
}

// ---- Pages

ZeroCountTable::Page ZeroCountTable::takePage() {
    if (Page page = freePages) {
        freePages = link(page);
        return page;
    }
    return static_cast<Page>(gc->heap->allocPages(kHeapPagesPerPage, kSparePageFlags));
}

void ZeroCountTable::pushFreePage(Page page) {
    link(page) = freePages;
    freePages = page;
}

void ZeroCountTable::releaseFreePages() {
    while (Page page = freePages) {
        freePages = link(page);
        gc->heap->freePages(page, true);
    }
}

uint32_t ZeroCountTable::sparePages() const {
    uint32_t n = 0;
    for (Page page = freePages; page; page = link(page)) ++n;
    return n;
}

// ---- Adding

void ZeroCountTable::addSlow(RCObject* object) {
    for (;;) {
        if (!gc->deferredRCOn) return;
        // The sweep is about to free an unmarked object.
        if (gc->collecting && !(GCBlockHeader::of(object)->markByte(object) & kMark)) return;
        if (sweepMode && sweepCursor < sweepLimit) {
            store(object, sweepCursor, sweepCount, enterMask);
            return;
        }
        uint32_t& active = sweepMode ? sweepCount : count;
        if (!reaping && (growthAllowance == 0 || active + kEntriesPerPage > kMaxEntries)) {
            reap(true);
            growthAllowance = int32_t(gc->policy.zctGrowthAllowance(pages()));
            if (sweepMode) {
                if (sweepCursor < sweepLimit) continue;
            } else if (cursor < limit) {
                store(object, cursor, count, enterMask);
                return;
            }
        }
        if (active + kEntriesPerPage > kMaxEntries) return;
        Page page = takePage();
        if (!page) return;
        *pageTableEnd++ = page;
        if (growthAllowance > 0) --growthAllowance;
        if (sweepMode) {
            sweepPageStart = sweepCursor = page;
            sweepLimit = page + kEntriesPerPage;
        } else {
            pageStart = cursor = page;
            limit = page + kEntriesPerPage;
        }
        if (cursor < limit) {
            store(object, cursor, count, enterMask);
            return;
        }
    }
}

// While a reap runs an index may name a slot of the table being reaped or
// of the pinned pages, which keep their own numbering until the reap ends:
// the entry that holds the object is the one to clear.
void ZeroCountTable::removeWhileReaping(RCObject* object) {
    uint32_t index = object->tableIndex();
    uint32_t page = index >> kPageShift, slot = index & (kEntriesPerPage - 1);
    if (index < count && pageTableBegin[page][slot] == object) {
        pageTableBegin[page][slot] = nullptr;
        return;
    }
    if (index < pinnedCount && pinnedTableBegin[page][slot] == object) pinnedTableBegin[page][slot] = nullptr;
}

// ---- Sweep mode

void ZeroCountTable::beginSweep() {
    sweepMode = 1;
    sweepPageStart = pageStart;
    sweepCursor = cursor;
    sweepLimit = limit;
    sweepCount = count;
    cursor = limit;
}

void ZeroCountTable::endSweep() {
    pageStart = sweepPageStart;
    cursor = sweepCursor;
    limit = sweepLimit;
    count = sweepCount;
    sweepMode = 0;
}

void ZeroCountTable::resetAfterAbort() {
    if (sweepMode) endSweep();
    if (reaping && pinnedTableBegin) {
        // The abandoned reap's pinned entries carry indexes of its pinned
        // pages: enter them again at the top of the table, which is left as
        // the reap left it, so that every index names its own entry.
        Page* pinnedEnd = pinnedTableEnd;
        pinnedTableEnd = pinnedTableBegin;
        uint32_t pinned = pinnedCount;
        pinnedCount = 0;
        for (uint32_t i = 0; i < pinned; ++i) {
            RCObject* object = pinnedTableBegin[i >> kPageShift][i & (kEntriesPerPage - 1)];
            if (!object) continue;
            object->composite &= RCObject::kKeepOnLeave;
            add(object);
        }
        for (Page* page = pinnedTableBegin; page != pinnedEnd; ++page) pushFreePage(*page);
    }
    reaping = 0;
    enterMask = RCObject::kKeepOnEnter;
}

} // namespace HXgc

// ---- Reaping

namespace HXgc {

// The conservative scans of the pin pass. They read whole stack frames,
// including words the compiler never wrote, so they are not instrumented.
struct ZeroCountTableScan {
    __attribute__((no_sanitize_address)) static void pinRange(ZeroCountTable* table, const void* start,
                                                              const void* end) {
        GC* gc = table->gc;
        const uintptr_t lowest = gc->pageMap.lowest, highest = gc->pageMap.highest;
        auto* word =
            reinterpret_cast<const uintptr_t*>((reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7));
        auto* stop = reinterpret_cast<const uintptr_t*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t(7));
        for (; word < stop; ++word) {
            // Tagged values (a kind in the low three bits) count too.
            uintptr_t value = *word & ~uintptr_t(7);
            if (value < lowest || value >= highest) continue;
            void* object = gc->findObjectStart(reinterpret_cast<void*>(value));
            if (!object || !GCBlockHeader::of(object)->counted) continue;
            uint32_t& composite = RCObject::compositeOf(object);
            if (composite != 0) composite |= RCObject::kPinned;
        }
    }

    __attribute__((no_sanitize_address)) static void pinStackObjects(void* stackPosition, void* argument) {
        pinRange(static_cast<ZeroCountTable*>(argument), stackPosition, platformStackBase());
    }
};

void ZeroCountTable::pin(bool scanStack) {
    if (scanStack) spillRegistersAndCall(&ZeroCountTableScan::pinStackObjects, this);
    for (GC::RCRootSegment* segment = gc->rcSegments; segment; segment = segment->nextSegment) {
        const char* start = static_cast<const char*>(segment->memory);
        ZeroCountTableScan::pinRange(this, start, start + (segment->memorySize & ~3u));
    }
}

// A pinned entry moves to the pinned pages, unpinned, with the index it will
// have when those pages become the table. Without a page it leaves the table.
bool ZeroCountTable::keepPinned(RCObject* object, uint32_t word) {
    if (pinnedCursor == pinnedLimit) {
        Page page = nullptr;
        if (!pinnedTableBegin) {
            pinnedTableBegin = static_cast<Page*>(gc->heap->allocPages(kPageTablePages, kSparePageFlags));
            pinnedTableEnd = pinnedTableBegin;
        }
        if (pinnedTableBegin && pinnedTableEnd != pinnedTableBegin + kMaxPages) page = takePage();
        if (!page) {
            object->composite = word & RCObject::kKeepOnLeave;
            return false;
        }
        *pinnedTableEnd++ = page;
        pinnedCursor = page;
        pinnedLimit = page + kEntriesPerPage;
    }
    store(object, pinnedCursor, pinnedCount, RCObject::kKeepOnEnter);
    return true;
}

// Destroys one reaped entry and gives its memory straight back to its size
// class's free list (the allocator's fast path inline); answers the bytes
// freed.
__attribute__((flatten)) static uint32_t destroyAndFree(GC* gc, RCObject* object) {
    object->~RCObject();
    const uint32_t size = GCBlockHeader::of(object)->size;
    gc->free(object);
    return size;
}

void ZeroCountTable::reap(bool scanStack) {
    if (gc->collecting || reaping || count == 0) return;
    reaping = 1;
    enterMask = RCObject::kKeepOnLeave;
    TelemetrySpan span(gc->telemetry, ".gc.Reap");
    CollectionPolicy& policy = gc->policy;
    policy.signal(CollectionPolicy::kReapStart);
    const uint64_t startTicks = policy.now();
    const uint32_t pagesBefore = policy.blocksOwned();

    pin(scanStack);
    for (GCCallback* cb = gc->callbacks; cb;) {
        GCCallback* next = cb->nextCallback();
        cb->prereap();
        cb = next;
    }
    bool objectHooks = false;
    for (GCCallback* cb = gc->callbacks; cb && !objectHooks; cb = cb->nextCallback())
        objectHooks = cb->wantsObjectReaps();

    pinnedCursor = pinnedLimit = nullptr;
    pinnedCount = 0;
    pinnedTableEnd = pinnedTableBegin;
    ReapResult result;
    // Samplers are attached and detached between reaps, never by a
    // destructor.
    GCSampler* const sampler = gc->sampler;
    // Last in, first out: objects whose count drops to zero while the
    // destructors run are added at the cursor and taken in this reap.
    while (count != 0) {
        if (sampler && sampler->samplePending) sampler->takeDueSamples();
        if (cursor == pageStart) {
            pushFreePage(*--pageTableEnd);
            *pageTableEnd = nullptr;
            pageStart = pageTableEnd[-1];
            cursor = limit = pageStart + kEntriesPerPage;
        }
        RCObject* object = *--cursor;
        --count;
        if (!object) continue;
        uint32_t word = object->composite;
        if (word & RCObject::kPinned) {
            if (keepPinned(object, word)) ++result.pinned;
            continue;
        }
        result.reaped += 1;
        object->composite = word & RCObject::kKeepOnLeave;
        if (objectHooks)
            for (GCCallback* cb = gc->callbacks; cb;) {
                GCCallback* next = cb->nextCallback();
                cb->prereap(object);
                cb = next;
            }
        result.reapedBytes += destroyAndFree(gc, object);
    }

    if (pinnedTableEnd != pinnedTableBegin) {
        while (pageTableEnd != pageTableBegin) {
            pushFreePage(*--pageTableEnd);
            *pageTableEnd = nullptr;
        }
        std::swap(pageTableBegin, pinnedTableBegin);
        pageTableEnd = pinnedTableEnd;
        pinnedTableEnd = pinnedTableBegin;
        pageStart = pageTableEnd[-1];
        cursor = pinnedCursor;
        limit = pinnedLimit;
        count = pinnedCount;
    }
    pinnedCursor = pinnedLimit = nullptr;
    pinnedCount = 0;

    for (GCCallback* cb = gc->callbacks; cb;) {
        GCCallback* next = cb->nextCallback();
        cb->postreap();
        cb = next;
    }
    lastReap_ = result;
    ++reapCount_;
    if (result.reaped > 0 && gc->heap->config().memoryStats) writeReapLine(startTicks, pagesBefore);
    reaping = 0;
    enterMask = RCObject::kKeepOnEnter;
    policy.signal(CollectionPolicy::kReapEnd);
}

void ZeroCountTable::writeReapLine(uint64_t startTicks, uint32_t pagesBefore) {
    uint64_t now = gc->policy.now();
    uint32_t pagesNow = gc->policy.blocksOwned();
    uint32_t pagesFreed = pagesBefore > pagesNow ? pagesBefore - pagesNow : 0;
    double frequency = double(gc->policy.ticksPerSecond());
    gc->log("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
            lastReap_.reaped, uint32_t(lastReap_.reapedBytes >> 10), pagesFreed, (pagesFreed * 4096u) / 1024u,
            double(now - startTicks) * 1000.0 / frequency,
            double(now - gc->createdTicks) * 1000.0 / frequency / 1000.0);
}

} // namespace HXgc
