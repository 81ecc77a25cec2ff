// The scratch allocators of a paint: items (runs, active edges) or bytes
// handed out of blocks that are kept from paint to paint and rewound after
// each one, so that converting rows never touches the heap once the blocks
// exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class BlockAllocator {
public:
    // perBlock items of itemSize bytes each; the block array starts with
    // capacity entries.
    BlockAllocator(int32_t perBlock, int32_t itemSize, int32_t capacity);
    ~BlockAllocator();
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // The next item of the current block, or of the next block (kept or made);
    // null when the block array cannot grow or the block cannot be had.
    void* allocate() {
        if (used_ < perBlock_ && current_) return current_ + size_t(used_++) * size_t(itemSize_);
        return allocateBlock();
    }
    // Back to the first item of the kept blocks; the blocks stay.
    void rewind();
    // Frees every block but the first and rewinds onto it.
    void reset();

    int32_t itemSize() const { return itemSize_; }
    int32_t perBlock() const { return perBlock_; }
    int32_t blockIndex() const { return blockIndex_; }
    int32_t used() const { return used_; }
    // Blocks allocated and kept.
    int32_t blockCount() const;
    // Items handed out since the last rewind.
    int64_t handedOut() const { return blockIndex_ < 0 ? 0 : int64_t(blockIndex_) * perBlock_ + used_; }

private:
    void* allocateBlock();

    int32_t used_;
    int32_t perBlock_;
    uint8_t* current_ = nullptr;
    uint8_t** blocks_ = nullptr;
    int32_t blockIndex_ = -1;
    int32_t blockCapacity_;
    int32_t itemSize_;
    // One past the last entry that may hold a block: reset frees only up
    // to it, not over the whole array.
    int32_t blocksReach_ = 0;
};

// The fill stacks that a paint's runs record, 240 to a block, for one
// anti-alias factor (which sets how many subpixel rows a run records). A
// paint makes a pixel row's runs as it paints them, from the spans its
// subpixel rows recorded, so only the stacks come from blocks. Stacks may
// outlive the row, and every rewind or reset starts a new stack epoch,
// after which none handed out before may be used.
class RRunAllocator : private BlockAllocator {
public:
    static constexpr int32_t kStacksPerBlock = 240;
    explicit RRunAllocator(int32_t aaFactor);
    int32_t aaFactor() const { return aaFactor_; }

    void* allocateStack() { return allocate(); }
    int32_t stackSize() const { return itemSize(); }
    int64_t stacksHandedOut() const { return handedOut(); }
    uint32_t stackEpoch() const { return stackEpoch_; }
    void rewindStacks() {
        BlockAllocator::rewind();
        ++stackEpoch_;
    }
    void rewind() { rewindStacks(); }
    void reset() {
        BlockAllocator::reset();
        ++stackEpoch_;
    }
    using BlockAllocator::blockCount;

private:
    int32_t aaFactor_;
    uint32_t stackEpoch_ = 0;
};

// 1,170 active edges per block.
class RActiveEdgeAllocator : public BlockAllocator {
public:
    static constexpr int32_t kPerBlock = 1170;
    RActiveEdgeAllocator();
};

// Byte ranges out of 65,536-byte blocks (or larger ones for larger
// requests), 16-byte aligned, living until the allocator is rewound.
class TempAlloc {
public:
    static constexpr size_t kBlockSize = 65536;
    static constexpr int32_t kBlockEntries = 1024;

    TempAlloc() = default;
    ~TempAlloc();
    TempAlloc(const TempAlloc&) = delete;
    TempAlloc& operator=(const TempAlloc&) = delete;

    // n bytes, or null past the last block entry or when memory runs out.
    void* allocate(size_t n);
    void rewind();
    // Frees every block but the first and rewinds.
    void reset();
    int32_t blockIndex() const { return blockIndex_; }

private:
    struct Block {
        uint8_t* bytes = nullptr;
        size_t size = 0;
    };
    size_t used_ = 0;
    int32_t blockIndex_ = -1;
    int32_t blocksReach_ = 0;
    Block blocks_[kBlockEntries];
};

// One band's allocators, as the render host lends them.
struct BandAllocatorSet {
    RRunAllocator* runs = nullptr;
    RActiveEdgeAllocator* activeEdges = nullptr;
    TempAlloc* temp = nullptr;
};

// The 16 sets the render host owns: set 0 for main contexts, set i + 1 for
// band i. Made on first use; the run allocator is made again for another
// anti-alias factor.
class BandAllocators {
public:
    static constexpr int32_t kSets = 16;
    BandAllocators() = default;
    ~BandAllocators();
    BandAllocators(const BandAllocators&) = delete;
    BandAllocators& operator=(const BandAllocators&) = delete;

    // Null pointers for an index outside 0..15.
    BandAllocatorSet lend(int32_t index, int32_t aaFactor);

private:
    BandAllocatorSet sets_[kSets];
};

} // namespace player
