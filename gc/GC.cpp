#include "gc/GC.h"
#include "gc/HeapAbortRequest.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "gc/GCAutoEnter.h"
#include "gc/GCInternal.h"
#include "gc/Platform.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {
// The small-object allocators: five families of every size class, and the
// two extras.
constexpr int kAllocatorCount = GC::kNumFamilies * GC::kNumSizeClasses + 2;
} // namespace

const uint16_t GC::kSizeClasses[kNumSizeClasses] = {
#define GC_SIZE_CLASS(index, bytes) bytes,
#include "gc/GCSizeClasses.def"
#undef GC_SIZE_CLASS
};

namespace {

struct SizeClassIndexTable {
    uint8_t entries[GC::kLargestSmallObject / 8 + 1];
    // Entry j serves requests of 8j − 7 to 8j bytes (entry 0 the empty
    // request): the smallest class of at least 8j bytes.
    constexpr SizeClassIndexTable() : entries() {
        constexpr uint16_t sizes[] = {
#define GC_SIZE_CLASS(index, bytes) bytes,
#include "gc/GCSizeClasses.def"
#undef GC_SIZE_CLASS
        };
        uint8_t cls = 0;
        for (uint32_t j = 0; j <= GC::kLargestSmallObject / 8; ++j) {
            while (sizes[cls] < j * 8) ++cls;
            entries[j] = cls;
        }
    }
};
constexpr SizeClassIndexTable kIndexTable;

IMemorySampler* samplerOf(GC* gc) {
    if (!gc) return nullptr;
    return gc->attachedMemorySampler ? gc->attachedMemorySampler : gc->sampler;
}

// What the heap's memory report asks of each collector.
const CollectorReporting kReporting = {
    [](GC* gc) { gc->dumpMemoryInfo(); },
    [](GC* gc) { return gc->pagesOwned(); },
    [](GC* gc) { return gc->bytesInUse(); },
};

} // namespace

const uint8_t GC::kSizeClassIndex[kLargestSmallObject / 8 + 1] = {
#define E(i) kIndexTable.entries[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define E64(i) E8(i), E8(i + 8), E8(i + 16), E8(i + 24), E8(i + 32), E8(i + 40), E8(i + 48), E8(i + 56)
    E64(0),  E64(64), E64(128), E8(192), E8(200), E8(208), E8(216), E8(224),
    E8(232), E(240),  E(241),   E(242),  E(243),  E(244),  E(245),  E(246),
#undef E64
#undef E8
#undef E
};
static_assert(GC::kLargestSmallObject / 8 + 1 == 247, "the index table's initialiser covers 247 entries");

void* GC::operator new(size_t size) {
    return systemMalloc(size);
}
void GC::operator delete(void* pointer) {
    systemFree(pointer);
}

