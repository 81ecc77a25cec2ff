// Marking: the exact and conservative tracers, the scan of one object, the
// splitting of large scans into pieces, the mark loop, the root and stack
// scans, recovery from a mark stack that could not grow, the incremental
// step and the final phase.
#include <algorithm>

#include "gc/GCInternal.h"
#include "gc/GCPseudoFrame.h"
#include "gc/GCRoot.h"
#include "gc/GCTraceableBase.h"
#include "gc/Platform.h"
#include "gc/TelemetrySpan.h"

namespace HXgc {

namespace {

using Word = GCMarkStack::Word;
constexpr uintptr_t kPageMask = 4095;

inline bool isLargeObject(const void* object) {
    return (reinterpret_cast<uintptr_t>(object) & kPageMask) == GCLargeAlloc::kObjectOffset;
}
static_assert(GCAlloc::kHeaderBytes > GCLargeAlloc::kObjectOffset,
              "no small item starts where a large object does");

// The conservative test of one word. Its reads are of the collector's own
// headers and mark bytes; it carries the scanner's attribute so that it is
// inlined into it.
__attribute__((no_sanitize_address)) inline void conservativeTest(GC* gc, uintptr_t word, bool interior) {
    PageType type = gc->pageMap.lookup(word);
    uintptr_t page = word & ~kPageMask;
    void* object;
    switch (type) {
    case kPageNone:
        return;
    case kPageSmallBlock: {
        auto* block = reinterpret_cast<GCBlock*>(page);
        if (word < reinterpret_cast<uintptr_t>(block->firstItem)) return;
        char* item = static_cast<GCAlloc*>(block->alloc)->itemStart(block, word);
        if (!interior && (word & ~uintptr_t(7)) != reinterpret_cast<uintptr_t>(item)) return;
        object = item;
        break;
    }
    case kPageLargeFirst:
        if (interior) {
            if (word - page < GCLargeAlloc::kObjectOffset) return;
        } else if ((word & ~uintptr_t(7)) != page + GCLargeAlloc::kObjectOffset) {
            return;
        }
        object = reinterpret_cast<void*>(page + GCLargeAlloc::kObjectOffset);
        break;
    case kPageLargeContinuation:
        if (!interior) return;
        object = gc->findObjectStart(reinterpret_cast<void*>(word));
        if (!object) return;
        break;
    default:
        return;
    }
    GCBlockHeader* header = GCBlockHeader::of(object);
    uint8_t& m = header->markByte(object);
    if (m & kStateMask) return;
    if (!header->containsPointers) {
        m |= kMark;
        gc->policy.objectsMarked[CollectionPolicy::kMarkedPlain] += 1;
        gc->policy.bytesMarked[CollectionPolicy::kMarkedPlain] += header->size;
        return;
    }
    if (type == kPageSmallBlock && gc->markRecursionBudget > 0 && gc->markWork < gc->markWorkLimit) {
        --gc->markRecursionBudget;
        gc->markObject(object);
        ++gc->markRecursionBudget;
        return;
    }
    m |= kQueued;
    if (!gc->markStack.push(Word(object))) {
        m &= uint8_t(~kQueued);
        gc->markStackOverflow = 1;
    }
}

// Reads every aligned word of a range and tests it. Stacks hold poisoned
// red zones under the address sanitizer, and roots may cover any memory, so
// the reads themselves are not instrumented. Nor for the thread sanitizer:
// a conservative scan reads words that other threads may be writing (a
// field an object's own lock guards, such as the unwind link of a critical
// section a watchdog thread enters), and takes each as it stands; a word
// read mid-change only keeps an object alive one collection longer.
__attribute__((no_sanitize_address)) __attribute__((no_sanitize_thread)) __attribute__((noinline)) void
scanRange(GC* gc, const void* start, size_t bytes, bool interior) {
    auto* p = static_cast<const uintptr_t*>(start);
    const uintptr_t* end = p + bytes / sizeof(uintptr_t);
    for (; p < end; ++p) {
        uintptr_t w = *p;
        if (w < gc->pageMap.lowest || w >= gc->pageMap.highest) continue;
        conservativeTest(gc, w, interior);
    }
}

inline const void* alignUp(const void* p) {
    return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t(7));
}

} // namespace

void GC::traceConservativePointer(uintptr_t word, bool interior) {
    conservativeTest(this, word, interior);
}

