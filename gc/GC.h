// One garbage collector: it owns every managed object of one VM instance.
// The process has one page heap and may have several collectors, one per VM
// core; each takes 4 KB pages from the heap and carves its objects out of
// them: objects of up to 1,968 bytes from five families of forty size-class
// allocators, larger ones from the large-object allocator.
//
// A collector is not thread-safe: a thread enters it (GCAutoEnter, or
// GC::enter / GC::leave) before it allocates, frees or stores, and every
// operation below except construction requires the calling thread to have
// entered it.
//
// This is the memory manager's header for its users: the collector with
// its allocation, marking and write-barrier fast paths (GC-inline.h) and
// the counted objects' (RCObject-inline.h). Members of managed objects are
// in GCMember.h, roots in GCRoot.h, entering in GCAutoEnter.h. The page
// heap (GCHeap.h), the large-object allocator, the core hooks, telemetry
// and the other internals are included only by the code that uses them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gc/CollectionPolicy.h"
#include "gc/GCAlloc.h"
#include "gc/GCConfig.h"
#include "gc/GCMarkStack.h"
#include "gc/GCPageMap.h"
#include "gc/GCRoot.h"
#include "gc/GCSampler.h"
#include "gc/GCSpinLock.h"
#include "gc/OOMCallback.h"
#include "gc/PointerHashtable.h"
#include "gc/ZeroCountTable.h"

namespace HXgc {

class AbortUnwindObject;
class GCCallback;
class GCCoreHooks;
class GCHeap;
class GCLargeAlloc;
struct GCLargeBlock;
class GCObjectLock;
class GCWeakRef;
class Telemetry;

class GC : public OOMCallback {
public:
    // Allocation flags of GC::allocate; other bits are ignored.
    enum AllocFlags : uint32_t {
        kZero = 0x01,             // zero-filled (small objects always are, except counted ones reused)
        kContainsPointers = 0x02, // the marker scans or traces the object
        kFinalize = 0x04,         // its destructor runs when it dies
        kReferenceCounted = 0x08, // an RCObject
        kExact = 0x10,            // traced by its own gcTrace
        kCanFail = 0x20,          // null instead of the out-of-memory abort
    };

    static constexpr int kNumSizeClasses = 40;
    static constexpr int kNumFamilies = 5;
    static constexpr uint32_t kLargestSmallObject = 1968;
    static const uint16_t kSizeClasses[kNumSizeClasses];
    // Class of a request of n bytes (0 ≤ n ≤ 1,968): kSizeClassIndex[(n + 7) >> 3].
    static const uint8_t kSizeClassIndex[kLargestSmallObject / 8 + 1];

    // The five families of size-class allocators.
    enum Family : int {
        kFamilyPointers = 0,
        kFamilyPointersFinalized = 1,
        kFamilyCounted = 2, // pointers, counted, finalized
        kFamilyPlain = 3,
        kFamilyFinalized = 4,
    };

    // The collector is a system allocation constructed in place.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    GC(GCHeap* heap, const GCConfig& config = GCConfig());
    ~GC() override;

    // ---- Allocation

