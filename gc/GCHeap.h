// The one process-wide source of 4 KB pages. Every collector, its
// allocators, the mark stacks, the zero-count table, the page map and the
// fixed-size allocator take pages from here. The heap reserves address space
// in regions, commits pages on demand, keeps free pages in 30 size-ordered
// free lists of page runs, watches its total against a hard and a soft
// limit, and runs the out-of-memory protocol (callbacks, release passes, the
// abort to the thread's HeapEnterFrame).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/FixedHeap.h"
#include "gc/GCHeapConfig.h"
#include "gc/GCSpinLock.h"
#include "gc/GCThreadLocal.h"
#include "gc/HeapEnterFrame.h"
#include "gc/IMemorySampler.h"
#include "gc/OOMCallback.h"
#include "gc/SafeList.h"

namespace HXgc {

class GC;

// One page-table entry; the head entry of a run describes the whole run.
struct PageRun {
    char* base;             // first page; 0 in interior entries and sentinels
    uint32_t pages;         // length; 0 in interior entries and sentinels
    uint32_t previousPages; // length of the run ending right before; 0 at a stretch start
    PageRun* prevFree;      // free-list links; both null while in use
    PageRun* nextFree;
    bool committed;
    bool dirty; // the pages may hold non-zero bytes

    bool inUse() const { return prevFree == nullptr; }
};

// One reserved address range.
struct HeapRegion {
    HeapRegion* previous; // next older region (or next spare record)
    char* base;
    char* reserveTop;
    char* commitTop;
    int32_t firstEntry; // page-table index of base; -1 for a large region
};

// What the heap's memory report needs of a collector; installed by the
// collector's module.
struct CollectorReporting {
    void (*dumpMemoryInfo)(GC* gc);
    uint32_t (*pagesOwned)(GC* gc);
    size_t (*bytesInUse)(GC* gc);
};

class GCHeap {
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    static constexpr int kNumFreeLists = 30;
    // Requests of this many pages or more get a region of their own.
    static constexpr uint32_t kLargeRegionPages = 256;

    // Flags of allocPages.
    enum : uint32_t {
        kExpand = 1,           // the heap may grow
        kZero = 2,             // zero the pages (skipped for clean runs)
        kProfile = 4,          // passed on to the free that undoes a refused can-fail request
        kCanFail = 8,          // return null instead of aborting
        kNoOOMHandling = 0x10, // no limit checks or callbacks during this call
    };

    // ---- Lifecycle

    // Constructs the heap in static storage (grown to initialPages; an
    // abort when that fails) and publishes it. Does nothing when a heap
    // exists.
    static void init(const GCHeapConfig& config);
    // Destroys the heap under the instance-enter lock; returns the bytes the
    // fixed-size allocator still had allocated (the leak count).
    static size_t destroy();
    static GCHeap* instance() { return instance_.load(std::memory_order_acquire); }

    // The process-wide lock that orders frame creation, frame leaving and
    // heap destruction. initEnterLock sets it up once; resetEnterLock clears
    // it again (after destroy).
    static void initEnterLock();
    static void resetEnterLock();
    static GCSpinLock& instanceEnterLock();

    // ---- Pages

    // count pages aligned to `alignment` pages (a power of two). Null only
    // with kCanFail; otherwise a request that cannot be met aborts.
    void* allocPages(uint32_t count, uint32_t flags = kExpand, uint32_t alignment = 1);
    // Returns a run obtained from allocPages (address = its first page).
    void freePages(void* address, bool profile = false, bool statusEvents = true);
    // Length in pages of the run or large region containing address, or
    // kNoLimit (all ones) when the address is not in the heap.
    uint32_t pageCount(const void* address);
    bool isHeapAddress(const void* address);

    // Code memory (bytes must be multiples of the system page size).
    void* allocCodePages(size_t bytes);
    void freeCodePages(void* address, size_t bytes);
    void protectCodePages(void* address, size_t bytes, bool executable);
    void accountCodePages(uint32_t pages, bool ofHeap);

    // Gives free pages back to the system by the decommit policy; callers
    // must not hold the heap lock.
    void decommitFreePages();
    // More than a quarter of the heap is free.
    bool decommitWanted();
    // Below the soft limit (false when none) with more than a quarter free.
    bool decommitWantedUnderSoftLimit();