GC::GC(GCHeap* heap, const GCConfig& config)
    : greedy(config.mode == kGCModeGreedy), collectionOff(config.mode == kGCModeOff),
      incremental(config.mode == kGCModeIncremental),
      deferredRCOn(config.mode != kGCModeOff && config.deferredRC), fixedIncrement(config.fixedIncrement),
      policy(this, heap, config), createdTicks(absoluteTicks()), heap(heap) {
    std::memset(markTableFreeLists, 0, sizeof(markTableFreeLists));
    std::memset(sets, 0, sizeof(sets));
    std::memset(allocatorSets, 0, sizeof(allocatorSets));
    GCHeap::setSamplerLookup(samplerOf);
    GCHeap::setCollectorReporting(&kReporting);
    zct.clear();
    zct.init(this);

    // Every small-object allocator in one system block, in the order made
    // (the first is the block's start, which the destructor frees): one
    // allocation at start-up instead of two hundred.
    GCAlloc* storage = static_cast<GCAlloc*>(systemMalloc(sizeof(GCAlloc) * kAllocatorCount));
    GCAlloc* next = storage;
    for (int i = 0; i < kNumSizeClasses; ++i) {
        uint32_t size = kSizeClasses[i];
        auto make = [&](bool pointers, bool counted, bool finalized) {
            return new (next++) GCAlloc(this, size, pointers, counted, finalized, i, 0);
        };
        sets[kFamilyPointers][i] = make(true, false, false);
        sets[kFamilyPointersFinalized][i] = make(true, false, true);
        sets[kFamilyCounted][i] = make(true, true, true);
        sets[kFamilyPlain][i] = make(false, false, false);
        sets[kFamilyFinalized][i] = make(false, false, true);
    }
    extra8 = new (next++) GCAlloc(this, 8, false, false, false, 0, kBlockExtra8);
    extra16 = new (next++) GCAlloc(this, 16, false, false, false, 1, kBlockExtra16);
    largeAlloc = new (systemMalloc(sizeof(GCLargeAlloc))) GCLargeAlloc(this);

    allocatorSets[0] = sets[kFamilyPlain];
    allocatorSets[2] = sets[kFamilyPointers];
    allocatorSets[4] = sets[kFamilyFinalized];
    allocatorSets[6] = sets[kFamilyPointersFinalized];
    allocatorSets[8] = allocatorSets[10] = allocatorSets[12] = allocatorSets[14] = sets[kFamilyCounted];

    markTablePage = static_cast<char*>(
        heap->allocPages(1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kCanFail));
    if (markTablePage) policy.blocksAllocated(1);

    // The first temporary-stack segment.
    TempStackCookie cookie;
    pushTempStack(kMinTempSegment, cookie);
    tempTop = tempSegment->start;

    initCollection();
    {
        GCAutoEnter scope(current() == this ? nullptr : this);
        nullWeakRef = allocate(sizeof(void*), 0);
        markStack.setInvalidMarker(GCMarkStack::Word(nullWeakRef));
        heap->addCollector(this);
        heap->registerOOMCallback(this);
    }
}

GC::~GC() {
    // Out of the heap's lists first: until then a release pass on another
    // thread may pick the collector up and enter it. Unregistering waits for
    // the passes that already have.
    heap->removeCollector(this);
    heap->unregisterOOMCallback(this);
    // Now no other thread may be inside: the enter members are this
    // thread's to read.
    if (isHeld() && !isOwnedByCurrentThread()) {
        std::fputs("error: a collector is deleted while another thread is inside it\n", stderr);
        std::abort();
    }
    releaseTempStack();
    if (auto* scope = isOwnedByCurrentThread() ? dynamic_cast<GCAutoEnter*>(enterer) : nullptr;
        scope && scope->gc == this) {
        // The scope's own destruction later must find nothing to undo.
        GC* previous = scope->previousGC;
        enterCount = 1;
        leave(this, false, previous);
        scope->gc = nullptr;
        scope->previousGC = nullptr;
    }
    destroying = 1;
    {
        GCAutoEnter scope(current() == this ? nullptr : this);
        sweepEverything();
    }
    GCAlloc* storage = sets[kFamilyPointers][0];
    for (int i = 0; i < kNumSizeClasses; ++i)
        for (int f = 0; f < kNumFamilies; ++f) sets[f][i]->~GCAlloc();
    for (GCAlloc* extra : {extra8, extra16}) extra->~GCAlloc();
    systemFree(storage);
    largeAlloc->~GCLargeAlloc();
    systemFree(largeAlloc);

    // Every mark table that starts a page stands for the page; the others
    // lie inside such pages. Collect first: the lists run through the pages.
    std::vector<char*> pages;
    if (markTablePage && (reinterpret_cast<uintptr_t>(markTablePage) & 0xFFF) == 0)
        pages.push_back(markTablePage);
    markTablePage = nullptr;
    for (int i = 0; i < kNumSizeClasses; ++i) {
        for (void* table = markTableFreeLists[i]; table; table = *static_cast<void**>(table))
            if ((reinterpret_cast<uintptr_t>(table) & 0xFFF) == 0) pages.push_back(static_cast<char*>(table));
        markTableFreeLists[i] = nullptr;
    }
    for (char* page : pages) releasePages(page, 1);
    pageMap.release(heap);

    // Roots that outlive the collector become plain objects.
    rootLock.acquire();
    for (GCRoot* root = roots; root;) {
        GCRoot* next = root->next_;
        root->sentinel = nullptr;
        root->start_ = nullptr;
        root->sizeAndFlags_ &= GCRoot::kFlagBits;
        root->next_ = root->previous_ = nullptr;
        root->collector_ = nullptr;
        root = next;
    }
    roots = nullptr;
    rootLock.release();
    zct.destroy();
    destroyCollection();
    enterLock_.reset();
    rootLock.reset();
}

