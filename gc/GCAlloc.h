// The small-object allocator of one size class and one family of object
// properties. Items live in one-page blocks: a header at the start of the
// page, the items at its end. Allocation and explicit free work on a LIFO
// quick list of free items; sweeping is lazy and per block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/GCAllocBase.h"
#include "gc/GCBlockHeader.h"

namespace HXgc {

class GC;
class GCHeap;

// A small-object block's header.
struct GCBlock : GCBlockHeader {
    GCBlock* prev;     // all-blocks order
    void* freeList;    // the block's own free items, linked through their first word
    GCBlock* prevFree; // free-block list or pending-sweep list
    GCBlock* nextFree;
    uint16_t numFree;
    uint8_t blockFlags;
    uint8_t sweepEpoch; // bit 0: the collector's epoch when last finalized
    char* firstItem;

    GCBlock* nextBlock() const { return static_cast<GCBlock*>(next); }
    static GCBlock* of(const void* item) { return static_cast<GCBlock*>(GCBlockHeader::of(item)); }
};

enum BlockFlags : uint8_t {
    kBlockPendingSweep = 1,
    kBlockHasWeakRef = 2,
};

class GCAlloc : public GCAllocBase {
public:
    static constexpr uint32_t kPageSize = 4096;
    // The header, rounded to 8 so that items keep 8-byte alignment.
    static constexpr uint32_t kHeaderBytes = (sizeof(GCBlock) + 7) & ~uint32_t(7);
    // Bytes of a block that items of one class share.
    static constexpr uint32_t kItemArea = kPageSize - kHeaderBytes;

    // size is rounded up to a multiple of 8.
    GCAlloc(GC* gc, uint32_t size, bool containsPointers, bool counted, bool finalized, uint32_t classIndex,
            uint8_t kind);
    ~GCAlloc() override;

    // flags: those of GC::allocate; this uses 0x14 (initial mark flags) and
    // 0x20 (may fail). Null only with 0x20 when no page can be had.
    inline void* allocItem(uint32_t flags);
    void freeItem(void* item) override;
    // The explicit free with its common case inline: an allocated item of a
    // block without flags, no marking, no profiling.
    inline void freeItemInline(void* item);
    // Clears a whole item with fixed-size stores (for counted items, which
    // come back as they were freed).
    void zeroItem(void* item) const;

    // The sweep's calls.
    void finalize();
    void sweepPendingBlocks();
    void coalesceQuickList();
    void clearMarks();
    bool sweepBlock(GCBlock* block); // true when the block was released
    void sweepBlockItems(GCBlock* block);
    void freeBlock(GCBlock* block);

    // Statistics.
    void getUsageInfo(size_t& askSize, size_t& allocatedSize) const;
    void countItems(size_t& itemsInUse, size_t& itemCapacity) const;

    // The item containing an interior address of one of this allocator's
    // blocks (at or above firstItem): a multiplication and a shift.
    char* itemStart(const GCBlock* block, uintptr_t address) const {
        uintptr_t offset = address - reinterpret_cast<uintptr_t>(block->firstItem);
        uint32_t index = uint32_t((offset * indexMultiplier) >> indexShift);
        return block->firstItem + size_t(index) * itemSize;
    }

    GCBlock* firstBlock = nullptr;
    GCBlock* lastBlock = nullptr;
    GCBlock* firstFree = nullptr;
    GCBlock* needsSweep = nullptr;
    void* quickList = nullptr;
    int32_t quickCapacity = 0;
    int32_t quickObtained = 0;
    uint32_t itemSize;
    uint32_t itemsPerBlock;
    int32_t bytesInUse = 0;
    uint32_t markShift;
    uint32_t markTableBytes;
    uint32_t classIndex;
    uint8_t marksInBlock;
    uint8_t kind;
    uint16_t indexMultiplier;
    uint16_t indexShift;
    uint8_t containsPointers;
    uint8_t counted;
    uint8_t finalized;
    uint8_t finalizing = 0;
    GC* gc;
    GCHeap* heap; // the collector's
    // The heap's hooks flag, read on the fast paths (which so need no more
    // of the heap than this).
    const std::atomic<bool>* hooks;

private:
    void* allocSlow(uint32_t flags);
    GCBlock* createBlock(bool mayFail);
    void fillQuickList(GCBlock* block);
    void freeSlow(GCBlock* block, void* item);
    void pushQuick(void* item);
    void refillQuickCapacity();
    void queueBlocksForSweep();
    void finalizeBlocks();
    void unlinkBlock(GCBlock* block);
    void addToFreeList(GCBlock* block);
    void removeFromFreeList(GCBlock* block);
    void addToSweepList(GCBlock* block);
    void removeFromSweepList(GCBlock* block);
    void resetFreeItemMarks(GCBlock* block);
    void* takeQuick(uint32_t flags);
    // Tells the heap's hooks of an item the fast path handed out.
    void reportQuickAlloc(void* item);
    void checkLinks(GCBlock* block) const;
};

} // namespace HXgc