void GC::markObject(void* object) {
    ++markWork;
    if (object == barrierPassed) barrierPassed = nullptr;
    GCBlockHeader* header = GCBlockHeader::of(object);
    uint32_t size = header->size;
    uint8_t& m = header->markByte(object);
    if (m & kExact) {
        m = uint8_t((m & ~kStateMask) | kMark);
        policy.objectsMarked[CollectionPolicy::kMarkedExact] += 1;
        policy.bytesMarked[CollectionPolicy::kMarkedExact] += size;
        // An object whose constructor has not run yet has no vtable.
        if (!*static_cast<void**>(object)) return;
        auto* traced = static_cast<GCTraceableBase*>(object);
        if (!traced->gcTrace(this, 0)) return;
        if (!isLargeObject(object)) {
            for (size_t cursor = 1; traced->gcTrace(this, cursor); ++cursor) {
            }
            return;
        }
        if (markStack.pushProtectMarker(object))
            GCLargeBlock::of(object)->protectFlags |= kProtected;
        else
            markStackOverflow = 1;
        if (!markStack.pushTraceContinuation(object, 1)) markStackOverflow = 1;
        return;
    }
    markConservativeRange(object, size, GCMarkStack::kItemObjectPiece, object);
}

void GC::markConservativeRange(const void* start, size_t size, GCMarkStack::ItemKind pieceKind,
                               const void* base) {
    const void* aligned = alignUp(start);
    size_t skipped = size_t(static_cast<const char*>(aligned) - static_cast<const char*>(start));
    size = size > skipped ? (size - skipped) & ~size_t(7) : 0;
    bool isObject = pieceKind == GCMarkStack::kItemObjectPiece && start == base;
    if (size > kMarkPieceBytes) {
        if (isObject && isLargeObject(start)) {
            if (markStack.pushProtectMarker(start))
                GCLargeBlock::of(start)->protectFlags |= kProtected;
            else
                markStackOverflow = 1;
        }
        const char* rest = static_cast<const char*>(aligned) + kMarkPieceBytes;
        bool pushed;
        switch (pieceKind) {
        case GCMarkStack::kItemStackPiece:
            pushed = markStack.pushStackPiece(rest, size - kMarkPieceBytes, base);
            break;
        case GCMarkStack::kItemRootPiece:
            pushed = markStack.pushRootPiece(rest, size - kMarkPieceBytes, base);
            break;
        default:
            pushed = markStack.pushObjectPiece(rest, size - kMarkPieceBytes, base);
            break;
        }
        if (!pushed) markStackOverflow = 1;
        size = kMarkPieceBytes;
    }
    if (isObject) {
        if (start == barrierPassed) barrierPassed = nullptr;
        uint8_t& m = GCBlockHeader::of(start)->markByte(start);
        m = uint8_t((m & ~kStateMask) | kMark);
    }
    policy.objectsMarked[CollectionPolicy::kMarkedConservative] += 1;
    policy.bytesMarked[CollectionPolicy::kMarkedConservative] += uint32_t(size);
    scanRange(this, aligned, size, pieceKind == GCMarkStack::kItemStackPiece);
}

GC::RootLockHold::RootLockHold(GC* gc) : gc_(gc->holdingRootLock ? nullptr : gc) {
    if (!gc_) return;
    gc_->rootLock.acquire();
    gc_->holdingRootLock = 1;
}

GC::RootLockHold::~RootLockHold() {
    if (!gc_) return;
    gc_->holdingRootLock = 0;
    gc_->rootLock.release();
}

bool GC::rootCovers(const GCRoot* root, const void* start, size_t size) const {
    for (GCRoot* r = roots; r; r = r->nextRoot()) {
        if (r != root) continue;
        if (!start) return true;
        const void* from;
        uint32_t length;
        bool stackMemory;
        r->getRange(from, length, stackMemory);
        auto* lo = static_cast<const char*>(from);
        auto* p = static_cast<const char*>(start);
        return lo && lo <= p && p + size <= lo + length;
    }
    return false;
}

