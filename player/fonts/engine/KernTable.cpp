#include "player/fonts/engine/KernTable.h"

namespace fonts {

KernTable* readKernTable(FontAllocator* allocator, int32_t* err, TableStream* s) {
    uint32_t head = readU32(s, err, 0);
    if (*err != 0) return nullptr;
    bool apple = head == 0x00010000;
    uint32_t count;
    int64_t first;
    if (apple) {
        count = readU32(s, err, 4);
        first = 8;
    } else if (head > 0xFFFF) {
        setFontError(err, FontErrorCode::KernBadVersion);
        return nullptr;
    } else {
        count = head;
        first = 4;
    }
    if (*err != 0 || count == 0) return nullptr;
    // Each subtable has a 6-byte (Microsoft) or 8-byte (Apple) header: a
    // count the table cannot hold is refused before its entries are taken.
    int64_t headerSize = apple ? 8 : 6;
    if (count > 0x0FFFFFFF || int64_t(count) * headerSize > streamLength(s) - first) {
        setFontError(err, FontErrorCode::KernTooManySubtables);
        return nullptr;
    }
    auto* t = fontAllocZeroed<KernTable>(allocator, err, FontErrorCode::KernNoMemory);
    if (!t) return nullptr;
    t->entries =
        fontAllocZeroed<KernSubtableEntry>(allocator, err, FontErrorCode::KernEntriesNoMemory, count);
    if (!t->entries) {
        fontFree(allocator, t);
        return nullptr;
    }
    t->allocator = allocator;
    t->stream = s;
    t->count = count;
    bool anyUsed = false;
    int64_t c = first;
    for (uint32_t i = 0; i < count && *err == 0; ++i) {
        KernSubtableEntry& e = t->entries[i];
        int64_t length, data;
        uint32_t coverage = readU16(s, err, c + 4);
        bool used;
        if (apple) {
            length = readU32(s, err, c);
            e.format = static_cast<int32_t>(coverage & 0xFF);
            data = c + 8;
            used = (coverage & 0xC000) == 0 && readU16(s, err, c + 6) == 0;
        } else {
            length = readU16(s, err, c + 2);
            e.format = static_cast<int32_t>(coverage >> 8);
            data = c + 6;
            used = (coverage & 7) == 1;
        }
        e.headerOffset = static_cast<int32_t>(c);
        if (used && e.format == 0) {
            e.pairCountMinus1 = static_cast<int32_t>(readU16(s, err, data)) - 1;
            e.dataOffset = static_cast<int32_t>(data + 8);
        } else if (used && e.format == 2) {
            e.pairCountMinus1 = -1;
            e.dataOffset = static_cast<int32_t>(data);
        } else {
            used = false;
        }
        anyUsed |= used;
        c += length;
        if (c > INT32_MAX) break;
    }
    if (!anyUsed || *err != 0) {
        destroyKernTable(t);
        return nullptr;
    }
    return t;
}

void destroyKernTable(KernTable* t) {
    if (!t) return;
    fontFree(t->allocator, t->entries);
    fontFree(t->allocator, t);
}

void kernPairValue(int32_t* err, KernTable* t, uint32_t left, uint32_t right, int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    if (!t) return;
    TableStream* s = t->stream;
    for (uint32_t i = 0; i < t->count; ++i) {
        const KernSubtableEntry& e = t->entries[i];
        if (e.dataOffset == 0) continue;
        if (e.format == 0) {
            uint32_t key = (left << 16) | (right & 0xFFFF);
            int64_t lo = 0, hi = e.pairCountMinus1;
            while (lo <= hi && *err == 0) {
                int64_t mid = (lo + hi) / 2;
                int64_t pair = int64_t(e.dataOffset) + 6 * mid;
                uint32_t found = readU32(s, err, pair);
                if (key < found) {
                    hi = mid - 1;
                } else if (key > found) {
                    lo = mid + 1;
                } else {
                    *dx += readS16(s, err, pair + 4);
                    break;
                }
            }
        } else {
            int64_t h = e.headerOffset;
            int64_t leftTable = h + readU16(s, err, e.dataOffset + 2);
            int64_t rightTable = h + readU16(s, err, e.dataOffset + 4);
            uint32_t leftFirst = readU16(s, err, leftTable), leftCount = readU16(s, err, leftTable + 2);
            uint32_t rightFirst = readU16(s, err, rightTable), rightCount = readU16(s, err, rightTable + 2);
            if (left < leftFirst || left - leftFirst >= leftCount || right < rightFirst ||
                right - rightFirst >= rightCount)
                continue;
            uint32_t leftValue = readU16(s, err, leftTable + 4 + 2 * int64_t(left - leftFirst));
            uint32_t rightValue = readU16(s, err, rightTable + 4 + 2 * int64_t(right - rightFirst));
            *dx += readS16(s, err, h + leftValue + rightValue);
        }
    }
}

} // namespace fonts