    // The managed allocation of the whole system; null only with kCanFail.
    inline void* allocate(uint32_t size, uint32_t flags);
    // allocate(size + extra) for objects with a variable tail; a sum beyond
    // 32 bits is the too-large abort.
    void* allocateExtra(uint32_t size, uint32_t extra, uint32_t flags);
    // The too-large abort of the page heap, for callers whose own size
    // limits are exceeded.
    [[noreturn]] static void abortObjectTooLarge();
    // Explicit free through the allocator named in the block header; null
    // does nothing.
    inline void free(void* object);
    static GC* collectorOf(const void* object) { return GCBlockHeader::of(object)->gc; }
    // The embedder's object that runs on this collector (a player), so that
    // any managed object reaches it through its block header; null when none.
    // Not owned: the owner sets it on creation and clears it when it goes.
    void* ownerObject() const { return ownerObject_.load(std::memory_order_acquire); }
    void setOwnerObject(void* owner) { ownerObject_.store(owner, std::memory_order_release); }
    // Clears the owner only while it is still the one given.
    void clearOwnerObject(void* owner) {
        void* expected = owner;
        ownerObject_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

    // The allocator a request goes to (null for a large request).
    GCAlloc* allocatorFor(uint32_t size, uint32_t flags) const {
        return size <= kLargestSmallObject ? allocatorSets[flags & 0xE][kSizeClassIndex[(size + 7) >> 3]]
                                           : nullptr;
    }

    // The page heap's status changes and release requests (0).
    void memoryStatusChange(int32_t oldStatus, int32_t newStatus) override;

    // Clears every mark of every allocator.
    void clearMarks();
    // Clears one mark-byte flag (a sampler's) of every item.
    void clearMarkFlag(uint8_t flag);
    // Frees every managed object without marking.
    void sweepEverything();

    // ---- Page map and blocks

    PageType pageType(const void* address) const {
        return pageMap.lookup(reinterpret_cast<uintptr_t>(address));
    }
    // Start of the managed object containing address (any interior
    // address), or null.
    void* findObjectStart(const void* address) const;
    bool isRCObject(const void* address) const;
    void* allocBlock(uint32_t pages, PageType type, bool zero, bool mayFail);
    void freeBlock(void* address, uint32_t pages);
    // pages 0: as many as the heap recorded for the run at address.
    void releasePages(void* address, uint32_t pages, uint32_t heapFlags = 0);
    void* allocPages(uint32_t pages, uint32_t heapFlags);
    // A zeroed mark table of bytes for a new block of class sizeClass.
    uint8_t* allocBits(uint32_t bytes, uint32_t sizeClass);
    void freeBits(uint8_t* table, uint32_t bytes, uint32_t sizeClass);
    // Bytes a mark table of bytes entries takes: a multiple of the link
    // word's size.
    static uint32_t markTableStorage(uint32_t bytes) {
        return (bytes + uint32_t(sizeof(void*)) - 1) & ~uint32_t(sizeof(void*) - 1);
    }

    // ---- Entering and leaving

    // False only with tryOnly when the collector is held (by anyone).
    static bool enter(GC* gc, AbortUnwindObject* unwindObject, bool doWork, bool tryOnly);
    static void leave(GC* gc, bool doWork, GC* previousGC);
    static void abortUnwind(GC* gc);
    // The collector the calling thread has currently entered (through its
    // heap enter frame); null when none.
    static GC* current();
    // Attaches a memory sampler to the collector the calling thread has
    // entered, unless one is attached already (the first stays); null
    // detaches whichever is attached. Without a heap, a heap enter frame or a
    // collector in it, nothing happens.
    static void attachMemorySampler(IMemorySampler* memorySampler);
    bool isOwnedByCurrentThread() const { return owner_.load(std::memory_order_relaxed) == threadId(); }
    bool isHeld() const { return owner_.load(std::memory_order_relaxed) != 0; }

    // Lets go of the collector for a while (a call that may block or run
    // another collector's work): the thread's current collector stays gc
    // while the lock is released; the scope's end enters again.
    class LeaveScoped {
    public:
        explicit LeaveScoped(GC* gc);
        ~LeaveScoped();
        LeaveScoped(const LeaveScoped&) = delete;
        LeaveScoped& operator=(const LeaveScoped&) = delete;

    private:
        GC* gc_;
        AbortUnwindObject* enterer_;
    };

    // ---- Temporary stack

    struct TempStackCookie {
        GC* gc = nullptr;
        char* savedTop = nullptr;
    };
    struct TempSegment {
        char* start;
        char* end;
        char* savedTop; // tempTop when a newer segment was started on top; 0 while newest
        TempSegment* previous;
    };
    static constexpr uint32_t kMinTempSegment = 1000;

    // size zero-filled bytes that are a stack-memory root of this collector
    // until freeRCRoot.
    void* allocRCRoot(uint32_t size);
    void freeRCRoot(void* memory);
    // size bytes (rounded up to 8) of temporary stack; cookie keeps the top
    // to restore.
    void* pushTempStack(uint32_t size, TempStackCookie& cookie);
    // Gives back everything pushed since savedTop was current.
    void restoreTempStack(char* savedTop) {
        if (!savedTop) return;
        if (tempSegment->start <= savedTop && savedTop <= tempSegment->end)
            tempTop = savedTop;
        else
            popTempStackSegments(savedTop);
    }
    void popTempStackSegments(char* savedTop);
    void releaseTempStack();

    // A stack-memory root over a block of allocRCRoot, also kept on the
    // collector's list of RC root segments.
    class RCRootSegment : public GCRoot {
    public:
        RCRootSegment(GC* gc, void* memory, uint32_t size);
        void* memory;
        uint32_t memorySize;
        RCRootSegment* prevSegment = nullptr;
        RCRootSegment* nextSegment = nullptr;
    };

    // ---- Roots

    void addRoot(GCRoot* root);
    void removeRoot(GCRoot* root);
    GCRoot* firstRoot() const { return roots; }

    // ---- Sweeping, the quick-list budget and deferred frees

    void sweep();
    void finalize();
    void finishLazySweep();
    void coalesceQuickLists();
    void chargeQuickListBudget(int32_t bytes);
    void addQuickListBudget(int32_t bytes) { quickListBudget += bytes; }
    void clearItemForDeferredFree(void* object);

    // ---- Hooks of the collection cycle, marking, the zero-count table and
    // weak references. Each one is called at the place the allocators and
    // the enter protocol need it (definitions: GCCollect.cpp, GCMark.cpp,
    // GCWeakRef.cpp; the zero-count table's in GCCollectionHooks.cpp).

    void collectionWork();
    void collect(bool scanStack, bool normal);
    void reapZeroCountTable(bool scanStack);
    void resetZeroCountTableAfterAbort();
    void clearRootSentinels();
    void clearMarkStacks();
    void removeWeakRef(void* object) { removeWeakRef(object, true); }
    uint32_t collectionWorkRequests() const { return collectionWorkRequests_; }
    uint32_t collectionRequests() const { return collectionRequests_; }

    // ---- Statistics

    // Bytes of live items in every allocator (quick lists excluded).
    size_t bytesInUse() const;
    uint32_t pagesOwned() const { return policy.blocksOwned(); }

    // ---- Members

    uint8_t greedy;
    uint8_t collectionOff;
    uint8_t incremental;
    uint8_t deferredRCOn;
    uint8_t fixedIncrement;
    RCRootSegment* rcSegments = nullptr;
    CollectionPolicy policy;
    uint64_t createdTicks;
    void* nullWeakRef = nullptr;
    Telemetry* telemetry = nullptr;

    uint8_t destroying = 0;
    uint8_t marking = 0;
    uint8_t collecting = 0;
    // While marking: a container the write barrier found not black, which
    // it then passes by with one compare (a loop storing into one object
    // tests its mark byte once). Never black: the marker forgets it when
    // it scans that object, and each mark starts without one.
    const void* barrierPassed = nullptr;
    uint8_t presweep = 0;
    int32_t nesting = 0;
    AbortUnwindObject* enterer = nullptr;
    int32_t enterCount = 0;
    uint8_t markStackOverflow = 0;
    int32_t markRecursionBudget = 20;

    void* markTableFreeLists[kNumSizeClasses];
    char* markTablePage = nullptr;

    GCCoreHooks* core = nullptr;
    GCPageMap pageMap;

    GCAlloc* sets[kNumFamilies][kNumSizeClasses];
    // Indexed by flags & 0xE (even indexes only).
    GCAlloc** allocatorSets[16];
    GCAlloc* extra8 = nullptr;
    GCAlloc* extra16 = nullptr;
    GCLargeAlloc* largeAlloc = nullptr;
    GCHeap* heap;

    uint8_t sweepEpoch = 1;
    GCBlock* emptyBlocks = nullptr;
    GCLargeBlock* deadLargeObjects = nullptr;
    int32_t quickListBudget = 0x1E0000;
    uint32_t quickListCursor = 0;

    GCSpinLock rootLock;
    GCRoot* roots = nullptr;

    TempSegment* tempSegment = nullptr;
    char* tempTop = nullptr;

    GCSampler* sampler = nullptr;
    // The one memory sampler that hears of this collector's allocations and
    // frees besides the VM's sampler; not owned, and it keeps nothing alive.
    IMemorySampler* attachedMemorySampler = nullptr;

    // =====================================================================
    // Collection proper: marking, the mark and barrier stacks, callbacks,
    // object locks, write barriers, weak references and the collection
    // cycle with its statistics. (GCMark.cpp, GCBarriers.cpp, GCWeakRef.cpp,
    // GCCallback.cpp, GCCollect.cpp; inline parts in GC-inline.h.)
    // =====================================================================

    // Conservative scans and splits work in pieces of this many bytes.
    static constexpr uint32_t kMarkPieceBytes = 1968;

    // ---- Marking

    // pointer: null or the start of a managed object.
    inline void tracePointer(const void* pointer);
    // Words of kind 7 at or above this carry a value in the word itself,
    // no pointer (the VM's in-word doubles).
    static constexpr uintptr_t kInlineValueFloor = uintptr_t(1) << 56;
    // A tagged value; the pointer kinds 1, 2, 3, 4 and 7 are traced (7 only
    // below kInlineValueFloor).
    inline void traceAtom(uintptr_t atom);
    // A word that may or may not point into the managed heap; interior
    // pointers are accepted only for stack words.
    void traceConservativePointer(uintptr_t word, bool interior = false);
    void markObject(void* object);
    void drainMarkStack();
    // Processes items until count units of work are done (see markWork)
    // or the mark stack is empty.
    void markItems(size_t count);
    void markRoots(bool drainAfterEach, bool stackMemoryOnly);
    void markConservativeRange(const void* start, size_t size, GCMarkStack::ItemKind pieceKind,
                               const void* base);
    void handleMarkStackOverflow();
    void incrementalMark();
    void startIncrementalMark();
    void finishIncrementalMark(bool scanStack, bool normal);
    // Holds the root lock for the scope unless the marker holds it already.
    class RootLockHold {
    public:
        explicit RootLockHold(GC* gc);
        ~RootLockHold();
        RootLockHold(const RootLockHold&) = delete;
        RootLockHold& operator=(const RootLockHold&) = delete;

    private:
        GC* gc_;
    };
    // Whether root is registered and (with a start) its range covers the
    // given bytes. Under the root lock.
    bool rootCovers(const GCRoot* root, const void* start, size_t size) const;
    // Scans the calling thread's stack (registers spilled) and drains.
    void scanCurrentStack();
    static bool isMarked(const void* object) {
        return (GCBlockHeader::of(object)->markByte(object) & kStateMask) == kMark;
    }

    // ---- Callbacks and object locks

    void addCallback(GCCallback* callback);
    void removeCallback(GCCallback* callback);
    GCObjectLock* lockObject(const void* object);
    void unlockObject(GCObjectLock* lock);
    // Leaves the collector for the call while this thread's stack stays a
    // root (through a stack-memory segment).
    void callWithStackRooted(void (*function)(void* argument), void* argument);

    // A stack-memory root over a range for the lifetime of a scope, also on
    // the list of RC root segments.
    class AutoRCRootSegment : public RCRootSegment {
    public:
        AutoRCRootSegment(GC* gc, void* start, uint32_t size);
        ~AutoRCRootSegment() override;
    };

    // ---- Write barriers

    inline void barrierStore(const void* container, void* slot, const void* value);
    inline void barrierStoreRC(const void* container, void* slot, const void* value);
    // A slot that holds counted and uncounted objects alike: the count of
    // an object in a counted block follows the store, others are stored
    // plainly.
    inline void barrierStoreMixed(const void* container, void* slot, const void* value);
    static inline bool isCountedObject(const void* object);
    static inline void slotBarrierStore(void* slot, const void* value);
    static inline void slotBarrierStoreRC(void* slot, const void* value);
    static inline void slotBarrierStoreRCInit(void* slot, const void* value);
    static inline void clearRCSlot(void* slot);
    // The container test and re-queueing alone.
    inline void barrierHit(const void* container);
    void requeueContainerOf(const void* address);
    void requeueContainer(const void* container);
    void movePointers(void* container, uint32_t toOffset, uint32_t fromOffset, uint32_t count,
                      bool zeroVacated);
    void reversePointers(void* container, uint32_t offset, uint32_t count);
    void copyPointers(void* container, void* toBuffer, uint32_t toIndex, const void* fromBuffer,
                      uint32_t fromIndex, uint32_t count);
    // Atom slots: the container test for a pointer kind, the counts of
    // counted objects, the store.
    static inline void slotBarrierStoreAtom(uintptr_t* slot, uintptr_t atom);
    // The same counts, with the barrier on container, the managed object
    // holding slot.
    static inline void slotBarrierStoreAtomIn(const void* container, uintptr_t* slot, uintptr_t atom);
    // Atom stores into a slot of a known container (tables, lists). The
    // init form stores into a slot that holds nothing counted; the other
    // first releases the slot's old counted atom. Counted atoms are the
    // object, string and namespace kinds (1-3) with a non-null pointer into
    // a counted block.
    inline void barrierStoreAtomInit(const void* container, uintptr_t* slot, uintptr_t atom);
    inline void barrierStoreAtom(const void* container, uintptr_t* slot, uintptr_t atom);
    // Releases the slot's counted atom and stores 0.
    static inline void clearAtomSlot(uintptr_t* slot);

    // ---- Weak references

    static GCWeakRef* weakRefFor(const void* object);
    static void setHasWeakRef(const void* object, bool on);
    void removeWeakRef(const void* object, bool mayShrink);
    void clearDeadWeakRefs();
    GCWeakRef* sharedNullWeakRef() const { return static_cast<GCWeakRef*>(nullWeakRef); }

    // ---- The collection cycle, external memory and statistics

    void pauseIfCollectionImminent(double imminence);
    void accountExternalAlloc(uint32_t bytes, int32_t kind);
    void accountExternalFree(uint32_t bytes, int32_t kind);
    // One "[mem]" line through the log, followed by the heap's memory report.
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void dumpMemoryInfo();
    void dumpAllocatorLine(GCAlloc* alloc, size_t& requested, size_t& overhead);
    void getAllocatorTotals(size_t& requested, size_t& inUse) const;
    size_t getBytesInUse() const { return bytesInUse(); }
    // Sets up marking's members (construction) and tears them down.
    void initCollection();
    void destroyCollection();

    GCMarkStack markStack;
    GCMarkStack barrierStack;
    GCCallback* callbacks = nullptr;
    GCObjectLock* objectLocks = nullptr;
    PointerHashtable weakRefTable;
    // The policy's incrementCount when the current collection began.
    uint64_t markedAtStart = 0;
    int32_t sweepCount = 0;
    uint64_t finalPhaseStart = 0;
    int32_t externalBytes[2] = {0, 0};
    // Units of mark work done (objects scanned or traced, pieces and trace
    // slices), and the count at which the current markItems call stops:
    // objects that the conservative test would scan at once count too, so
    // that past the limit they are pushed instead and a mark step checks
    // its clock after a bounded amount of work.
    uint64_t markWork = 0;
    uint64_t markWorkLimit = ~uint64_t(0);
    // Set while the marker holds rootLock.
    uint8_t holdingRootLock = 0;
    // Collections that ran to their sweep, and the whole pages the last
    // sweep released.
    uint32_t collectionsCompleted = 0;
    uint32_t lastSweepPagesFreed = 0;

    // Deferred reference counting: the counted objects without counted
    // references (RCObject, ZeroCountTable).
    ZeroCountTable zct;

private:
    // Identifies the calling thread (never 0).
    static uintptr_t threadId();
    void* allocateLarge(uint32_t size, uint32_t flags);
    template <class Visit>
    void forEachAllocatorInFinalizeOrder(Visit&& visit);

    GCSpinLock enterLock_;
    std::atomic<uintptr_t> owner_{0};
    std::atomic<void*> ownerObject_{nullptr};
    uintptr_t savedCoreValue_ = 0;
    uint32_t collectionWorkRequests_ = 0;
    uint32_t collectionRequests_ = 0;
};

template <class Visit>
inline void GC::forEachAllocatorInFinalizeOrder(Visit&& visit) {
    for (int i = 0; i < kNumSizeClasses; ++i) {
        visit(sets[kFamilyCounted][i]);
        visit(sets[kFamilyPointers][i]);
        visit(sets[kFamilyPointersFinalized][i]);
        visit(sets[kFamilyPlain][i]);
        visit(sets[kFamilyFinalized][i]);
    }
    visit(extra8);
    visit(extra16);
}

// ---- The allocation fast path

inline void* GCAlloc::allocItem(uint32_t flags) {
    CollectionPolicy& policy = gc->policy;
    // Wrapping arithmetic: a budget that stays negative while no collection
    // can run must not overflow.
    policy.budgetRemaining = int32_t(uint32_t(policy.budgetRemaining) - itemSize);
    if (policy.budgetRemaining < 0) gc->collectionWork();
    bytesInUse += int32_t(itemSize);
    if (!quickList) return allocSlow(flags);
    return takeQuick(flags);
}

inline void* GCAlloc::takeQuick(uint32_t flags) {
    // The allocator's own fields first: the stores into the item below
    // would otherwise force them to be read again.
    void* item = quickList;
    const std::atomic<bool>* hooksOn = hooks;
    quickList = *static_cast<void**>(item);
    quickCapacity += 1;
    *static_cast<void**>(item) = nullptr;
    GCBlockHeader::of(item)->markByte(item) = uint8_t(flags & (kFinalize | kExact));
    if (hooksOn->load(std::memory_order_relaxed)) reportQuickAlloc(item);
    return item;
}

// Items of up to 128 bytes are cleared with two overlapping runs of
// fixed-size stores instead of a call.
inline void GCAlloc::zeroItem(void* item) const {
    char* p = static_cast<char*>(item);
    const uint32_t size = itemSize;
    if (size <= 16) {
        std::memset(p, 0, 8);
        std::memset(p + size - 8, 0, 8);
    } else if (size <= 32) {
        std::memset(p, 0, 16);
        std::memset(p + size - 16, 0, 16);
    } else if (size <= 64) {
        std::memset(p, 0, 32);
        std::memset(p + size - 32, 0, 32);
    } else if (size <= 128) {
        std::memset(p, 0, 64);
        std::memset(p + size - 64, 0, 64);
    } else {
        std::memset(p, 0, size);
    }
}

inline void GCAlloc::freeItemInline(void* item) {
    GCBlock* block = GCBlock::of(item);
    uint8_t& m = block->markByte(item);
    if ((m & kStateMask) == kFree || gc->marking || block->blockFlags ||
        hooks->load(std::memory_order_relaxed)) {
        freeItem(item);
        return;
    }
    m |= kFree;
    bytesInUse -= int32_t(itemSize);
    if (!counted) zeroItem(item);
    *static_cast<void**>(item) = quickList;
    quickList = item;
    if (--quickCapacity <= 0) refillQuickCapacity();
    gc->policy.budgetRemaining = int32_t(uint32_t(gc->policy.budgetRemaining) + itemSize);
}

inline void GC::free(void* object) {
    if (!object) return;
    GCBlockHeader* header = GCBlockHeader::of(object);
    // Small blocks have mark shifts below a page's: call their allocator
    // directly; large objects go through the allocator's virtual free.
    if (header->markShift < 12)
        static_cast<GCAlloc*>(header->alloc)->freeItemInline(object);
    else
        header->alloc->freeItem(object);
}

inline void* GC::allocate(uint32_t size, uint32_t flags) {
    if (sampler && sampler->samplePending) sampler->takeDueSamples();
    if (size <= kLargestSmallObject)
        return allocatorSets[flags & 0xE][kSizeClassIndex[(size + 7) >> 3]]->allocItem(flags);
    return allocateLarge(size, flags);
}

} // namespace HXgc

#include "gc/GC-inline.h"
#include "gc/RCObject-inline.h"
