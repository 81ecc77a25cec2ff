#include "player/net/p2p/CountedRangeSet.h"

namespace rtmfp {

CountedRangeSet::CountedRangeSet() : pieces_(retainObject, releaseObject) {}

int32_t CountedRangeSet::insertPiece(uint64_t low, uint64_t high, int32_t count, int32_t index, int after) {
    Ref<CountedRange> piece = Ref<CountedRange>::adopt(new CountedRange(low, high, count));
    return pieces_.insert(static_cast<RefObject*>(piece.get()), index, after);
}

void CountedRangeSet::addRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    uint64_t cur = low;
    int32_t i = pieces_.next(0);
    while (i > 0 && pieceAt(i)->high < cur) i = pieces_.next(i);
    for (;;) {
        if (i <= 0 || pieceAt(i)->low > high) {
            // Before i, or at the end when the walk ran out (i is 0 then).
            insertPiece(cur, high, 1, i > 0 ? i : 0, 0);
            return;
        }
        CountedRange* p = pieceAt(i);
        if (cur < p->low) {
            insertPiece(cur, p->low - 1, 1, i, 0);
        } else if (cur > p->low) {
            insertPiece(p->low, cur - 1, p->count, i, 0);
            p->low = cur;
        }
        int32_t before = p->count;
        ++p->count;
        if (high < p->high) {
            uint64_t top = p->high;
            p->high = high;
            insertPiece(high + 1, top, before, i, 1);
            return;
        }
        if (p->high == ~uint64_t(0)) return;
        cur = p->high + 1;
        // The range ended with this piece: nothing is left to count.
        if (cur > high) return;
        i = pieces_.next(i);
    }
}

void CountedRangeSet::addAll(const RangeSet* set) {
    if (!set) return;
    const IndexList& ranges = set->ranges();
    for (int32_t i = ranges.next(0); i > 0; i = ranges.next(i)) {
        const auto* r = static_cast<const Range*>(static_cast<RefObject*>(ranges.at(i)));
        addRange(r->low, r->high);
    }
}

void CountedRangeSet::countsFor(const RangeSet* set, ObjectList* out) const {
    if (!set || !out) return;
    const IndexList& wanted = set->ranges();
    auto emit = [out](uint64_t low, uint64_t high, int32_t count) {
        out->add(static_cast<RefObject*>(new CountedRange(low, high, count)));
    };
    int32_t position = pieces_.next(0);
    for (int32_t w = wanted.next(0); w > 0; w = wanted.next(w)) {
        const auto* range = static_cast<const Range*>(static_cast<RefObject*>(wanted.at(w)));
        uint64_t cur = range->low;
        uint64_t high = range->high;
        while (position > 0 && pieceAt(position)->high < cur) position = pieces_.next(position);
        while (position > 0 && pieceAt(position)->low <= high) {
            const CountedRange* p = pieceAt(position);
            uint64_t meetLow = p->low > cur ? p->low : cur;
            uint64_t meetHigh = p->high < high ? p->high : high;
            if (cur < meetLow) emit(cur, meetLow - 1, 0);
            emit(meetLow, meetHigh, p->count);
            if (meetHigh == ~uint64_t(0)) return;
            cur = meetHigh + 1;
            if (p->high > high) break;
            position = pieces_.next(position);
        }
        if (cur <= high) emit(cur, high, 0);
    }
}

} // namespace rtmfp