void* GC::allocateExtra(uint32_t size, uint32_t extra, uint32_t flags) {
    uint32_t total = size + extra;
    if (total < size) {
        noteAbortRequest(uint64_t(size) + extra);
        GCHeap::abortObjectTooLarge();
    }
    return allocate(total, flags);
}

void GC::abortObjectTooLarge() {
    GCHeap::abortObjectTooLarge();
}

void* GC::allocateLarge(uint32_t size, uint32_t flags) {
    if (size > 0xFFFFFFFFu - 7) {
        noteAbortRequest(size);
        GCHeap::abortObjectTooLarge();
    }
    return largeAlloc->allocItem((size + 7) & ~7u, flags);
}

void GC::memoryStatusChange(int32_t oldStatus, int32_t newStatus) {
    (void)oldStatus;
    if (newStatus != kMemReleaseRequest) return;
    if (isOwnedByCurrentThread()) {
        collect(true, true);
        return;
    }
    GC* previous = current();
    if (!enter(this, nullptr, false, true)) return;
    collect(false, true);
    leave(this, false, previous);
}

void GC::clearMarks() {
    coalesceQuickLists();
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->clearMarks(); });
    largeAlloc->clearMarks();
    markStackOverflow = 0;
}

void GC::clearMarkFlag(uint8_t flag) {
    const uint8_t keep = uint8_t(~flag);
    forEachAllocatorInFinalizeOrder([keep](GCAlloc* a) {
        for (GCBlock* block = a->firstBlock; block; block = block->nextBlock())
            for (uint32_t i = 0; i < a->markTableBytes; ++i) block->marks[i] &= keep;
    });
    for (GCLargeBlock* block = largeAlloc->blocks; block; block = block->nextBlock()) block->markByte &= keep;
}

void GC::sweepEverything() {
    clearRootSentinels();
    clearMarkStacks();
    clearMarks();
    barrierPassed = nullptr;
    marking = 1;
    sweep();
    marking = 0;
    finishLazySweep();
}

// ---- Page map and blocks

void* GC::findObjectStart(const void* address) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    uintptr_t page = a & ~uintptr_t(4095);
    switch (pageMap.lookup(a)) {
    case kPageNone:
        return nullptr;
    case kPageLargeFirst:
        return a - page < GCLargeAlloc::kObjectOffset
                   ? nullptr
                   : reinterpret_cast<void*>(page + GCLargeAlloc::kObjectOffset);
    case kPageSmallBlock: {
        auto* block = reinterpret_cast<const GCBlock*>(page);
        if (a < reinterpret_cast<uintptr_t>(block->firstItem)) return nullptr;
        return static_cast<const GCAlloc*>(block->alloc)->itemStart(block, a);
    }
    case kPageLargeContinuation:
        do {
            page -= 4096;
        } while (pageMap.lookup(page) == kPageLargeContinuation);
        return reinterpret_cast<void*>(page + GCLargeAlloc::kObjectOffset);
    }
    return nullptr;
}

bool GC::isRCObject(const void* address) const {
    return address && findObjectStart(address) == address && GCBlockHeader::of(address)->counted;
}

void* GC::allocBlock(uint32_t pages, PageType type, bool zero, bool mayFail) {
    uint32_t flags =
        GCHeap::kExpand | (zero ? uint32_t(GCHeap::kZero) : 0u) | (mayFail ? uint32_t(GCHeap::kCanFail) : 0u);
    void* block = heap->allocPages(pages, flags);
    if (!block) return nullptr;
    policy.blocksAllocated(pages);
    pageMap.setRange(heap, reinterpret_cast<uintptr_t>(block), pages, type);
    return block;
}