void GC::markItems(size_t count) {
    uint64_t previousLimit = markWorkLimit;
    uint64_t limit = count > ~uint64_t(0) - markWork ? ~uint64_t(0) : markWork + count;
    if (limit < markWorkLimit) markWorkLimit = limit;
    while (markWork < limit && !markStack.isEmpty()) {
        Word w = markStack.peek();
        if (!GCMarkStack::isHeader(w)) {
            markStack.pop();
            if (w) markObject(reinterpret_cast<void*>(w));
            continue;
        }
        switch (GCMarkStack::kindOf(w)) {
        case GCMarkStack::kItemTraceContinuation: {
            void* object;
            size_t cursor;
            markStack.popTraceContinuation(object, cursor);
            ++markWork;
            bool pushed = markStack.pushTraceContinuation(object, cursor + 1);
            Word* itemTop = pushed ? markStack.topPointer() - 1 : nullptr;
            if (!pushed) markStackOverflow = 1;
            bool more =
                *static_cast<void**>(object) && static_cast<GCTraceableBase*>(object)->gcTrace(this, cursor);
            if (!more && itemTop) markStack.invalidateItem(itemTop);
            break;
        }
        case GCMarkStack::kItemObjectPiece:
        case GCMarkStack::kItemStackPiece: {
            GCMarkStack::ItemKind kind = GCMarkStack::kindOf(w);
            void* start;
            size_t size;
            void* third;
            markStack.popPiece(start, size, third);
            ++markWork;
            markConservativeRange(start, size, kind, third);
            break;
        }
        case GCMarkStack::kItemRootPiece: {
            void* start;
            size_t size;
            void* root;
            markStack.popPiece(start, size, root);
            ++markWork;
            // Another thread may have destroyed the root (it cannot reach
            // into the mark stack): the piece is scanned only while the
            // root is registered and still covers it, under the root lock.
            RootLockHold hold(this);
            if (rootCovers(static_cast<GCRoot*>(root), start, size))
                markConservativeRange(start, size, GCMarkStack::kItemRootPiece, root);
            break;
        }
        case GCMarkStack::kItemRootSentinel: {
            Word* position = markStack.topPointer() - 1;
            auto* root = static_cast<GCRoot*>(markStack.popPair());
            RootLockHold hold(this);
            if (rootCovers(root, nullptr, 0) && root->sentinel == position) root->clearSentinelRecord();
            break;
        }
        case GCMarkStack::kItemProtectMarker:
            GCLargeBlock::of(markStack.popPair())->protectFlags &= uint8_t(~kProtected);
            break;
        default:
            // Not an item this stack writes: drop the word.
            markStack.pop();
            break;
        }
    }
    markWorkLimit = previousLimit;
}

void GC::drainMarkStack() {
    while (!markStack.isEmpty()) markItems(size_t(-1));
}

void GC::markRoots(bool drainAfterEach, bool stackMemoryOnly) {
    if (!stackMemoryOnly) {
        tracePointer(nullWeakRef);
        tracePointer(objectLocks);
    }
    RootLockHold hold(this);
    ++nesting;
    for (GCRoot* root = roots; root; root = root->nextRoot()) {
        uint32_t flags = root->flags();
        if (flags & GCRoot::kExactRoot) {
            root->gcTrace(this, 0);
        } else {
            bool stackMemory = (flags & GCRoot::kStackMemory) != 0;
            if (stackMemory == stackMemoryOnly && root->start()) {
                uint32_t size = stackMemory ? root->scanSize() : root->size();
                if (size > kMarkPieceBytes) {
                    if (root->sentinel) markStack.clearRootSentinel(static_cast<Word*>(root->sentinel), root);
                    root->sentinel = nullptr;
                    if (markStack.pushRootSentinel(root))
                        root->sentinel = markStack.topPointer() - 1;
                    else
                        markStackOverflow = 1;
                }
                markConservativeRange(root->start(), size, GCMarkStack::kItemRootPiece, root);
            }
        }
        if (drainAfterEach) drainMarkStack();
    }
    --nesting;
}

namespace {
void scanStackCallback(void* stackPosition, void* argument) {
    auto* gc = static_cast<GC*>(argument);
    auto* start = static_cast<char*>(const_cast<void*>(alignUp(stackPosition)));
    auto* base = static_cast<char*>(platformStackBase());
    if (start < base) {
        size_t size = size_t(base - start) & ~size_t(7);
        if (!gc->markStack.pushStackPiece(start, size, start)) gc->markStackOverflow = 1;
    }
    gc->drainMarkStack();
}
} // namespace

void GC::scanCurrentStack() {
    spillRegistersAndCall(scanStackCallback, this);
}

void GC::handleMarkStackOverflow() {
    markRoots(true, false);
    ++nesting;
    for (int i = 0; i < kNumSizeClasses; ++i) {
        for (GCAlloc* alloc :
             {sets[kFamilyCounted][i], sets[kFamilyPointers][i], sets[kFamilyPointersFinalized][i]}) {
            for (GCBlock* block = alloc->firstBlock; block; block = block->nextBlock()) {
                char* item = block->firstItem;
                for (uint32_t k = 0; k < alloc->itemsPerBlock; ++k, item += alloc->itemSize) {
                    if ((block->markByte(item) & kStateMask) != kMark) continue;
                    markObject(item);
                    drainMarkStack();
                }
            }
        }
    }
    for (GCLargeBlock* block = largeAlloc->blocks; block; block = block->nextBlock()) {
        if (!block->containsPointers || (block->markByte & kStateMask) != kMark) continue;
        markObject(block->object());
        drainMarkStack();
    }
    --nesting;
}

