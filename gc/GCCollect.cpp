// The collection cycle: full collections and their guards, the policy-driven
// collection work, external memory accounting, the memory-statistics lines
// and the per-collector memory report; also the setting up and tearing down
// of what marking needs.
#include <cstdarg>
#include <cstdio>

#include "gc/GCCallback.h"
#include "gc/GCInternal.h"
#include "gc/GCWeakRef.h"
#include "gc/Platform.h"
#include "gc/TelemetrySpan.h"

namespace HXgc {

namespace {
// Process-wide: a memory report never starts another one.
bool dumpingMemory = false;
} // namespace

void GC::initCollection() {
    markStack.init(heap);
    barrierStack.init(heap);
    markStackOverflow = 0;
    markRecursionBudget = 20;
    weakRefTable.resize(false);
}

void GC::destroyCollection() {
    for (GCCallback* cb = callbacks; cb;) {
        GCCallback* next = cb->next_;
        cb->next_ = cb->previous_ = nullptr;
        cb->collector_ = nullptr;
        cb = next;
    }
    callbacks = nullptr;
    barrierStack.destroy();
    markStack.destroy();
    weakRefTable.release();
}

void GC::collect(bool scanStack, bool normal) {
    if (collectionOff || nesting != 0 || collecting || zct.isReaping()) return;
    ++collectionRequests_;
    TelemetrySpan span(telemetry, ".gc.Collect");
    reapZeroCountTable(scanStack);
    if (!marking) startIncrementalMark();
    if (marking) finishIncrementalMark(scanStack, normal);
    finishLazySweep();
    policy.fullCollectionRequested = false;
}

void GC::collectionWork() {
    if (collectionOff) return;
    ++collectionWorkRequests_;
    TelemetrySpan span(telemetry, ".gc.CollectionWork");
    if (incremental) {
        // A sweep, a reap or a mark step is under way: the budget stays
        // negative and the next allocation asks again.
        if (collecting || nesting != 0 || zct.isReaping()) return;
        if (!marking)
            startIncrementalMark();
        else if (policy.cycleBudgetExhausted())
            finishIncrementalMark(true, true);
        else
            incrementalMark();
    } else {
        collect(true, true);
    }
}

void GC::pauseIfCollectionImminent(double imminence) {
    double used = policy.fractionOfCycleUsed();
    if (imminence < 0.25) imminence = 0.25;
    if (imminence > 1.0) imminence = 1.0;
    if (used > imminence) collect(true, false);
}

void GC::accountExternalAlloc(uint32_t bytes, int32_t kind) {
    if (kind >= 0 && kind <= 1) externalBytes[kind] += int32_t(bytes);
    policy.externalBytes += bytes;
    policy.budgetRemaining = int32_t(uint32_t(policy.budgetRemaining) - bytes);
    if (policy.budgetRemaining < 0) collectionWork();
}

void GC::accountExternalFree(uint32_t bytes, int32_t kind) {
    if (kind >= 0 && kind <= 1) externalBytes[kind] -= int32_t(bytes);
    policy.externalBytes -= bytes;
    policy.budgetRemaining = int32_t(uint32_t(policy.budgetRemaining) + bytes);
}

void GC::log(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    platformWriteLog(buffer);

    heap->logLock().acquire();
    bool was = dumpingMemory;
    dumpingMemory = true;
    heap->logLock().release();
    if (!was && !destroying) heap->dumpMemoryInfo();
    heap->logLock().acquire();
    dumpingMemory = was;
    heap->logLock().release();
}

void GC::getAllocatorTotals(size_t& requested, size_t& inUse) const {
    requested = 0;
    inUse = bytesInUse();
}

namespace {
void writeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void writeLine(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    platformWriteLog(buffer);
}
} // namespace

void GC::dumpAllocatorLine(GCAlloc* alloc, size_t& requested, size_t& overhead) {
    requested = 0;
    size_t items, capacity;
    alloc->countItems(items, capacity);
    size_t inUse = items * alloc->itemSize;
    size_t total = capacity * alloc->itemSize;
    unsigned efficiency = total > 0 ? unsigned(inUse * 100 / total) : 100;
    if (inUse && heap->config().verbose) {
        const char* kind = alloc->counted ? "rc" : alloc->containsPointers ? "gc" : "opaque";
        writeLine(
            "[mem] gc[%d] %s allocator:   %d%% efficiency %d bytes (%d kb) in use out of %d bytes (%d kb)\n",
            int(alloc->itemSize), kind, int(efficiency), int(inUse), int(inUse / 1024), int(total),
            int(total / 1024));
    }
    overhead += total - inUse;
}

void GC::dumpMemoryInfo() {
    size_t requested, inUse;
    getAllocatorTotals(requested, inUse);
    size_t owned = size_t(policy.blocksOwned()) * 4096;
    GCHeap::printMemoryLine("[mem] \tmanaged overhead ", owned > inUse ? owned - inUse : 0, owned);
    uint64_t m = (policy.startWorkTotal + policy.incrementTotal) * 1000 / policy.ticksPerSecond();
    uint64_t bytes = 0;
    for (int k = 0; k < 3; ++k) bytes += policy.bytesMarkedTotal[k] + policy.bytesMarked[k];
    if (m && bytes) writeLine("[mem] \tmark rate %u mb/s\n", unsigned(bytes / (m * 1024)));
    writeLine("[mem] \tmark increments %d\n", int(policy.incrementCount));
    writeLine("[mem] \tsweeps %d \n", sweepCount);
    size_t overhead = 0;
    for (Family family :
         {kFamilyCounted, kFamilyPointers, kFamilyPointersFinalized, kFamilyPlain, kFamilyFinalized})
        for (int i = 0; i < kNumSizeClasses; ++i) dumpAllocatorLine(sets[family][i], requested, overhead);
    writeLine("Overhead %u bytes (%u kb)\n", unsigned(overhead), unsigned(overhead / 1024));
}

} // namespace HXgc
