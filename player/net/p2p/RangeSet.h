// Sets of unsigned 64-bit numbers (sequence numbers received, fragments and
// objects held or wanted) as ascending lists of inclusive ranges that neither
// overlap nor adjoin. Consecutive values cost one range. Additions walk from
// the back, since numbers mostly arrive in order; removal and lookup walk
// from the front.
#pragma once

#include <cstdint>

#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class Range : public RefObject {
public:
    Range(uint64_t low, uint64_t high) : low(low), high(high) {}
    // An empty argument range changes nothing.
    void extend(uint64_t otherLow, uint64_t otherHigh);
    int intersect(const Range* other);
    // Overlap or adjacency.
    int touches(uint64_t otherLow, uint64_t otherHigh) const;
    int isEmpty() const { return high < low; }

    uint64_t low;
    uint64_t high;
};

using RangeVisitor = int (*)(uint64_t low, uint64_t high, void* context);
using ValueVisitor = int (*)(uint64_t value, void* context);

class RangeSet : public RefObject {
public:
    RangeSet();

    void addRange(uint64_t low, uint64_t high);
    void add(uint64_t value) { addRange(value, value); }
    void removeRange(uint64_t low, uint64_t high);
    void remove(uint64_t value) { removeRange(value, value); }
    int contains(uint64_t value) const;
    // Null (and the set itself) change nothing.
    void addAll(const RangeSet* other);
    // Null changes nothing; the set itself empties it.
    void removeAll(const RangeSet* other);
    void addComplementOf(const RangeSet* other);
    void intersectWith(const RangeSet* other);
    void clear() { ranges_.clear(); }
    int isEmpty() const { return ranges_.count() == 0; }
    int32_t rangeCount() const { return ranges_.count(); }
    uint64_t lowest() const;
    uint64_t highest() const;
    const Range* firstRange() const { return rangeAt(ranges_.next(0)); }
    const Range* lastRange() const { return rangeAt(ranges_.previous(0)); }
    // The number of values; all ones for the whole space.
    uint64_t valueCount() const;
    // fn per range while it answers exactly 1: the first other answer, or
    // 0 after the last range; non-zero without fn.
    int forEachRange(RangeVisitor fn, void* context) const;
    // fn per value while it answers non-zero.
    void forEachValue(ValueVisitor fn, void* context) const;

    const IndexList& ranges() const { return ranges_; }

private:
    Range* rangeAt(int32_t index) const {
        return static_cast<Range*>(static_cast<RefObject*>(ranges_.at(index)));
    }
    void insertRange(uint64_t low, uint64_t high, int32_t index, int after);

    IndexList ranges_;
};

} // namespace rtmfp
