// A collector's zero-count table: the counted objects that no counted slot
// refers to. New counted objects and objects whose count drops to zero are
// appended; an increment takes an object out again by nulling its entry. A
// reap (when the current page fills, when a thread first enters or last
// leaves the collector, and before a collection) first pins every counted
// object that a word on the thread's stack or in one of the collector's RC
// root segments seems to point at, then destroys and frees every entry that
// is neither referenced nor pinned. Pinned entries stay for the next reap.
//
// Entries are object pointers in pages of 1,024 (two of the heap's 4 KB
// pages with 8-byte pointers, so that a page holds as many objects between
// reaps as with 4-byte ones); a 20-bit index names page (index /
// kEntriesPerPage) and slot. The page table has room for every page of the
// 2^20 entries the index can name. While the collector sweeps, new
// entries go to a separate sweep area (only objects the sweep keeps are
// taken); with deferred reference counting off the table refuses every
// object. The inline add always fails in both cases because cursor and
// limit are placed so, which keeps the fast path to one comparison.
#pragma once

#include <cstdint>

#include "gc/RCObject.h"

namespace HXgc {

class GC;

class ZeroCountTable {
public:
    using Entry = RCObject*;
    using Page = Entry*;

    static constexpr uint32_t kHeapPageBytes = 4096;
    static constexpr uint32_t kEntriesPerPage = 1024;
    static constexpr uint32_t kPageBytes = kEntriesPerPage * sizeof(Entry);
    // Heap pages of one table page, and of the page table.
    static constexpr uint32_t kHeapPagesPerPage = kPageBytes / kHeapPageBytes;
    static constexpr uint32_t kPageShift = __builtin_ctz(kEntriesPerPage);
    static constexpr uint32_t kMaxEntries = 1u << 20;
    static constexpr uint32_t kMaxPages = kMaxEntries / kEntriesPerPage;
    static constexpr uint32_t kPageTablePages = kMaxPages * sizeof(Page) / kHeapPageBytes;

    // Zero-fills every field.
    void clear();
    // The page table and the first entry page; the collector must be set up
    // far enough for its heap and its deferred-counting switch.
    void init(GC* gc);
    void destroy();

    // Enters a counted object whose count byte is 1 and which is not in the
    // table. The object may be refused (full table, no page, counting off,
    // or the sweep is about to free it): it then keeps count byte 1 outside
    // the table and is left to mark and sweep.
    inline void add(RCObject* object);
    void addSlow(RCObject* object);
    // Takes an object that is in the table out of it (its entry becomes
    // null; the count word keeps its count byte and bits 28-30).
    inline void remove(RCObject* object);

    // Destroys every unreferenced, unpinned entry. scanStack: pin what the
    // calling thread's stack refers to (RC root segments are always
    // scanned). Nothing happens while the collector sweeps, while a reap
    // runs, or with an empty table.
    void reap(bool scanStack);

    void beginSweep();
    void endSweep();
    // After an out-of-memory abort unwound a reap or a sweep.
    void resetAfterAbort();
    // Gives the spare pages back to the page heap.
    void releaseFreePages();

    bool isReaping() const { return reaping; }
    bool inSweepMode() const { return sweepMode; }
    // Slots in use in the active area (removed entries included).
    uint32_t size() const { return sweepMode ? sweepCount : count; }
    uint32_t pages() const { return uint32_t(pageTableEnd - pageTableBegin); }
    uint32_t sparePages() const;
    // The entry of an index (null for a removed object).
    Entry entryAt(uint32_t index) const {
        return pageTableBegin[index >> kPageShift][index & (kEntriesPerPage - 1)];
    }

    // What the last reap did (diagnostics and tests).
    struct ReapResult {
        uint32_t reaped = 0;
        uint64_t reapedBytes = 0;
        uint32_t pinned = 0;
    };
    const ReapResult& lastReap() const { return lastReap_; }
    uint32_t reapCount() const { return reapCount_; }

    // Fields; the inline add reads cursor, limit, count and enterMask.
    GC* gc;
    Page* pageTableBegin;
    Page* pageTableEnd;
    uint8_t reaping;
    // Pages the table may still grow by before a full page forces a reap:
    // 0 at first, the policy's allowance after each forced reap.
    int32_t growthAllowance;
    Page pageStart;
    Entry* cursor;
    Entry* limit;
    uint32_t count;
    // kKeepOnEnter, or kKeepOnLeave while a reap runs (the pin bit of an
    // object entering during the reap survives).
    uint32_t enterMask;
    uint8_t sweepMode;
    Page sweepPageStart;
    Entry* sweepCursor;
    Entry* sweepLimit;
    uint32_t sweepCount;
    // Where the running reap puts pinned entries: pages of their own, in a
    // page table of their own that becomes the table's when the reap ends.
    Entry* pinnedCursor;
    Entry* pinnedLimit;
    uint32_t pinnedCount;
    Page* pinnedTableBegin;
    Page* pinnedTableEnd;
    // Spare pages, linked through their first word.
    Page freePages;

private:
    friend struct ZeroCountTableScan;

    static void store(RCObject* object, Entry*& at, uint32_t& counter, uint32_t mask) {
        *at++ = object;
        object->composite =
            (object->composite & mask) | (counter++ << RCObject::kIndexShift) | RCObject::kInTable;
    }
    void removeWhileReaping(RCObject* object);
    Page takePage();
    void pushFreePage(Page page);
    bool keepPinned(RCObject* object, uint32_t word);
    void pin(bool scanStack);
    void pinRange(const void* start, const void* end);
    void writeReapLine(uint64_t startTicks, uint32_t pagesBefore);

    ReapResult lastReap_;
    uint32_t reapCount_;
};

inline void ZeroCountTable::add(RCObject* object) {
    if (cursor < limit)
        store(object, cursor, count, enterMask);
    else
        addSlow(object);
}

inline void ZeroCountTable::remove(RCObject* object) {
    if (reaping) {
        removeWhileReaping(object);
    } else {
        uint32_t index = (object->composite & RCObject::kIndexMask) >> RCObject::kIndexShift;
        pageTableBegin[index >> kPageShift][index & (kEntriesPerPage - 1)] = nullptr;
    }
    object->composite &= RCObject::kKeepOnLeave;
}

} // namespace HXgc