void GC::incrementalMark() {
    uint32_t budget = fixedIncrement ? 1 : policy.markSliceMillis();
    TelemetrySpan span(telemetry, ".gc.Mark");
    GCPseudoFrame frame(this, "[mark]");
    auto refill = [this] {
        if (markStack.isEmpty() && barrierStack.segmentCount() > 9) markStack.transferSegment(barrierStack);
    };
    refill();
    if (markStack.isEmpty()) {
        policy.signal(CollectionPolicy::kIncrementStart);
        policy.signal(CollectionPolicy::kIncrementEnd);
        return;
    }
    ++nesting;
    policy.signal(CollectionPolicy::kIncrementStart);
    uint64_t start = policy.now();
    uint64_t objectsBefore = policy.totalObjectsMarked();
    uint64_t bytesBefore = policy.totalBytesMarked();
    uint64_t deadline = start + uint64_t(budget) * policy.ticksPerSecond() / 1000;
    do {
        if (markStack.isEmpty()) {
            refill();
            if (markStack.isEmpty()) break;
        }
        markItems(std::min<size_t>(markStack.count(), 100));
        if (sampler && sampler->samplePending) sampler->takeDueSamples();
    } while (policy.now() < deadline);
    uint64_t end = policy.now();
    policy.signal(CollectionPolicy::kIncrementEnd);
    --nesting;
    if (heap->config().memoryStats) {
        double millis = double(end - start) * 1000.0 / double(policy.ticksPerSecond());
        uint64_t kb = (policy.totalBytesMarked() - bytesBefore) / 1024;
        unsigned rate = millis > 0 ? unsigned(double(kb) / millis) : 0;
        log("[mem] mark(%d) %d objects (%d kb %u mb/s) in %.2f millis (%.4f s)\n",
            int(policy.incrementCount - markedAtStart), int(policy.totalObjectsMarked() - objectsBefore),
            int(kb), rate, millis, double(end - createdTicks) / double(policy.ticksPerSecond()));
    }
}

void GC::startIncrementalMark() {
    policy.signal(CollectionPolicy::kCollectionStart);
    markedAtStart = policy.incrementCount;
    // Marks of the last cycle, or a sweep's black allocations, may lie
    // where the remembered container was.
    barrierPassed = nullptr;
    marking = 1;
    finishLazySweep();
    if (incremental) {
        // Objects the roots reach are pushed rather than scanned at once,
        // so that the scanning waits for the time-boxed increments.
        TelemetrySpan span(telemetry, ".gc.Mark");
        uint64_t limit = markWorkLimit;
        markWorkLimit = markWork;
        markRoots(false, false);
        markWorkLimit = limit;
    }
    policy.signal(CollectionPolicy::kStartWorkEnd);
    if (incremental) incrementalMark();
}

namespace {
// The whole barrier stack onto the mark stack; when no page can be had for
// that, its top word only, with the overflow flag set so that a later pass
// moves the rest.
void moveBarrierStack(GC* gc) {
    if (!gc->markStack.transferAll(gc->barrierStack)) {
        gc->markStackOverflow = 1;
        gc->markStack.transferOne(gc->barrierStack);
    }
}
} // namespace

void GC::finishIncrementalMark(bool scanStack, bool normal) {
    if (zct.isReaping()) return;
    {
        TelemetrySpan span(telemetry, ".gc.Mark");
        ++nesting;
        drainMarkStack();
        while (markStackOverflow) {
            markStackOverflow = 0;
            handleMarkStackOverflow();
            moveBarrierStack(this);
            drainMarkStack();
        }
        finalPhaseStart = policy.now();
        policy.signal(CollectionPolicy::kFinalMarkStart);
        moveBarrierStack(this);
        markRoots(false, false);
        markRoots(false, true);
        if (scanStack)
            scanCurrentStack();
        else
            drainMarkStack();
        while (markStackOverflow) {
            markStackOverflow = 0;
            handleMarkStackOverflow();
            moveBarrierStack(this);
            markRoots(false, true);
            if (scanStack)
                scanCurrentStack();
            else
                drainMarkStack();
        }
        clearRootSentinels();
        clearMarkStacks();
        zct.releaseFreePages();
        // A protect marker lost to a failed push leaves nothing behind.
        for (GCLargeBlock* block = largeAlloc->blocks; block; block = block->nextBlock())
            block->protectFlags &= uint8_t(~kProtected);
        --nesting;
    }
    policy.signal(CollectionPolicy::kFinalMarkEnd);
    policy.signal(CollectionPolicy::kSweepStart);
    sweep();
    policy.signal(normal ? CollectionPolicy::kSweepEnd : CollectionPolicy::kSweepEndKeepBasis);
    ++collectionsCompleted;
}

void GC::clearRootSentinels() {
    GCAcquireSpinlock hold(rootLock);
    for (GCRoot* root = roots; root; root = root->nextRoot()) root->sentinel = nullptr;
}

void GC::clearMarkStacks() {
    markStack.clear();
    barrierStack.clear();
    // An abort may have left a mark step or the presweep hooks half done.
    markWorkLimit = ~uint64_t(0);
    markRecursionBudget = 20;
    presweep = 0;
}

} // namespace HXgc