void GC::freeBlock(void* address, uint32_t pages) {
    pageMap.clearRange(reinterpret_cast<uintptr_t>(address), pages);
    releasePages(address, pages);
}

void GC::releasePages(void* address, uint32_t pages, uint32_t heapFlags) {
    if (pages == 0) pages = heap->pageCount(address);
    if (pages == GCHeap::kNoLimit)
        GCHeap::abortInconsistentHeap("collector releases pages the heap does not hold");
    policy.blocksFreed(pages);
    heap->freePages(address, (heapFlags & GCHeap::kProfile) != 0);
}

void* GC::allocPages(uint32_t pages, uint32_t heapFlags) {
    void* memory = heap->allocPages(pages, heapFlags);
    if (memory) policy.blocksAllocated(pages);
    return memory;
}

uint8_t* GC::allocBits(uint32_t bytes, uint32_t sizeClass) {
    // Each table is carved with room for the pointer-sized link it holds
    // while on a free list.
    const uint32_t storage = markTableStorage(bytes);
    for (;;) {
        if (void* table = markTableFreeLists[sizeClass]) {
            markTableFreeLists[sizeClass] = *static_cast<void**>(table);
            *static_cast<void**>(table) = nullptr;
            return static_cast<uint8_t*>(table);
        }
        if (!markTablePage) {
            markTablePage =
                static_cast<char*>(heap->allocPages(1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile));
            policy.blocksAllocated(1);
        }
        uint32_t room = 4096 - uint32_t(reinterpret_cast<uintptr_t>(markTablePage) & 0xFFF);
        if (room >= storage) {
            char* table = markTablePage;
            markTablePage = room == storage ? nullptr : markTablePage + storage;
            return reinterpret_cast<uint8_t*>(table);
        }
        // The rest of the page is too small: keep it for the first class
        // whose tables live outside their blocks and fit.
        if (room >= sizeof(void*)) {
            for (int i = 0; i < kNumSizeClasses; ++i) {
                GCAlloc* plain = sets[kFamilyPlain][i];
                if (!plain->marksInBlock && markTableStorage(plain->markTableBytes) <= room) {
                    *reinterpret_cast<void**>(markTablePage) = markTableFreeLists[i];
                    markTableFreeLists[i] = markTablePage;
                    break;
                }
            }
        }
        markTablePage = nullptr;
    }
}

void GC::freeBits(uint8_t* table, uint32_t bytes, uint32_t sizeClass) {
    std::memset(table, 0, markTableStorage(bytes));
    *reinterpret_cast<void**>(table) = markTableFreeLists[sizeClass];
    markTableFreeLists[sizeClass] = table;
}

// ---- Roots

void GC::addRoot(GCRoot* root) {
    GCAcquireSpinlock hold(rootLock);
    root->previous_ = nullptr;
    root->next_ = roots;
    if (roots) roots->previous_ = root;
    roots = root;
}

void GC::removeRoot(GCRoot* root) {
    GCAcquireSpinlock hold(rootLock);
    if (roots == root) roots = root->next_;
    if (root->previous_) root->previous_->next_ = root->next_;
    if (root->next_) root->next_->previous_ = root->previous_;
    root->next_ = root->previous_ = nullptr;
}

// ---- Statistics

size_t GC::bytesInUse() const {
    size_t total = 0;
    for (int i = 0; i < kNumSizeClasses; ++i)
        for (int f = 0; f < kNumFamilies; ++f) {
            size_t ask, allocated;
            sets[f][i]->getUsageInfo(ask, allocated);
            total += allocated;
        }
    size_t ask, allocated;
    extra8->getUsageInfo(ask, allocated);
    total += allocated;
    extra16->getUsageInfo(ask, allocated);
    total += allocated;
    largeAlloc->getUsageInfo(ask, allocated);
    return total + allocated;
}

} // namespace HXgc
