// How many times each 64-bit value was added (how many neighbours announced
// a fragment, say), as ascending disjoint pieces with a count of at least 1;
// adjoining pieces are never merged. `countsFor` labels the values of a range
// set with those counts, which is how the rarest fragment is fetched first.
#pragma once

#include <cstdint>

#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class CountedRange : public RefObject {
public:
    CountedRange(uint64_t low, uint64_t high, int32_t count) : low(low), high(high), count(count) {}
    uint64_t low;
    uint64_t high;
    int32_t count;
};

class CountedRangeSet : public RefObject {
public:
    CountedRangeSet();

    void addRange(uint64_t low, uint64_t high);
    void addAll(const RangeSet* set);
    void clear() { pieces_.clear(); }
    // For each range of set, in order, appends new pieces to out that cover
    // it exactly, each with the count of the values it covers (0 where no
    // piece counts them); out adopts them. Nothing happens for a null side.
    void countsFor(const RangeSet* set, ObjectList* out) const;

    const IndexList& pieces() const { return pieces_; }

private:
    CountedRange* pieceAt(int32_t index) const {
        return static_cast<CountedRange*>(static_cast<RefObject*>(pieces_.at(index)));
    }
    int32_t insertPiece(uint64_t low, uint64_t high, int32_t count, int32_t index, int after);

    IndexList pieces_;
};

} // namespace rtmfp
