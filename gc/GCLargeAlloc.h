// The allocator of managed objects larger than the largest size class:
// each gets a run of whole pages, with a GCLargeBlock header at the start of
// the first page and the object right after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GCAllocBase.h"
#include "gc/GCBlockHeader.h"

namespace HXgc {

class GC;

struct GCLargeBlock : GCBlockHeader {
    uint8_t markByte;     // marks points here
    uint8_t protectFlags; // 1: marking scans the object in pieces and has not finished it

    GCLargeBlock* nextBlock() const { return static_cast<GCLargeBlock*>(next); }
    char* object() { return reinterpret_cast<char*>(this) + kObjectOffset; }
    static GCLargeBlock* of(const void* object) {
        return static_cast<GCLargeBlock*>(GCBlockHeader::of(object));
    }

    // Where the object starts in its first page (16-byte aligned).
    static const uint32_t kObjectOffset;
};

enum LargeProtectFlags : uint8_t { kProtected = 1 };

class GCLargeAlloc : public GCAllocBase {
public:
    static constexpr uint32_t kObjectOffset = (sizeof(GCBlockHeader) + 2 + 15) & ~uint32_t(15);
    // Requests from this size on overflow the page arithmetic.
    static constexpr uint32_t kTooLarge = uint32_t(0) - (4096 + kObjectOffset);

    explicit GCLargeAlloc(GC* gc) : gc(gc) {}
    // Releases nothing: the collector frees the blocks before.
    ~GCLargeAlloc() override = default;

    // size: the requested bytes (a multiple of 8 from GC::allocate).
    void* allocItem(uint32_t size, uint32_t flags);
    void freeItem(void* item) override;
    void finalize();
    void clearMarks();
    void getUsageInfo(size_t& askSize, size_t& allocatedSize) const;

    // Pages a request of size bytes takes, and its usable size.
    static uint32_t pagesFor(uint32_t size) { return (size + kObjectOffset + 4095) >> 12; }

    GCLargeBlock* blocks = nullptr;
    uint8_t finalizing = 0;
    uint32_t totalBytes = 0;
    GC* gc;
};

inline const uint32_t GCLargeBlock::kObjectOffset = GCLargeAlloc::kObjectOffset;

} // namespace HXgc
