#include "player/net/p2p/RangeSet.h"

namespace rtmfp {

namespace {
constexpr uint64_t kAllOnes = ~uint64_t(0);
uint64_t saturatedSuccessor(uint64_t v) {
    return v == kAllOnes ? v : v + 1;
}
uint64_t saturatedPredecessor(uint64_t v) {
    return v == 0 ? 0 : v - 1;
}
} // namespace

void Range::extend(uint64_t otherLow, uint64_t otherHigh) {
    if (otherHigh < otherLow) return;
    if (otherLow < low) low = otherLow;
    if (otherHigh > high) high = otherHigh;
}

int Range::intersect(const Range* other) {
    if (!other || other->high < low || high < other->low) return 0;
    if (other->low > low) low = other->low;
    if (other->high < high) high = other->high;
    return 1;
}

int Range::touches(uint64_t otherLow, uint64_t otherHigh) const {
    return low <= saturatedSuccessor(otherHigh) && high >= saturatedPredecessor(otherLow);
}

RangeSet::RangeSet() : ranges_(retainObject, releaseObject) {}

void RangeSet::insertRange(uint64_t low, uint64_t high, int32_t index, int after) {
    Ref<Range> range = Ref<Range>::adopt(new Range(low, high));
    ranges_.insert(static_cast<RefObject*>(range.get()), index, after);
}

void RangeSet::addRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    uint64_t above = saturatedSuccessor(high);
    uint64_t below = saturatedPredecessor(low);
    for (int32_t i = ranges_.previous(0); i > 0; i = ranges_.previous(i)) {
        Range* r = rangeAt(i);
        if (r->low > above) continue;
        if (r->high >= below) {
            r->extend(low, high);
            // Swallow the ranges in front that the grown one now reaches.
            for (int32_t j = ranges_.previous(i); j > 0; j = ranges_.previous(i)) {
                Range* before = rangeAt(j);
                if (before->high + 1 < r->low) break;
                if (before->low < r->low) r->low = before->low;
                ranges_.removeAt(j);
            }
            return;
        }
        insertRange(low, high, i, 1);
        return;
    }
    insertRange(low, high, 0, 1);
}

void RangeSet::removeRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    for (int32_t i = ranges_.next(0); i > 0;) {
        Range* r = rangeAt(i);
        int32_t following = ranges_.next(i);
        if (r->high < low) {
            i = following;
            continue;
        }
        if (r->low > high) return;
        if (r->low < low && r->high > high) {
            uint64_t top = r->high;
            r->high = low - 1;
            insertRange(high + 1, top, i, 1);
            return;
        }
        if (r->low < low) {
            r->high = low - 1;
        } else if (r->high > high) {
            r->low = high + 1;
            return;
        } else {
            ranges_.removeAt(i);
        }
        i = following;
    }
}

int RangeSet::contains(uint64_t value) const {
    for (int32_t i = ranges_.next(0); i > 0; i = ranges_.next(i)) {
        const Range* r = rangeAt(i);
        if (r->low <= value && value <= r->high) return 1;
    }
    return 0;
}

void RangeSet::addAll(const RangeSet* other) {
    if (!other || other == this) return;
    for (int32_t i = other->ranges_.next(0); i > 0; i = other->ranges_.next(i)) {
        const Range* r = other->rangeAt(i);
        addRange(r->low, r->high);
    }
}

void RangeSet::removeAll(const RangeSet* other) {
    if (!other) return;
    if (other == this) {
        clear();
        return;
    }
    for (int32_t i = other->ranges_.next(0); i > 0; i = other->ranges_.next(i)) {
        const Range* r = other->rangeAt(i);
        removeRange(r->low, r->high);
    }
}

void RangeSet::addComplementOf(const RangeSet* other) {
    RangeSet complement;
    complement.addRange(0, kAllOnes);
    complement.removeAll(other);
    addAll(&complement);
}

void RangeSet::intersectWith(const RangeSet* other) {
    if (!other || other == this) return;
    RangeSet complement;
    complement.addComplementOf(other);
    removeAll(&complement);
}

uint64_t RangeSet::lowest() const {
    const Range* r = firstRange();
    return r ? r->low : 0;
}

uint64_t RangeSet::highest() const {
    const Range* r = lastRange();
    return r ? r->high : 0;
}

uint64_t RangeSet::valueCount() const {
    uint64_t total = 0;
    for (int32_t i = ranges_.next(0); i > 0; i = ranges_.next(i)) {
        const Range* r = rangeAt(i);
        if (r->low == 0 && r->high == kAllOnes) return kAllOnes;
        total += r->high - r->low + 1;
    }
    return total;
}

int RangeSet::forEachRange(RangeVisitor fn, void* context) const {
    if (!fn) return 1;
    for (int32_t i = ranges_.next(0); i > 0; i = ranges_.next(i)) {
        const Range* r = rangeAt(i);
        int answer = fn(r->low, r->high, context);
        if (answer != 1) return answer;
    }
    return 0;
}

void RangeSet::forEachValue(ValueVisitor fn, void* context) const {
    if (!fn) return;
    for (int32_t i = ranges_.next(0); i > 0; i = ranges_.next(i)) {
        const Range* r = rangeAt(i);
        for (uint64_t v = r->low;; ++v) {
            if (!fn(v, context)) return;
            if (v == r->high) break;
        }
    }
}

} // namespace rtmfp