    // ---- Limits, status and out of memory

    int32_t status() const { return status_.load(std::memory_order_relaxed); }
    void registerOOMCallback(OOMCallback* callback);
    void unregisterOOMCallback(OOMCallback* callback);
    void addCollector(GC* gc);
    void removeCollector(GC* gc);
    // Release pass for bytes / 4096 pages (all ones: ask every callback).
    void requestRelease(size_t bytes);
    // A system allocation of size bytes failed (attempt 0, 1, ...): the
    // first time a release pass runs, the second time the abort.
    void systemAllocFailed(size_t size, uint32_t attempt);
    void addExternalBytes(size_t bytes);
    void removeExternalBytes(size_t bytes);

    [[noreturn]] static void abortOutOfMemory();
    [[noreturn]] static void abortInconsistentHeap(const char* text);
    [[noreturn]] static void abortObjectTooLarge();

    // 1 when a host may not enter.
    static int isEntryBlocked();
    // The calling thread's current frame (null when none or no heap).
    static HeapEnterFrame* currentFrame();
    void leaveFrame();
    void suspendFrame(SuspendedHeapFrame* scope);
    void resumeFrame(SuspendedHeapFrame* scope);
    void pushFrame(HeapEnterFrame* frame);

    // While held, an aborted heap is not destroyed when the last frame leaves.
    void addDestroyHold() { destroyHolds_.fetch_add(1, std::memory_order_relaxed); }
    void removeDestroyHold() { destroyHolds_.fetch_sub(1, std::memory_order_relaxed); }

    // ---- Sampler hooks

