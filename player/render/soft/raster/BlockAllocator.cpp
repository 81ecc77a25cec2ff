#include "player/render/soft/raster/BlockAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "player/render/soft/raster/RasterContext.h"

namespace player {

BlockAllocator::BlockAllocator(int32_t perBlock, int32_t itemSize, int32_t capacity)
    : used_(perBlock), perBlock_(perBlock), blockCapacity_(capacity), itemSize_(itemSize) {
    blocks_ = static_cast<uint8_t**>(std::calloc(size_t(capacity), sizeof(uint8_t*)));
    if (!blocks_) blockCapacity_ = 0;
}

BlockAllocator::~BlockAllocator() {
    for (int32_t i = 0; i < blockCapacity_; ++i) std::free(blocks_[i]);
    std::free(blocks_);
}

void* BlockAllocator::allocateBlock() {
    const int32_t next = blockIndex_ + 1;
    if (next >= blockCapacity_) {
        const int32_t grown = blockCapacity_ ? blockCapacity_ * 2 : 16;
        auto* array = static_cast<uint8_t**>(std::realloc(blocks_, size_t(grown) * sizeof(uint8_t*)));
        if (!array) return nullptr;
        std::memset(array + blockCapacity_, 0, size_t(grown - blockCapacity_) * sizeof(uint8_t*));
        blocks_ = array;
        blockCapacity_ = grown;
    }
    if (!blocks_[next]) {
        // Cache-line aligned, so that items of a line's multiple in size
        // (active edges) start lines.
        const size_t bytes = (size_t(perBlock_) * size_t(itemSize_) + 63) & ~size_t(63);
        blocks_[next] = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
        if (!blocks_[next]) return nullptr;
        if (next >= blocksReach_) blocksReach_ = next + 1;
    }
    blockIndex_ = next;
    current_ = blocks_[next];
    used_ = 1;
    return current_;
}

void BlockAllocator::rewind() {
    used_ = perBlock_;
    blockIndex_ = -1;
    current_ = nullptr;
}

void BlockAllocator::reset() {
    for (int32_t i = 1; i < blocksReach_; ++i) {
        std::free(blocks_[i]);
        blocks_[i] = nullptr;
    }
    blocksReach_ = blocksReach_ > 0 ? 1 : 0;
    if (blockCapacity_ > 0 && blocks_[0]) {
        used_ = 0;
        blockIndex_ = 0;
        current_ = blocks_[0];
    } else {
        rewind();
    }
}

int32_t BlockAllocator::blockCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < blockCapacity_; ++i) n += blocks_[i] != nullptr;
    return n;
}

RRunAllocator::RRunAllocator(int32_t aaFactor)
    : BlockAllocator(kStacksPerBlock, int32_t(sizeof(RunStack)), 1024), aaFactor_(aaFactor) {}

RActiveEdgeAllocator::RActiveEdgeAllocator() : BlockAllocator(kPerBlock, int32_t(sizeof(ActiveEdge)), 1024) {}

TempAlloc::~TempAlloc() {
    for (Block& b : blocks_) std::free(b.bytes);
}

void* TempAlloc::allocate(size_t n) {
    n = (n + 15) & ~size_t(15);
    if (blockIndex_ >= 0 && used_ + n < blocks_[blockIndex_].size) {
        void* p = blocks_[blockIndex_].bytes + used_;
        used_ += n;
        return p;
    }
    const int32_t next = blockIndex_ + 1;
    if (next >= kBlockEntries) return nullptr;
    Block& block = blocks_[next];
    if (!block.bytes || block.size < n) {
        const size_t size = n > kBlockSize ? n : kBlockSize;
        void* bytes = std::aligned_alloc(16, (size + 15) & ~size_t(15));
        if (!bytes) return nullptr;
        std::free(block.bytes);
        block.bytes = static_cast<uint8_t*>(bytes);
        block.size = size;
        if (next >= blocksReach_) blocksReach_ = next + 1;
    }
    blockIndex_ = next;
    used_ = n;
    return block.bytes;
}

void TempAlloc::rewind() {
    blockIndex_ = -1;
    used_ = 0;
}

void TempAlloc::reset() {
    for (int32_t i = 1; i < blocksReach_; ++i) {
        std::free(blocks_[i].bytes);
        blocks_[i] = Block{};
    }
    blocksReach_ = blocksReach_ > 0 ? 1 : 0;
    rewind();
}

BandAllocators::~BandAllocators() {
    for (BandAllocatorSet& set : sets_) {
        delete set.runs;
        delete set.activeEdges;
        delete set.temp;
    }
}

BandAllocatorSet BandAllocators::lend(int32_t index, int32_t aaFactor) {
    if (index < 0 || index >= kSets) return {};
    BandAllocatorSet& set = sets_[index];
    if (set.runs && set.runs->aaFactor() != aaFactor) {
        delete set.runs;
        set.runs = nullptr;
    }
    if (!set.runs) set.runs = new RRunAllocator(aaFactor);
    if (!set.activeEdges) set.activeEdges = new RActiveEdgeAllocator();
    if (!set.temp) set.temp = new TempAlloc();
    return set;
}

} // namespace player