    void setHooksEnabled(bool on) { hooksEnabled_.store(on, std::memory_order_relaxed); }
    bool hooksEnabled() const { return hooksEnabled_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& hooksFlag() const { return hooksEnabled_; }
    // Finds the sampler attached to a collector (installed by the collector).
    static void setSamplerLookup(IMemorySampler* (*lookup)(GC* gc));
    void reportAlloc(const void* item, size_t requestedSize, size_t actualSize);
    void reportFree(const void* item, size_t size);
    void reportFreeWithFill(const void* item, size_t size, int fill);

    // ---- Diagnostics

    static void setCollectorReporting(const CollectorReporting* reporting);
    // The region map; caller holds the heap lock.
    void dumpRegions();
    // The "[mem]" statistics; takes the heap lock.
    void dumpMemoryInfo();
    static void printMemoryLine(const char* label, size_t bytes, size_t referenceBytes);
    static void printFill(char character, uint32_t count);

    // ---- Queries (each takes the heap lock)

    // pageTableLength − decommittedPages + largePages.
    uint32_t totalHeapPages();
    uint32_t allocatedPages();
    uint32_t decommittedPages();
    uint32_t largePages();
    uint32_t freePages(); // totalHeapPages − allocatedPages
    size_t peakBytes();
    uint32_t regionCount();

    GCHeapConfig& config() { return config_; }
    FixedHeap& fixedHeap() { return fixedHeap_; }
    GCSpinLock& logLock() { return logLock_; }
    uint32_t nativePageSize() const { return nativePageSize_; }

    // The heap lock: taken by every public operation. Exposed for the
    // collectors' page map, which must look up runs under it.
    void lock();
    void unlock();

    // Under the heap lock.
    HeapRegion* regionOf(const void* address);
    PageRun* runOf(const void* address);
    PageRun* runContaining(const void* address);

private:
    friend struct GCHeapInspector; // tests

    explicit GCHeap(const GCHeapConfig& config);
    ~GCHeap() = default;

    // Totals, lock held.
    uint32_t totalPagesLocked() const;
    uint64_t totalWithExternal() const;

    // Page runs (Parts: allocation, freeing and merging).
    void* allocRun(uint32_t count, bool mayGrow, bool& zero, uint32_t alignment);
    void* findFreeRun(uint32_t count, bool& zero, uint32_t alignment);
    PageRun* assembleCommittedRun(PageRun* start, uint32_t count, uint32_t alignment);
    // Pages the total may still grow by before it passes the hard limit.
    uint64_t roomUnderHardLimit() const;
    // Uncommitted pages among the first `pages` pages of the free runs from start.
    uint64_t uncommittedPagesIn(PageRun* start, uint64_t pages);
    void* carveRun(PageRun* run, uint32_t count, bool& zero, uint32_t alignment);
    void splitRun(PageRun* run, uint32_t n);
    void releaseRun(PageRun* run, bool dirty);
    void insertFree(PageRun* run);
    void insertDecommitted(PageRun* run);
    void unlinkFree(PageRun* run);
    void commitRun(PageRun* run);
    void recommitRun(PageRun* run);
    uint32_t alignmentGap(const char* base, uint32_t alignment) const;
    bool isFreeRun(const PageRun* run) const { return run->prevFree != nullptr && run->pages != 0; }
    PageRun* entryAfter(PageRun* run) { return run + run->pages; }
    PageRun* entryBefore(PageRun* run) { return run - run->previousPages; }
    static int freeListFor(uint32_t pages);
    // Moves every free-list link that points into [from, from + count) of
    // the old table by `delta` entries (links live in the sentinels and in
    // the free entries of `table`, which has `length` entries).
    void translateLinks(PageRun* table, uint32_t length, PageRun* from, uint32_t count, ptrdiff_t delta);

    // Growth and regions.
    bool growHeap(uint32_t askPages);
    void* allocLargeRegion(uint32_t count, uint32_t alignment);
    HeapRegion* newRegion(char* base, char* reserveTop, char* commitTop, int32_t firstEntry);
    bool ensureRegionRecord(bool mayGrow);
    bool takeRecordPage();
    void recycleRegionRecord(HeapRegion* region);
    void raisePeak();

    // Returning memory.
    void removeRegionRun(PageRun* run, bool release);
    void removeRunPages(PageRun* run);
    void removeRegion(HeapRegion* region, bool release);
    void releaseRegionMemory(HeapRegion* region);

    // A callback that a pass is calling with the lock released. Passes keep
    // a list of these so that unregistering can wait for them.
    struct CallbackCall {
        OOMCallback* callback;
        const void* thread;
        CallbackCall* next;
        bool awaited; // an unregistering thread waits for this call
    };
    // Calls callback->memoryStatusChange (from, to) with the lock released
    // (lock held on entry and on return).
    void notifyCallback(OOMCallback* callback, int32_t from, int32_t to);
    // Marks the calls it finds as awaited.
    bool calledOnAnotherThread(const OOMCallback* callback);

    // Status and out of memory (lock held; released around callbacks).
    void setStatus(int32_t to);
    void releaseMemory(uint32_t minimumPages);
    void checkLimits();
    void checkStatusNormal();
    bool hardLimitExceeded(uint32_t pages) const;
    bool softLimitExceeded(uint32_t pages) const;
    void checkHardLimit();
    void checkSoftLimit();

    void destroyInstance();

    static std::atomic<GCHeap*> instance_;

    uint32_t nativePageSize_;
    HeapRegion* newestRegion_ = nullptr;
    FixedHeap fixedHeap_;
    HeapRegion* spareRegionRecords_ = nullptr;
    char* nextRegionRecord_ = nullptr;
    PageRun* pageTable_ = nullptr;
    uint32_t pageTableLength_ = 0;
    uint32_t decommittedPages_ = 0;
    uint32_t recordPages_ = 0;
    PageRun freeLists_[kNumFreeLists];
    uint32_t allocatedPages_ = 0;
    uint32_t heapCodePages_ = 0;
    uint32_t externalCodePages_ = 0;
    size_t externalBytes_ = 0;
    GCSpinLock lock_;
    GCHeapConfig config_;
    SafeList<GC> collectors_;
    SafeList<OOMCallback> oomCallbacks_;
    GCThreadLocal<HeapEnterFrame> frameSlot_;
    std::atomic<int32_t> status_{kMemNormal};
    std::atomic<uint32_t> enterCount_{0};
    std::atomic<uint32_t> destroyHolds_{0};
    bool statusEventsEnabled_ = true;
    bool notifying_ = false;
    GCSpinLock logLock_;
    size_t peakBytes_ = 0;
    uint32_t largePages_ = 0;
    std::atomic<bool> hooksEnabled_{false};
    bool abortNotified_ = false;
    CallbackCall* callsInFlight_ = nullptr;
    size_t leakedBytes_ = 0;
};

} // namespace HXgc
