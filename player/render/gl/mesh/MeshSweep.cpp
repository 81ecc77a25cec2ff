// The fill sweep of a region: a vertical line moves toward increasing x
// over the region's edges, keeping the edges it crosses sorted from top to
// bottom; every whole-unit strip between two event positions is cut into
// spans by the fill rule, each widening the previous strip's trapezoid
// between the same two edges or starting one linked to the previous
// strip's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "player/render/gl/mesh/MeshFillRegion.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/SweepEvent.h"

namespace player {

namespace {

int64_t curvatureOf(const MeshEdge* e) {
    if (!e || e->straight()) return 0;
    return int64_t(e->y0) + e->y1 - 2 * int64_t(e->cy);
}

// The displacement of a curve over its first sixteenth, per axis.
int32_t firstSixteenth(int32_t p0, int32_t c, int32_t p1) {
    return int32_t((32 * (int64_t(c) - p0) + p0 - 2 * int64_t(c) + p1) >> 8);
}

} // namespace

// The active list's types have linkage of their own: the scratch a builder
// keeps holds them.
namespace meshsweep {

struct ActiveEdge {
    int32_t yPrevious;
    int32_t yCurrent;
    // y at the middle of the strip numbered middleStrip.
    int32_t yMiddle;
    int32_t dx, dy;
    SweepEvent event;
    // The edge's y never leaves [yLow, yHigh] (its end and control points'
    // range): two edges whose ranges do not overlap are in order anywhere.
    int32_t yLow, yHigh;
    uint32_t middleStrip;
    // The range y at the middle of the strip being closed lies in, known
    // without evaluating there: a line's y between the strip's two sides, a
    // curve's inside the box of the piece its halvings reach it through.
    int32_t middleLow, middleHigh;
    // The piece this edge bounds from above in the strip numbered
    // pieceStrip (-1 for none): a span the next strip finds between the
    // same two edges widens it instead of starting a trapezoid.
    int32_t piece;
    uint32_t pieceStrip;
    // The edge's step of the non-zero winding (+1 or -1) and whether it is
    // a line, kept here so that a strip close reads the edge itself only
    // for its coordinates.
    int32_t windingStep;
    bool straight;
};

// The active edges in their order from top to bottom, as a list of blocks
// of at most 32 node numbers, each node knowing its block and its index
// there: an edge's position and its neighbours cost a look-up, the edge at
// a position a search among the block starts, an insertion and a removal a
// move inside one block, and the records themselves never move (a node
// stands for a position; an exchange swaps two nodes' records). Two
// neighbouring blocks always hold more than 16 nodes together, so the
// blocks stay few. Blocks this small keep the renumbering of an insertion
// or a removal short; the block starts searched and recounted are still a
// handful at the hundreds of edges a strip crosses.
class ActiveOrder {
public:
    static constexpr int32_t kNone = -1;

    uint32_t count() const { return total_; }
    ActiveEdge& operator[](int32_t n) { return records_[uint32_t(n)]; }

    void reserve(uint32_t n) { records_.reserveMore(n); }
    // Empties the order, keeping the storage.
    void clear() {
        records_.clear(), blockOf_.clear(), posOf_.clear(), free_.clear();
        blocks_.clear(), freeBlocks_.clear(), order_.clear(), indexOf_.clear(), starts_.clear();
        total_ = 0;
    }
    // Frees the storage of the arrays past bytes.
    void trim(size_t bytes) {
        records_.trim(bytes), blockOf_.trim(bytes), posOf_.trim(bytes);
        free_.trim(bytes), blocks_.trim(bytes);
    }

    // The node at position rank (rank < count()).
    int32_t at(uint32_t rank) const {
        const uint32_t k = blockAt(rank);
        return blocks_[order_[k]].nodes[rank - starts_[k]];
    }
    // The same, looked for first in the block at index *hint of the order
    // (where the last look-up found its node), which is then set.
    int32_t at(uint32_t rank, uint32_t* hint) const {
        uint32_t k = *hint;
        if (k >= order_.length || rank < starts_[k] || rank - starts_[k] >= blocks_[order_[k]].count)
            *hint = k = blockAt(rank);
        return blocks_[order_[k]].nodes[rank - starts_[k]];
    }
    uint32_t rankOf(int32_t n) const {
        return starts_[indexOf_[blockOf_[uint32_t(n)]]] + posOf_[uint32_t(n)];
    }
    // The neighbours of a node, from its place in its block (the first or
    // last node of the neighbouring block at a block's ends).
    int32_t next(int32_t n) const {
        const uint32_t b = blockOf_[uint32_t(n)];
        const Block& block = blocks_[b];
        const uint32_t at = posOf_[uint32_t(n)];
        if (at + 1 < block.count) return block.nodes[at + 1];
        const uint32_t k = indexOf_[b] + 1;
        return k < order_.length ? blocks_[order_[k]].nodes[0] : kNone;
    }
    int32_t previous(int32_t n) const {
        const uint32_t b = blockOf_[uint32_t(n)];
        const Block& block = blocks_[b];
        const uint32_t at = posOf_[uint32_t(n)];
        if (at > 0) return block.nodes[at - 1];
        const uint32_t k = indexOf_[b];
        if (k == 0) return kNone;
        const Block& above = blocks_[order_[k - 1]];
        return above.nodes[above.count - 1];
    }

    // Inserts the record at position rank (rank <= count()); answers its node.
    int32_t insertAt(uint32_t rank, const ActiveEdge& record) {
        int32_t n;
        if (!free_.empty()) {
            n = free_.back();
            --free_.length;
        } else {
            n = int32_t(records_.length);
            records_.push(record);
            blockOf_.push(0);
            posOf_.push(0);
        }
        records_[uint32_t(n)] = record;
        if (order_.empty()) {
            order_.push(newBlock());
            indexOf_[order_[0]] = 0;
            starts_.push(0);
        }
        uint32_t k = rank == total_ ? order_.length - 1 : blockAt(rank);
        if (blocks_[order_[k]].count == kBlock) {
            split(k);
            if (rank - starts_[k] > blocks_[order_[k]].count) ++k;
        }
        Block& block = blocks_[order_[k]];
        const uint32_t at = rank - starts_[k];
        std::memmove(block.nodes + at + 1, block.nodes + at, sizeof(int32_t) * (block.count - at));
        block.nodes[at] = n;
        ++block.count;
        blockOf_[uint32_t(n)] = order_[k];
        renumber(block, at);
        ++total_;
        restart(k);
        return n;
    }
    void remove(int32_t n) {
        const uint32_t b = blockOf_[uint32_t(n)];
        uint32_t k = indexOf_[b];
        Block& block = blocks_[b];
        const uint32_t at = posOf_[uint32_t(n)];
        std::memmove(block.nodes + at, block.nodes + at + 1, sizeof(int32_t) * (block.count - at - 1));
        --block.count;
        renumber(block, at);
        --total_;
        free_.push(n);
        // Keep every two neighbours above half a block together.
        if (k + 1 < order_.length && block.count + blocks_[order_[k + 1]].count <= kBlock / 2) {
            merge(k);
        } else if (k > 0 && block.count + blocks_[order_[k - 1]].count <= kBlock / 2) {
            merge(--k);
        } else if (block.count == 0) {
            drop(k);
            if (k == order_.length) return;
        }
        restart(k);
    }

    // The nodes from top to bottom.
    void listInOrder(MeshArray<int32_t>& out) const {
        out.clear();
        out.reserveMore(total_);
        for (uint32_t b : order_) {
            std::memcpy(out.items + out.length, blocks_[b].nodes, sizeof(int32_t) * blocks_[b].count);
            out.length += blocks_[b].count;
        }
    }

private:
    static constexpr uint32_t kBlock = 32;
    struct Block {
        uint32_t count;
        int32_t nodes[kBlock];
    };

    // The nodes of a block from index from on are where they now are in it.
    void renumber(const Block& block, uint32_t from) {
        for (uint32_t i = from; i < block.count; ++i) posOf_[uint32_t(block.nodes[i])] = i;
    }
    // Block b holds its nodes from index from on where they now are.
    void settle(const Block& block, uint32_t b, uint32_t from) {
        for (uint32_t i = from; i < block.count; ++i) {
            blockOf_[uint32_t(block.nodes[i])] = b;
            posOf_[uint32_t(block.nodes[i])] = i;
        }
    }
    // The index in order_ of the block holding position rank.
    uint32_t blockAt(uint32_t rank) const {
        return uint32_t(std::upper_bound(starts_.begin(), starts_.end(), rank) - starts_.begin()) - 1;
    }
    uint32_t newBlock() {
        uint32_t b;
        if (!freeBlocks_.empty()) {
            b = freeBlocks_.back();
            --freeBlocks_.length;
        } else {
            b = blocks_.length;
            blocks_.push({});
            indexOf_.push(0);
        }
        blocks_[b].count = 0;
        return b;
    }
    // Places block b at index k of the order.
    void place(uint32_t k, uint32_t b) {
        order_.push(0);
        std::memmove(order_.items + k + 1, order_.items + k, sizeof(uint32_t) * (order_.length - 1 - k));
        order_[k] = b;
        starts_.push(0);
        for (uint32_t i = k; i < order_.length; ++i) indexOf_[order_[i]] = i;
    }
    void drop(uint32_t k) {
        freeBlocks_.push(order_[k]);
        order_.removeAt(k);
        starts_.removeAt(k);
        for (uint32_t i = k; i < order_.length; ++i) indexOf_[order_[i]] = i;
    }
    // Moves the upper half of the full block at k into a new block after it.
    void split(uint32_t k) {
        const uint32_t fresh = newBlock();
        Block& full = blocks_[order_[k]];
        Block& half = blocks_[fresh];
        half.count = kBlock / 2;
        full.count = kBlock - half.count;
        std::memcpy(half.nodes, full.nodes + full.count, sizeof(int32_t) * half.count);
        settle(half, fresh, 0);
        place(k + 1, fresh);
        starts_[k + 1] = starts_[k] + full.count;
    }
    // Appends the block after k to the block at k.
    void merge(uint32_t k) {
        Block& into = blocks_[order_[k]];
        const Block& from = blocks_[order_[k + 1]];
        std::memcpy(into.nodes + into.count, from.nodes, sizeof(int32_t) * from.count);
        const uint32_t first = into.count;
        into.count += from.count;
        settle(into, order_[k], first);
        drop(k + 1);
    }
    // Recounts the block starts from index k on.
    void restart(uint32_t k) {
        uint32_t start = k ? starts_[k - 1] + blocks_[order_[k - 1]].count : 0;
        for (uint32_t i = k; i < order_.length; ++i) {
            starts_[i] = start;
            start += blocks_[order_[i]].count;
        }
    }

    MeshArray<ActiveEdge> records_;
    // Each node's block and its index there.
    MeshArray<uint32_t> blockOf_;
    MeshArray<uint32_t> posOf_;
    MeshArray<int32_t> free_;
    MeshArray<Block> blocks_;
    MeshArray<uint32_t> freeBlocks_;
    // Block numbers from top to bottom, each block's index among them, and
    // the position of each block's first node.
    MeshArray<uint32_t> order_;
    MeshArray<uint32_t> indexOf_;
    MeshArray<uint32_t> starts_;
    uint32_t total_ = 0;
};

} // namespace meshsweep

namespace {

using meshsweep::ActiveEdge;
using meshsweep::ActiveOrder;

// 24.8 orientation of r against the segment p → q: exact.
__int128 orientation(const int64_t p[2], const int64_t q[2], const int64_t r[2]) {
    return __int128(q[0] - p[0]) * (r[1] - p[1]) - __int128(q[1] - p[1]) * (r[0] - p[0]);
}

int32_t sign128(__int128 v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A walk along an edge's chords: 8 of equal parameter step for a curve
// (forward differences in 24.8, the last ending exactly at the end), one
// for a line.
struct ChordWalk {
    const MeshEdge* edge;
    int32_t chords;
    int32_t index = 0;
    int64_t start[2], finish[2];
    int64_t d1[2], d2[2];

    explicit ChordWalk(const MeshEdge* e) : edge(e), chords(e->straight() ? 1 : 8) {
        const int64_t p0[2] = {int64_t(e->x0) * 256, int64_t(e->y0) * 256};
        start[0] = p0[0], start[1] = p0[1];
        if (chords == 1) {
            finish[0] = int64_t(e->x1) * 256, finish[1] = int64_t(e->y1) * 256;
            return;
        }
        const int64_t c[2] = {e->cx, e->cy}, a0[2] = {e->x0, e->y0}, a1[2] = {e->x1, e->y1};
        for (int32_t k = 0; k < 2; ++k) {
            const int64_t second = a0[k] - 2 * c[k] + a1[k];
            d1[k] = (c[k] - a0[k]) * 64 + second * 4;
            d2[k] = second * 8;
        }
        setFinish();
    }
    void setFinish() {
        if (index == chords - 1) {
            finish[0] = int64_t(edge->x1) * 256, finish[1] = int64_t(edge->y1) * 256;
        } else {
            finish[0] = start[0] + d1[0], finish[1] = start[1] + d1[1];
        }
    }
    bool exhausted() const { return index >= chords; }
    void advance() {
        ++index;
        if (exhausted()) return;
        start[0] = finish[0], start[1] = finish[1];
        if (chords > 1) {
            d1[0] += d2[0], d1[1] += d2[1];
            setFinish();
        }
    }
};

// The point at parameter t of an edge, in float.
void pointAt(const MeshEdge& e, double t, float out[2]) {
    const double u = 1 - t;
    out[0] = float(e.x0 * u * u + 2.0 * e.cx * t * u + e.x1 * t * t);
    out[1] = float(e.y0 * u * u + 2.0 * e.cy * t * u + e.y1 * t * t);
}

// Chord against chord: the ends of each on opposite sides of the other (a
// zero on one end counts), not parallel. Answers the fraction along a's
// chord or b's, rounded to 16 bits.
bool chordsCross(const ChordWalk& a, const ChordWalk& b, double* fractionA, double* fractionB) {
    // Most chords of a walk lie wholly on one side of the other's: that
    // test first.
    const __int128 o3 = orientation(b.start, b.finish, a.start),
                   o4 = orientation(b.start, b.finish, a.finish);
    if (sign128(o3) * sign128(o4) > 0) return false;
    const __int128 o1 = orientation(a.start, a.finish, b.start),
                   o2 = orientation(a.start, a.finish, b.finish);
    if (sign128(o1) * sign128(o2) > 0) return false;
    const int64_t da[2] = {a.finish[0] - a.start[0], a.finish[1] - a.start[1]};
    const int64_t db[2] = {b.finish[0] - b.start[0], b.finish[1] - b.start[1]};
    if (__int128(da[0]) * db[1] - __int128(da[1]) * db[0] == 0) return false;
    *fractionA = std::round(double(o3) / double(o3 - o4) * 65536.0) / 65536.0;
    *fractionB = std::round(double(o1) / double(o1 - o2) * 65536.0) / 65536.0;
    return true;
}

// The chords place a crossing within an eighth of the curve, which on a
// curve that is far from evenly paced in x can be units away from the true
// point: the parameter is refined on the curves themselves (the root of the
// quadratic against a line, Newton steps between two curves) and kept when
// the refinement stays near the chords' estimate.
double refineCrossing(const MeshEdge& curve, const MeshEdge& other, double t, double s) {
    const double window = 1.0 / 8;
    const auto near = [&](double r, double estimate) {
        return r >= 0 && r <= 1 && std::abs(r - estimate) <= window;
    };
    const double p0[2] = {double(curve.x0), double(curve.y0)}, c[2] = {double(curve.cx), double(curve.cy)},
                 p1[2] = {double(curve.x1), double(curve.y1)};
    if (other.straight()) {
        const double nx = -(double(other.y1) - other.y0), ny = double(other.x1) - other.x0;
        const auto dot = [&](double x, double y) { return nx * x + ny * y; };
        const double a = dot(p0[0] - 2 * c[0] + p1[0], p0[1] - 2 * c[1] + p1[1]);
        const double b = 2 * dot(c[0] - p0[0], c[1] - p0[1]);
        const double k = dot(p0[0] - other.x0, p0[1] - other.y0);
        double best = t, bestDistance = 2;
        const auto consider = [&](double r) {
            if (near(r, t) && std::abs(r - t) < bestDistance) best = r, bestDistance = std::abs(r - t);
        };
        if (a == 0) {
            if (b != 0) consider(-k / b);
        } else {
            const double d = b * b - 4 * a * k;
            if (d >= 0) {
                const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
                if (q != 0) consider(k / q);
                consider(q / a);
            }
        }
        return best;
    }
    const double q0[2] = {double(other.x0), double(other.y0)}, d[2] = {double(other.cx), double(other.cy)},
                 q1[2] = {double(other.x1), double(other.y1)};
    double u = t, v = s;
    for (int32_t step = 0; step < 8; ++step) {
        double f[2], ju[2], jv[2];
        for (int32_t k = 0; k < 2; ++k) {
            const double a = (1 - u) * (1 - u) * p0[k] + 2 * u * (1 - u) * c[k] + u * u * p1[k];
            const double b = (1 - v) * (1 - v) * q0[k] + 2 * v * (1 - v) * d[k] + v * v * q1[k];
            f[k] = a - b;
            ju[k] = 2 * (1 - u) * (c[k] - p0[k]) + 2 * u * (p1[k] - c[k]);
            jv[k] = -(2 * (1 - v) * (d[k] - q0[k]) + 2 * v * (q1[k] - d[k]));
        }
        const double det = ju[0] * jv[1] - ju[1] * jv[0];
        if (det == 0) return t;
        u -= (f[0] * jv[1] - f[1] * jv[0]) / det;
        v -= (ju[0] * f[1] - ju[1] * f[0]) / det;
    }
    return near(u, t) && near(v, s) ? u : t;
}

} // namespace

namespace {

// An edge's start and end events, written field by field where they go
// (built whole and copied, the records went through the stack).
inline void setStart(SweepEvent& s, const MeshEdge& e) {
    s.x = float(e.x0), s.y = e.y0, s.kind = SweepEvent::kStart, s.edge = &e, s.second = nullptr;
    if (e.straight()) {
        s.dx = e.x1 - e.x0, s.dy = e.y1 - e.y0;
    } else {
        s.dx = firstSixteenth(e.x0, e.cx, e.x1), s.dy = firstSixteenth(e.y0, e.cy, e.y1);
    }
}

inline void setEnd(SweepEvent& s, const MeshEdge& e) {
    s.x = float(e.x1), s.y = e.y1, s.kind = SweepEvent::kEnd, s.edge = &e, s.second = nullptr;
    if (e.straight()) {
        s.dx = e.x0 - e.x1, s.dy = e.y0 - e.y1;
    } else {
        s.dx = e.x1 - e.cx, s.dy = e.y1 - e.cy;
    }
}

} // namespace

SweepEvent SweepEvent::start(const MeshEdge& e) {
    SweepEvent s;
    setStart(s, e);
    return s;
}

SweepEvent SweepEvent::end(const MeshEdge& e) {
    SweepEvent s;
    setEnd(s, e);
    return s;
}

namespace {

// The float's bits as an unsigned number in the float's order (no NaN; the
// two zeros apart, which positions made from integers never give).
uint32_t orderedBits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// The slope and curvature tests of the event order, for two events of one
// kind at one point.
int32_t compareAtPoint(const SweepEvent& p, const SweepEvent& q) {
    int64_t pdx = p.dx, pdy = p.dy, qdx = q.dx, qdy = q.dy;
    if (pdx < 0) pdx = -pdx, pdy = -pdy;
    if (qdx < 0) qdx = -qdx, qdy = -qdy;
    if (pdx == 0 && pdy == 0) pdy = 1;
    if (qdx == 0 && qdy == 0) qdy = 1;
    const int64_t a = qdy * pdx, b = qdx * pdy;
    if (a != b) return a < b ? 1 : -1;
    if (a == 0 && pdy != qdy) return pdy > qdy ? 1 : -1;
    const int64_t pc = curvatureOf(p.edge), qc = curvatureOf(q.edge);
    if (pc != qc) return pc > qc ? 1 : -1;
    return 0;
}

// Most pairs differ in position or kind: those tests stay inline in the
// queue and the insertion search.
inline int32_t compareEvents(const SweepEvent& p, const SweepEvent& q) {
    if (p.x != q.x) return p.x > q.x ? 1 : -1;
    if (p.y != q.y) return p.y > q.y ? 1 : -1;
    if (p.kind != q.kind) return p.kind > q.kind ? 1 : -1;
    return compareAtPoint(p, q);
}

} // namespace

int32_t compareSweepEvents(const SweepEvent& p, const SweepEvent& q) {
    return compareEvents(p, q);
}

namespace {

// The edge events' order, and why the queue's sort gives exactly the
// order a stable merge sort by compareEvents gives.
//
// Between two edge events compareEvents is a strict weak order: it
// compares x (a float made from an integer: never NaN), then y, then the
// kind (an end before a start), then a key of the event's direction and
// its edge's curvature. Direction (dx, dy) is turned to dx >= 0 (a
// direction and its opposite are equal) and (0, 0) taken as (0, 1); the
// cross products then order the directions by slope, a vertical one going
// up (dy < 0) before every other and one going down after every other, and
// two vertical ones by dy itself; equal slopes (or equal vertical dy)
// compare by curvature, a number of the edge. That is a comparison of
// (x, y, kind, slope class, slope or dy, curvature) in turn, so a stable
// sort has one answer: the events in that order, equal ones in the order
// they were made.
//
// The queue sorts keys instead. A key's position packs x's bits (as an
// unsigned number in the float's order) and y's (offset to unsigned) into
// one number, each less its least value and shifted right past the low
// bits all the events share, so that the packing keeps their order and
// tells every two apart. The keys are ordered by (position, kind, index):
// no two keys are equal in that order, so whichever sort does it gives
// the one answer. A few hundred keys are compared as one number (the
// position, the kind bit and the index packed, where they fit in 64 bits);
// more are radix sorted, least significant digit first, by the kind (the
// lowest digit's lowest bit: start or not) and then the position, each
// pass keeping the order of equal digits, from keys made in index order.
// Each run of keys of one position and kind is then sorted by
// compareAtPoint with a stable sort (insertion, or a merge for a long
// run), which leaves equal events in index order. The result is the
// stable sort's order, key for key.

// A key's kind bit: starts after ends (edge events have no other kind).
inline uint32_t startBit(const SweepSortKey& k) {
    return (k.tag & 3) == uint32_t(SweepEvent::kStart);
}

// Sorts n keys stably by before: insertion sort (taking a key past one
// only when it is strictly before it).
template <class Before>
void insertionSort(SweepSortKey* keys, uint32_t n, Before before) {
    for (uint32_t i = 1; i < n; ++i) {
        const SweepSortKey k = keys[i];
        uint32_t j = i;
        while (j > 0 && before(k, keys[j - 1])) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = k;
    }
}

// Sorts n keys stably by before through buffer (room for n): blocks of 16
// by insertion, then merged pairwise, the left key taken on ties.
template <class Before>
void mergeSort(SweepSortKey* keys, SweepSortKey* buffer, uint32_t n, Before before) {
    constexpr uint32_t kBlock = 16;
    for (uint32_t s = 0; s < n; s += kBlock) insertionSort(keys + s, std::min(kBlock, n - s), before);
    SweepSortKey* from = keys;
    SweepSortKey* to = buffer;
    for (uint32_t width = kBlock; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            const uint32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            uint32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != keys) std::memcpy(static_cast<void*>(keys), from, sizeof(SweepSortKey) * n);
}

// Sorts the keys by (position, kind, index), their positions under 2^bits
// once shifted left past the kind bit: least significant 8-bit digit
// first, a pass skipped where every key has the same digit.
void radixSort(MeshArray<SweepSortKey>& keys, MeshArray<SweepSortKey>& spare, MeshArray<uint32_t>& counts,
               uint32_t bits) {
    const uint32_t n = keys.length;
    const uint32_t digits = (bits + 7) / 8;
    // The key as a number of up to 65 bits: the position above the kind.
    const auto digit = [](const SweepSortKey& k, uint32_t d) {
        return d < 8 ? uint32_t(((k.position << 1) | startBit(k)) >> (8 * d)) & 0xFFu
                     : uint32_t(k.position >> 63);
    };
    counts.clear();
    counts.pushZeros(256 * digits);
    uint32_t* count = counts.items;
    for (const SweepSortKey& k : keys)
        for (uint32_t d = 0; d < digits; ++d) ++count[256 * d + digit(k, d)];
    for (uint32_t d = 0; d < digits; ++d) {
        uint32_t* c = count + 256 * d;
        if (c[digit(keys[0], d)] == n) continue;
        uint32_t sum = 0;
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t here = c[v];
            c[v] = sum;
            sum += here;
        }
        SweepSortKey* to = spare.items;
        for (const SweepSortKey& k : keys) to[c[digit(k, d)]++] = k;
        spare.length = n;
        keys.swap(spare);
    }
}

// The most keys sorted by comparison rather than by digits.
constexpr uint32_t kComparedKeys = 512;

// The number of bits from the highest set one down.
inline uint32_t bitWidth(uint32_t v) {
    return v ? 32 - uint32_t(__builtin_clz(v)) : 0;
}

} // namespace

void SweepQueue::addEdges(const MeshArray<MeshEdge>& edges, const MeshArray<uint32_t>& indices) {
    edgeEvents_.clear();
    crossings_.clear();
    nextEdgeEvent_ = 0;
    // A mesh has at most 2^21 edges: the events' indices fit in a tag's 30
    // bits.
    const uint32_t count = 2 * indices.length;
    if (count == 0) return;
    MeshArray<SweepEvent>& made = sort_.made;
    MeshArray<SweepSortKey>& keys = sort_.keys;
    made.clear(), keys.clear(), sort_.spare.clear();
    made.reserveMore(count), keys.reserveMore(count), sort_.spare.reserveMore(count);
    SweepEvent* events = made.items;
    SweepSortKey* key = keys.items;
    // The events and their keys with x's and y's bits as numbers in their
    // order; the least and greatest of each and the bits that differ
    // between any two.
    uint32_t xLeast = UINT32_MAX, xMost = 0, yLeast = UINT32_MAX, yMost = 0, xDiffer = 0, yDiffer = 0;
    const uint32_t xFirst = orderedBits(float(edges[indices[0]].x0));
    const uint32_t yFirst = uint32_t(edges[indices[0]].y0) ^ 0x80000000u;
    for (uint32_t i = 0; i < count; i += 2) {
        const MeshEdge& e = edges[indices[i / 2]];
        setStart(events[i], e);
        setEnd(events[i + 1], e);
        const uint32_t xs = orderedBits(events[i].x), xe = orderedBits(events[i + 1].x);
        const uint32_t ys = uint32_t(e.y0) ^ 0x80000000u, ye = uint32_t(e.y1) ^ 0x80000000u;
        xLeast = std::min({xLeast, xs, xe}), xMost = std::max({xMost, xs, xe});
        yLeast = std::min({yLeast, ys, ye}), yMost = std::max({yMost, ys, ye});
        xDiffer |= (xs ^ xFirst) | (xe ^ xFirst), yDiffer |= (ys ^ yFirst) | (ye ^ yFirst);
        key[i] = {(uint64_t(xs) << 32) | ys, (i << 2) | uint32_t(SweepEvent::kStart)};
        key[i + 1] = {(uint64_t(xe) << 32) | ye, ((i + 1) << 2) | uint32_t(SweepEvent::kEnd)};
    }
    made.length = keys.length = count;
    // Every event's bits agree below the lowest that differs: the
    // differences from the least are multiples of that bit.
    const uint32_t xShift = xDiffer ? uint32_t(__builtin_ctz(xDiffer)) : 0;
    const uint32_t yShift = yDiffer ? uint32_t(__builtin_ctz(yDiffer)) : 0;
    const uint32_t yBits = bitWidth((yMost - yLeast) >> yShift);
    const uint32_t xBits = bitWidth((xMost - xLeast) >> xShift);
    for (SweepSortKey& k : keys) {
        const uint32_t x = uint32_t(k.position >> 32), y = uint32_t(k.position);
        k.position = (uint64_t((x - xLeast) >> xShift) << yBits) | ((y - yLeast) >> yShift);
    }
    // A few hundred keys (a part of a region) sort faster by comparison:
    // with the index below the position and kind, no two are equal, so any
    // sort gives the one order.
    const uint32_t indexBits = bitWidth(count - 1);
    if (count <= kComparedKeys && xBits + yBits + 1 + indexBits <= 64) {
        for (SweepSortKey& k : keys)
            k.position = (((k.position << 1) | startBit(k)) << indexBits) | (k.tag >> 2);
        std::sort(keys.begin(), keys.end(),
                  [](const SweepSortKey& p, const SweepSortKey& q) { return p.position < q.position; });
        for (SweepSortKey& k : keys) k.position >>= indexBits;
    } else {
        radixSort(keys, sort_.spare, sort_.counts, xBits + yBits + 1);
    }
    // The runs of one position and kind, ordered by direction and
    // curvature.
    const auto atPointBefore = [events](const SweepSortKey& p, const SweepSortKey& q) {
        return compareAtPoint(events[p.tag >> 2], events[q.tag >> 2]) < 0;
    };
    for (uint32_t i = 0; i < count;) {
        const uint64_t position = keys[i].position;
        const uint32_t kind = keys[i].tag & 3;
        uint32_t j = i + 1;
        while (j < count && keys[j].position == position && (keys[j].tag & 3) == kind) ++j;
        if (j - i > 16)
            mergeSort(keys.items + i, sort_.spare.items, j - i, atPointBefore);
        else if (j - i > 1)
            insertionSort(keys.items + i, j - i, atPointBefore);
        i = j;
    }
    // The events taken in order (each read is its own: no chain of misses).
    edgeEvents_.reserveMore(count);
    SweepEvent* to = edgeEvents_.items;
    for (uint32_t i = 0; i < count; ++i) to[i] = events[keys[i].tag >> 2];
    edgeEvents_.length = count;
}

void SweepQueue::pushCrossing(const SweepEvent& e) {
    MeshArray<SweepEvent>& heap = crossings_;
    heap.push(e);
    uint32_t i = heap.length - 1;
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (compareEvents(heap[parent], heap[i]) <= 0) break;
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

SweepEvent SweepQueue::popCrossing() {
    MeshArray<SweepEvent>& heap = crossings_;
    const SweepEvent top = heap[0];
    heap[0] = heap[--heap.length];
    uint32_t i = 0;
    for (;;) {
        const uint32_t l = 2 * i + 1, r = l + 1;
        uint32_t m = i;
        if (l < heap.length && compareEvents(heap[m], heap[l]) > 0) m = l;
        if (r < heap.length && compareEvents(heap[m], heap[r]) > 0) m = r;
        if (m == i) break;
        std::swap(heap[m], heap[i]);
        i = m;
    }
    return top;
}

namespace {

bool sameCrossing(const SweepEvent& a, const SweepEvent& b) {
    const bool pair =
        (a.edge == b.edge && a.second == b.second) || (a.edge == b.second && a.second == b.edge);
    return pair && a.kind == b.kind && a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy;
}

} // namespace

bool SweepQueue::next(SweepEvent* e) {
    const bool haveEdge = nextEdgeEvent_ < edgeEvents_.length;
    if (!haveEdge && !crossings_.length) return false;
    if (haveEdge && (!crossings_.length || compareEvents(edgeEvents_[nextEdgeEvent_], crossings_[0]) <= 0)) {
        *e = edgeEvents_[nextEdgeEvent_++];
        return true;
    }
    *e = popCrossing();
    while (crossings_.length && sameCrossing(crossings_[0], *e)) popCrossing();
    return true;
}

int32_t edgeCrossings(const MeshEdge& a, const MeshEdge& b, float points[4][2]) {
    if (std::max(a.y0, a.y1) < std::min(b.y0, b.y1) || std::max(b.y0, b.y1) < std::min(a.y0, a.y1)) return 0;
    const int64_t left = int64_t(std::max(a.x0, b.x0)) * 256, right = int64_t(std::min(a.x1, b.x1)) * 256;
    if (left > right) return 0;
    int32_t count = 0;
    if (a.straight() && b.straight()) {
        const double ax = a.x0, ay = a.y0, bx = b.x0, by = b.y0;
        const double adx = double(a.x1) - a.x0, ady = double(a.y1) - a.y0;
        const double bdx = double(b.x1) - b.x0, bdy = double(b.y1) - b.y0;
        const auto side = [](double px, double py, double dx, double dy, double x, double y) {
            const double o = dx * (y - py) - dy * (x - px);
            return o > 0 ? 1 : (o < 0 ? -1 : 0);
        };
        if (side(ax, ay, adx, ady, bx, by) * side(ax, ay, adx, ady, b.x1, b.y1) > 0) return 0;
        if (side(bx, by, bdx, bdy, ax, ay) * side(bx, by, bdx, bdy, a.x1, a.y1) > 0) return 0;
        const double denominator = adx * bdy - ady * bdx;
        if (denominator == 0) return 0;
        const double t = ((bx - ax) * bdy - (by - ay) * bdx) / denominator;
        points[0][0] = float(ax + t * adx);
        points[0][1] = float(ay + t * ady);
        return 1;
    }
    if (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.cx == b.cx && a.cy == b.cy)
        return 0;
    // A curve whose three points lie strictly on one side of a line's
    // carrier keeps every chord of its walk there (the chords' ends are
    // points of the curve, inside the triangle of its points): no chord
    // meets the line.
    if (a.straight() != b.straight()) {
        const MeshEdge& line = a.straight() ? a : b;
        const MeshEdge& curve = a.straight() ? b : a;
        const int64_t dx = int64_t(line.x1) - line.x0, dy = int64_t(line.y1) - line.y0;
        const auto side = [&](int64_t x, int64_t y) {
            return sign128(__int128(dx) * (y - line.y0) - __int128(dy) * (x - line.x0));
        };
        const int32_t first = side(curve.x0, curve.y0);
        if (first != 0 && side(curve.cx, curve.cy) == first && side(curve.x1, curve.y1) == first) return 0;
    }
    // The curve's walk is the first; for two curves the fraction is taken on
    // the edge that comes first in the edge array.
    const bool bothCurves = !a.straight() && !b.straight();
    const MeshEdge& first = bothCurves ? (&a < &b ? a : b) : (a.straight() ? b : a);
    const MeshEdge& other = &first == &a ? b : a;
    ChordWalk u(&first), v(&other);
    while (!u.exhausted() && u.finish[0] < left) u.advance();
    while (!v.exhausted() && v.finish[0] < left) v.advance();
    while (!u.exhausted() && !v.exhausted() && count < 4) {
        double f = 0, g = 0;
        if (chordsCross(u, v, &f, &g)) {
            const double t = (u.index + f) / 8.0, s = v.chords == 1 ? g : (v.index + g) / 8.0;
            pointAt(first, refineCrossing(first, other, t, s), points[count]);
            // A crossing on a joint between two chords is found by both.
            if (count == 0 || points[count][0] != points[count - 1][0] ||
                points[count][1] != points[count - 1][1])
                ++count;
        }
        if (!bothCurves) {
            if (u.finish[0] > right) break;
            u.advance();
            continue;
        }
        if (u.finish[0] > right && v.finish[0] > right) break;
        if (u.finish[0] < v.finish[0])
            u.advance();
        else
            v.advance();
    }
    for (int32_t i = 1; i < count; ++i)
        for (int32_t k = i; k > 0 && points[k][0] < points[k - 1][0]; --k) {
            std::swap(points[k][0], points[k - 1][0]);
            std::swap(points[k][1], points[k - 1][1]);
        }
    return count;
}

namespace {

constexpr uint32_t kMaxCrossingSlots = 1u << 14;

} // namespace

// A trapezoid of the previous strip by its right side, for linking.
struct MeshRightSide {
    int32_t upper, lower;
    uint32_t index;
    bool operator<(const MeshRightSide& o) const {
        return upper != o.upper ? upper < o.upper : (lower != o.lower ? lower < o.lower : index < o.index);
    }
};

// Edges next to each other in a region's list whose rows meet: the rows
// they cover together.
struct MeshPartRun {
    int32_t low, high;
    uint32_t run;
};

// The arrays of a sweep, kept from one sweep to the next by a builder so
// that a sweep finds its memory ready.
struct MeshSweepScratch {
    MeshArray<SweepEvent> queue;
    MeshArray<SweepEvent> edgeEvents;
    SweepSortScratch eventSort;
    ActiveOrder active;
    MeshArray<int32_t> nodeOf;
    MeshArray<int32_t> strip;
    MeshArray<CurveHalvings> halvings;
    MeshArray<int32_t> halvingsOf;
    MeshArray<int32_t> freeHalvings;
    MeshArray<MeshRightSide> previousSorted;
    // The pieces of the strip last closed and of the one being closed, top
    // to bottom (those that widened a piece marked).
    MeshArray<uint32_t> previousPieces;
    MeshArray<uint32_t> pieces;
    MeshArray<MeshCrossingSlot> crossings;
    // The parts of a region whose rows are apart (see rowParts), kept
    // apart from the sweep's own arrays: the edges' positions in the
    // region's list part by part, where each part starts, the edges of the
    // part being swept, and the working arrays that find them.
    MeshArray<uint32_t> partPositions;
    MeshArray<uint32_t> partStarts;
    MeshArray<uint32_t> partEdges;
    MeshArray<MeshPartRun> runs;
    MeshArray<uint32_t> runOf;
    // The edges' boxes, for the sample of crossings that may send a large
    // region to the stencil before its sweep.
    MeshArray<int32_t> edgeBoxes;
    MeshArray<uint32_t> partOfRun;
    MeshArray<uint64_t> pointKeys;
    MeshArray<int32_t> pointCounts;
    // The trapezoids as a sweep makes them (at most 3 MB), copied to the
    // region at their count once it is done.
    MeshArray<MeshTrapezoid> trapezoids;

    void clear() {
        queue.clear(), edgeEvents.clear(), active.clear(), nodeOf.clear(), strip.clear();
        halvings.clear(), halvingsOf.clear(), freeHalvings.clear(), previousSorted.clear(), crossings.clear();
        previousPieces.clear(), pieces.clear();
    }
    // A few sweeps of the largest shapes keep no more than bytes in an array.
    void trim(size_t bytes) {
        queue.trim(bytes), edgeEvents.trim(bytes), eventSort.trim(bytes), active.trim(bytes),
            nodeOf.trim(bytes);
        strip.trim(bytes), halvings.trim(bytes), halvingsOf.trim(bytes);
        freeHalvings.trim(bytes), previousSorted.trim(bytes), crossings.trim(bytes);
        previousPieces.trim(bytes), pieces.trim(bytes);
        partPositions.trim(bytes), partStarts.trim(bytes), partEdges.trim(bytes);
        runs.trim(bytes), runOf.trim(bytes), partOfRun.trim(bytes);
        pointKeys.trim(bytes), pointCounts.trim(bytes), trapezoids.trim(bytes);
        edgeBoxes.trim(bytes);
    }
};

void MeshSweepScratchDeleter::operator()(MeshSweepScratch* scratch) const {
    delete scratch;
}

MeshSweepScratchPtr makeSweepScratch() {
    return MeshSweepScratchPtr(new MeshSweepScratch);
}

void trimSweepScratch(MeshSweepScratch& scratch) {
    scratch.trim(size_t(4) << 20);
}

namespace {

// The sweep's working state.
struct MeshSweep {
    MeshFillRegion& region;
    ShapeMesh& mesh;
    MeshSweepScratch& work;
    // The edges swept: the region's, or one part of them.
    const MeshArray<uint32_t>& indices;
    SweepQueue events{work.edgeEvents, work.queue, work.eventSort};
    ActiveOrder& active = work.active;
    // Each active edge's node (-1 when not in the list), kept through every
    // insertion, removal and exchange.
    MeshArray<int32_t>& nodeOf = work.nodeOf;
    // The active nodes from top to bottom, listed at each strip close.
    MeshArray<int32_t>& strip = work.strip;
    // The halvings of each active curve, kept from one strip close to the
    // next: a slot per curve while it is active (by edge index).
    MeshArray<CurveHalvings>& halvings = work.halvings;
    MeshArray<int32_t>& halvingsOf = work.halvingsOf;
    MeshArray<int32_t>& freeHalvings = work.freeHalvings;
    uint32_t queueLimit = 0;
    MeshArray<MeshRightSide>& previousSorted = work.previousSorted;
    MeshArray<uint32_t>& previousPieces = work.previousPieces;
    MeshArray<uint32_t>& pieces = work.pieces;
    bool full = false;
    // Corner vertices of the chains whose ends are known (the parts swept
    // before included).
    uint32_t corners;

    // The crossings of pairs met before (direct mapped by the pair's
    // addresses, a new pair taking its slot): a pair that meets again after
    // exchanges and repairs is not walked again. Sized by the region's
    // edges, so a busy sweep does not keep evicting its own pairs.
    MeshArray<MeshCrossingSlot>& crossings = work.crossings;

    MeshSweep(MeshFillRegion& r, MeshSweepScratch& scratch, const MeshArray<uint32_t>& edges,
              uint32_t cornersBefore)
        : region(r), mesh(*r.mesh), work(scratch), indices(edges), corners(cornersBefore) {
        work.clear();
        uint32_t slots = 16;
        while (slots < 2 * edges.length && slots < kMaxCrossingSlots) slots *= 2;
        crossings.pushZeros(slots);
    }

    const MeshCrossingSlot& crossingsOf(const MeshEdge* a, const MeshEdge* b) {
        if (b < a) std::swap(a, b);
        const uintptr_t h = 9 * (reinterpret_cast<uintptr_t>(a) / 4 + reinterpret_cast<uintptr_t>(b) / 4);
        MeshCrossingSlot& slot = crossings[uint32_t(((h ^ (h >> 11)) * 32769) & (crossings.length - 1))];
        if (slot.a != a || slot.b != b) {
            slot.a = a;
            slot.b = b;
            slot.count = edgeCrossings(*a, *b, slot.points);
        }
        return slot;
    }

    int32_t edgeIndex(const MeshEdge* e) const { return int32_t(e - mesh.edges.items); }

    // The order key of an active edge at the current position.
    // Whether the event comes after the active edge's key at the event's x
    // (the key copied only for the tests at one point).
    static bool comesAfter(const SweepEvent& e, const ActiveEdge& a) {
        if (e.y != a.yCurrent) return e.y > a.yCurrent;
        if (e.kind != a.event.kind) return e.kind > a.event.kind;
        SweepEvent key = keyOf(a);
        key.x = e.x;
        return compareAtPoint(e, key) > 0;
    }
    static SweepEvent keyOf(const ActiveEdge& a) {
        SweepEvent k = a.event;
        k.y = a.yCurrent;
        k.dx = a.dx, k.dy = a.dy;
        return k;
    }

    int32_t find(const MeshEdge* e) const { return nodeOf[uint32_t(edgeIndex(e))]; }
    // Exchanges the records of two positions (nodes).
    void exchange(int32_t i, int32_t j) {
        std::swap(active[i], active[j]);
        nodeOf[uint32_t(edgeIndex(active[i].event.edge))] = i;
        nodeOf[uint32_t(edgeIndex(active[j].event.edge))] = j;
    }

    // Pushes the first crossing of the pair (upper node i, lower node j)
    // right of x.
    void crossingEvent(int32_t i, int32_t j, float x) {
        const MeshEdge* a = active[i].event.edge;
        const MeshEdge* b = active[j].event.edge;
        // Edges whose ranges of y are apart never cross: the pair's slot is
        // not looked at.
        if (active[i].yHigh < active[j].yLow || active[j].yHigh < active[i].yLow) return;
        const MeshCrossingSlot& slot = crossingsOf(a, b);
        for (int32_t k = 0; k < slot.count; ++k) {
            if (slot.points[k][0] > x) {
                // Content sets the number of crossings: past the queue's
                // bound they are left to the order repair at strip closes.
                if (events.pending() >= queueLimit) return;
                events.pushCrossing(
                    {slot.points[k][0], int32_t(slot.points[k][1]), 0, -1, SweepEvent::kCrossing, a, b});
                return;
            }
        }
    }

    // An edge's y at the middle of the strip being closed, found when first
    // asked for (a curve's through its halvings).
    uint32_t stripNumber = 0;
    int32_t stripMiddle = 0;
    CurveHalvings& halvingsFor(const MeshEdge& e) {
        return halvings[uint32_t(halvingsOf[uint32_t(edgeIndex(&e))])];
    }
    int32_t middleOf(ActiveEdge& a) {
        if (a.middleStrip != stripNumber) {
            const MeshEdge& e = *a.event.edge;
            int32_t dx, dy;
            a.yMiddle =
                a.straight ? e.lineYAt(stripMiddle) : halvingsFor(e).yAndTangentAt(e, stripMiddle, &dx, &dy);
            a.middleStrip = stripNumber;
        }
        return a.yMiddle;
    }
    // Edges whose ranges at the middle are apart keep their order without
    // evaluating there.
    bool outOfOrder(ActiveEdge& upper, ActiveEdge& lower) {
        return upper.yHigh > lower.yLow && upper.middleHigh > lower.middleLow &&
               middleOf(upper) > middleOf(lower);
    }

    // Over the strip's list of nodes.
    void repairOrder(float x) {
        const uint32_t count = strip.length;
        uint32_t i = 0;
        while (count >= 2 && i + 1 < count) {
            if (outOfOrder(active[strip[i]], active[strip[i + 1]])) {
                exchange(strip[i], strip[i + 1]);
                ++region.orderRepairs;
                if (i > 0) crossingEvent(strip[i - 1], strip[i], x);
                if (i + 2 < count) crossingEvent(strip[i + 1], strip[i + 2], x);
                // Back one step, so the record moved up meets its new upper
                // neighbour too.
                i = i > 0 ? i - 1 : i + 1;
            } else {
                ++i;
            }
        }
    }

    // A piece's entry among its strip's pieces when the strip widened it.
    static constexpr uint32_t kWidened = 0x80000000u;

    // The strip's span between two edges: the piece of the previous strip
    // between the same two edges when there is one and the span's left
    // side has height (the two would be linked, and a chain between the
    // same two edges is one trapezoid to flattening and triangulation),
    // widened to x1; else a new trapezoid.
    bool addPiece(int32_t x0, int32_t x1, ActiveEdge& upper, const ActiveEdge& lower) {
        MeshArray<MeshTrapezoid>& list = region.trapezoids;
        const int32_t lowerEdge = edgeIndex(lower.event.edge);
        if (upper.piece >= 0 && upper.pieceStrip + 1 == stripNumber && upper.yPrevious != lower.yPrevious &&
            list[uint32_t(upper.piece)].lowerEdge == lowerEdge) {
            MeshTrapezoid& p = list[uint32_t(upper.piece)];
            p.corners[1][0] = x1, p.corners[1][1] = upper.yCurrent;
            p.corners[2][0] = x1, p.corners[2][1] = lower.yCurrent;
            upper.pieceStrip = stripNumber;
            pieces.push(uint32_t(upper.piece) | kWidened);
            return true;
        }
        if (list.length >= MeshFillRegion::kMaxTrapezoids) {
            full = true;
            return false;
        }
        MeshTrapezoid t;
        t.corners[0][0] = x0, t.corners[0][1] = upper.yPrevious;
        t.corners[1][0] = x1, t.corners[1][1] = upper.yCurrent;
        t.corners[2][0] = x1, t.corners[2][1] = lower.yCurrent;
        t.corners[3][0] = x0, t.corners[3][1] = lower.yPrevious;
        t.predecessor = t.successor = MeshTrapezoid::kNone;
        t.upperEdge = edgeIndex(upper.event.edge);
        t.lowerEdge = lowerEdge;
        t.cornerVertex = MeshTrapezoid::kNoCorner;
        upper.piece = int32_t(list.length);
        upper.pieceStrip = stripNumber;
        pieces.push(list.length);
        list.push(t);
        return true;
    }

    bool continues(int32_t previous, int32_t next) const {
        if (previous == next) return true;
        const MeshEdge& p = mesh.edges[uint32_t(previous)];
        const MeshEdge& n = mesh.edges[uint32_t(next)];
        return p.x1 == n.x0 && p.y1 == n.y0;
    }

    // Links each new piece to the first piece of the previous strip (in the
    // strip's order) that was not widened, has no successor yet, meets its
    // left side and continues its two edges. A widened piece continues
    // itself; an edge active in both strips is continued by no other edge,
    // so no other span could have taken it. The previous strip's pieces are
    // looked up sorted by their right sides (their ranks in the strip
    // breaking ties), so a strip costs k log k in the pieces that start or
    // end at it.
    void linkStrip(int32_t x0) {
        MeshArray<MeshTrapezoid>& list = region.trapezoids;
        previousSorted.clear();
        previousSorted.reserveMore(previousPieces.length);
        for (uint32_t rank = 0; rank < previousPieces.length; ++rank) {
            const MeshTrapezoid& p = list[previousPieces[rank]];
            if (p.x1() == x0) previousSorted.push({p.upperY1(), p.lowerY1(), rank});
        }
        if (previousSorted.empty()) return;
        // A strip's pieces come from top to bottom: mostly in order.
        if (!std::is_sorted(previousSorted.begin(), previousSorted.end()))
            std::sort(previousSorted.begin(), previousSorted.end());
        // The new pieces come mostly in the order of their left sides too:
        // the search goes on from where the last one stopped while the keys
        // grow.
        const MeshRightSide* const first = previousSorted.begin();
        const MeshRightSide* const last = previousSorted.end();
        const MeshRightSide* cursor = first;
        MeshRightSide before{INT32_MIN, INT32_MIN, 0};
        for (uint32_t entry : pieces) {
            if (entry & kWidened) continue;
            MeshTrapezoid& t = list[entry];
            if (t.upperY0() == t.lowerY0()) continue;
            const MeshRightSide key{t.upperY0(), t.lowerY0(), 0};
            if (key < before) {
                cursor = std::lower_bound(first, last, key);
            } else {
                while (last - cursor > 8 && cursor[8] < key) cursor += 8;
                while (cursor != last && *cursor < key) ++cursor;
            }
            before = key;
            for (const MeshRightSide* at = cursor; at != last; ++at) {
                if (at->upper != t.upperY0() || at->lower != t.lowerY0()) break;
                const uint32_t pi = previousPieces[at->index];
                MeshTrapezoid& p = list[pi];
                if (p.successor != MeshTrapezoid::kNone) continue;
                if (!continues(p.upperEdge, t.upperEdge) || !continues(p.lowerEdge, t.lowerEdge)) continue;
                p.successor = uint16_t(entry);
                t.predecessor = uint16_t(pi);
                break;
            }
        }
    }

    void closeStrip(int32_t x0, int32_t x1, float left, float right) {
        ++stripNumber;
        stripMiddle = int32_t((double(left) + double(right)) / 2);
        active.listInOrder(strip);
        for (int32_t n : strip) {
            ActiveEdge& a = active[n];
            const MeshEdge& e = *a.event.edge;
            a.yPrevious = a.yCurrent;
            if (a.straight) {
                // A line's y at whole x is monotone and the strip's sides
                // are whole: its y at the middle lies between theirs. Its
                // direction is its start event's, set when it went in.
                a.yCurrent = e.lineYAt(x1);
                a.middleLow = std::min(a.yPrevious, a.yCurrent);
                a.middleHigh = std::max(a.yPrevious, a.yCurrent);
                continue;
            }
            CurveHalvings& h = halvingsFor(e);
            h.boundsAt(e, stripMiddle, &a.middleLow, &a.middleHigh);
            a.yCurrent = h.yAndTangentAt(e, x1, &a.dx, &a.dy);
        }
        repairOrder(right);
        pieces.clear();
        if (region.evenOdd) {
            for (uint32_t i = 0; i + 1 < strip.length; i += 2)
                if (!addPiece(x0, x1, active[strip[i]], active[strip[i + 1]])) return;
        } else {
            int32_t winding = 0;
            uint32_t upper = 0;
            for (uint32_t i = 0; i < strip.length; ++i) {
                const ActiveEdge& a = active[strip[i]];
                const int32_t before = winding;
                winding += a.windingStep;
                if (before == 0 && winding != 0) upper = i;
                if (before != 0 && winding == 0 && !addPiece(x0, x1, active[strip[upper]], a)) return;
            }
        }
        linkStrip(x0);
        countCorners(x0);
        previousPieces.clear();
        previousPieces.reserveMore(pieces.length);
        for (uint32_t entry : pieces) previousPieces.items[previousPieces.length++] = entry & ~kWidened;
    }

    // Flattening gives every chain two corner vertices at each end and
    // every edge of the mesh two points at least, and fails past the
    // mesh's point limit at any tolerance: once the chains' ends known so
    // far (the new strip's heads, the previous strip's ends) pass what the
    // limit leaves beside the edges, the mesh can never be drawn and the
    // rest of the sweep is not made.
    void countCorners(int32_t x0) {
        const MeshArray<MeshTrapezoid>& list = region.trapezoids;
        for (uint32_t entry : pieces)
            if (!(entry & kWidened) && list[entry].predecessor == MeshTrapezoid::kNone) corners += 2;
        for (uint32_t pi : previousPieces)
            if (list[pi].x1() == x0 && list[pi].successor == MeshTrapezoid::kNone) corners += 2;
        if (uint64_t(corners) + 2ull * (mesh.edges.length - 1) > ShapeMesh::kMaxPoints) full = true;
    }

    void apply(const SweepEvent& e) {
        if (e.kind == SweepEvent::kEnd) {
            const int32_t n = find(e.edge);
            if (n < 0) return;
            nodeOf[uint32_t(edgeIndex(e.edge))] = -1;
            if (!e.edge->straight()) freeHalvings.push(halvingsOf[uint32_t(edgeIndex(e.edge))]);
            const int32_t above = active.previous(n), below = active.next(n);
            active.remove(n);
            if (above >= 0 && below >= 0) crossingEvent(above, below, e.x);
            return;
        }
        if (e.kind == SweepEvent::kCrossing) {
            // i and j are the positions (nodes) of the two edges; an
            // exchange leaves the nodes where they are.
            const int32_t i = find(e.edge), j = find(e.second);
            if (i < 0 || j < 0) return;
            ++region.crossings;
            const bool inOrder = active.rankOf(i) < active.rankOf(j);
            if (inOrder) exchange(i, j);
            const int32_t afterI = active.next(i), beforeI = active.previous(i);
            const int32_t afterJ = active.next(j), beforeJ = active.previous(j);
            if (afterI >= 0 && afterI != j) crossingEvent(i, afterI, e.x);
            if (beforeI >= 0 && beforeI != j) crossingEvent(beforeI, i, e.x);
            if (afterJ >= 0 && afterJ != i) crossingEvent(j, afterJ, e.x);
            if (beforeJ >= 0 && beforeJ != i) crossingEvent(beforeJ, j, e.x);
            if (inOrder)
                crossingEvent(i, j, e.x);
            else
                crossingEvent(j, i, e.x);
            return;
        }
        // The binary search probes the positions an array of the records in
        // order would, so an order that crossings have left unsorted for
        // the keys gets the same insertion point.
        uint32_t lo = 0, hi = active.count(), block = 0;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (comesAfter(e, active[active.at(mid, &block)]))
                lo = mid + 1;
            else
                hi = mid;
        }
        const MeshEdge& edge = *e.edge;
        const int32_t n =
            active.insertAt(lo, {e.y, e.y, e.y, e.dx, e.dy, e, std::min({edge.y0, edge.cy, edge.y1}),
                                 std::max({edge.y0, edge.cy, edge.y1}), 0, e.y, e.y, -1, 0,
                                 (edge.flags & MeshEdge::kWinding) ? -1 : 1, edge.straight()});
        nodeOf[uint32_t(edgeIndex(e.edge))] = n;
        if (!e.edge->straight()) {
            int32_t slot;
            if (!freeHalvings.empty()) {
                slot = freeHalvings.back();
                --freeHalvings.length;
            } else {
                slot = int32_t(halvings.length);
                halvings.push({});
            }
            halvings[uint32_t(slot)].reset();
            halvingsOf[uint32_t(edgeIndex(e.edge))] = slot;
        }
        const int32_t above = active.previous(n), below = active.next(n);
        if (above >= 0) crossingEvent(above, n, e.x);
        if (below >= 0) crossingEvent(n, below, e.x);
    }

    // Past this many crossings the region is left to the stencil: four an
    // edge. Each crossing closes a strip over the active edges, so a region
    // of fewer edges than the crossing sample's minimum may take as many as
    // keep its crossings times its edges within what a region of the
    // minimum may take; without a bound, one whose edges all cross one
    // another cost the cube of its edges.
    uint64_t crossingLimit = 0;

    bool run() {
        const uint32_t n = region.edgeIndices.length;
        queueLimit = 8 * indices.length + (1u << 20);
        constexpr uint64_t kMinimum = MeshFillRegion::kStencilMinimumEdges;
        crossingLimit = MeshFillRegion::kStencilCrossingsPerEdge *
                        (n >= kMinimum ? uint64_t(n) : kMinimum * kMinimum / std::max(n, 1u));
        active.reserve(256);
        // Only the region's own edges are ever looked up.
        nodeOf.reserveMore(mesh.edges.length);
        nodeOf.length = mesh.edges.length;
        halvingsOf.reserveMore(mesh.edges.length);
        halvingsOf.length = mesh.edges.length;
        for (uint32_t index : indices) nodeOf[index] = -1;
        events.addEdges(mesh.edges, indices);
        float left = events.firstX();
        SweepEvent e;
        while (events.next(&e)) {
            const int32_t x = int32_t(e.x), x0 = int32_t(left);
            if (x != x0) {
                closeStrip(x0, x, left, e.x);
                if (full) return false;
                left = e.x;
            }
            apply(e);
            if (region.crossings > crossingLimit) return false;
        }
        // The last strip's trapezoids end their chains: their corners count
        // as every earlier strip's did once the next strip was linked.
        const MeshArray<MeshTrapezoid>& list = region.trapezoids;
        for (uint32_t pi : previousPieces)
            if (list[pi].successor == MeshTrapezoid::kNone) corners += 2;
        return uint64_t(corners) + 2ull * (mesh.edges.length - 1) <= ShapeMesh::kMaxPoints;
    }
};

// The region's edges grouped by their rows: edges in a row in the list
// whose rows meet (a sub-path's, mostly) form a run; the runs, sorted by
// their rows, merge into parts where their rows meet, so that the ranges
// of y of two parts never meet (ends included). Answers the number of
// parts (1 when there are fewer than two); past one, work.partPositions
// holds the edges' positions in the list part by part, each part in the
// list's order, part k from work.partStarts[k] to work.partStarts[k + 1].
uint32_t rowParts(const ShapeMesh& mesh, const MeshArray<uint32_t>& indices, MeshSweepScratch& work) {
    const uint32_t n = indices.length;
    MeshArray<MeshPartRun>& runs = work.runs;
    MeshArray<uint32_t>& runOf = work.runOf;
    runs.clear();
    runOf.clear();
    runOf.reserveMore(n);
    // The open run's rows are kept in locals until the next one starts.
    int32_t runLow = 0, runHigh = -1;
    uint32_t run = UINT32_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const MeshEdge& e = mesh.edges[indices[i]];
        const int32_t low = std::min({e.y0, e.cy, e.y1}), high = std::max({e.y0, e.cy, e.y1});
        if (run == UINT32_MAX || low > runHigh || high < runLow) {
            if (run != UINT32_MAX) runs.push({runLow, runHigh, run});
            ++run;
            runLow = low, runHigh = high;
        } else {
            runLow = std::min(runLow, low), runHigh = std::max(runHigh, high);
        }
        runOf.items[i] = run;
    }
    if (n) runs.push({runLow, runHigh, run});
    runOf.length = n;
    if (runs.length < 2) return 1;
    std::sort(runs.begin(), runs.end(), [](const MeshPartRun& a, const MeshPartRun& b) {
        return a.low != b.low ? a.low < b.low : a.run < b.run;
    });
    MeshArray<uint32_t>& partOfRun = work.partOfRun;
    partOfRun.clear();
    partOfRun.pushZeros(runs.length);
    uint32_t parts = 0;
    int32_t high = 0;
    for (const MeshPartRun& r : runs) {
        if (parts == 0 || r.low > high) {
            ++parts;
            high = r.high;
        } else {
            high = std::max(high, r.high);
        }
        partOfRun[r.run] = parts - 1;
    }
    if (parts < 2) return 1;
    // Each edge's part in place of its run, then the positions by part.
    for (uint32_t i = 0; i < n; ++i) runOf.items[i] = partOfRun[runOf.items[i]];
    MeshArray<uint32_t>& starts = work.partStarts;
    starts.clear();
    starts.pushZeros(parts + 1);
    for (uint32_t i = 0; i < n; ++i) ++starts[runOf[i] + 1];
    for (uint32_t k = 1; k <= parts; ++k) starts[k] += starts[k - 1];
    MeshArray<uint32_t>& out = work.partPositions;
    out.clear();
    out.reserveMore(n);
    out.length = n;
    for (uint32_t i = 0; i < n; ++i) out.items[starts[runOf[i]]++] = i;
    // Each part's start again.
    for (uint32_t k = parts; k > 0; --k) starts[k] = starts[k - 1];
    starts[0] = 0;
    return parts;
}

// Whether a large region's edges are likely to cross far more often than
// they are many: an even sample of its edges is met against every edge,
// first by their boxes (a monotone edge stays inside its box, so two edges
// whose boxes are apart never cross), then by the sweep's own crossing
// test. Linear in the edges; edges that share an end point do not count.
// Past the first few samples (where a region that crosses itself all over
// is mostly found out) the edges are grouped by rowParts, into *rows, and
// a sample is met only with its own part's edges: no box of another part
// meets its rows, so the count is the same.
bool crossingsLikely(const ShapeMesh& mesh, const MeshArray<uint32_t>& indices, MeshSweepScratch& work,
                     uint32_t* rows) {
    const uint32_t n = indices.length;
    if (n < MeshFillRegion::kStencilMinimumEdges) return false;
    constexpr uint32_t kSamples = 32, kSamplesOfAll = 4;
    // Each crossing of a sampled edge stands for n / kSamples, and each is
    // seen from both its edges: past this many, the crossings pass the
    // limit.
    constexpr uint64_t kSeen = 2ull * kSamples * MeshFillRegion::kStencilCrossingsPerEdge;
    MeshArray<int32_t>& boxes = work.edgeBoxes;
    boxes.clear();
    boxes.reserveMore(4 * n);
    int32_t* x0 = boxes.items;
    int32_t* x1 = x0 + n;
    int32_t* y0 = x1 + n;
    int32_t* y1 = y0 + n;
    for (uint32_t i = 0; i < n; ++i) {
        const MeshEdge& e = mesh.edges[indices[i]];
        x0[i] = e.x0, x1[i] = e.x1, y0[i] = std::min(e.y0, e.y1), y1[i] = std::max(e.y0, e.y1);
    }
    const auto shareAnEnd = [](const MeshEdge& a, const MeshEdge& b) {
        return (a.x0 == b.x0 && a.y0 == b.y0) || (a.x0 == b.x1 && a.y0 == b.y1) ||
               (a.x1 == b.x0 && a.y1 == b.y0) || (a.x1 == b.x1 && a.y1 == b.y1);
    };
    uint64_t seen = 0;
    float points[4][2];
    for (uint32_t k = 0; k < kSamples; ++k) {
        if (k == kSamplesOfAll) *rows = rowParts(mesh, indices, work);
        const uint32_t s = uint32_t(uint64_t(k) * n / kSamples);
        const MeshEdge& a = mesh.edges[indices[s]];
        const int32_t ax0 = x0[s], ax1 = x1[s], ay0 = y0[s], ay1 = y1[s];
        const auto meet = [&](uint32_t i) {
            if (!(ax0 < x1[i] && x0[i] < ax1 && ay0 < y1[i] && y0[i] < ay1) || i == s) return;
            const MeshEdge& b = mesh.edges[indices[i]];
            if (shareAnEnd(a, b)) return;
            seen += uint64_t(edgeCrossings(a, b, points));
        };
        if (k >= kSamplesOfAll && *rows > 1) {
            const uint32_t part = work.runOf[s];
            for (uint32_t j = work.partStarts[part]; j < work.partStarts[part + 1]; ++j)
                meet(work.partPositions[j]);
        } else {
            for (uint32_t i = 0; i < n; ++i) meet(i);
        }
        if (seen > kSeen) return true;
    }
    return false;
}

// Whether each of rowParts' parts closes on itself: at every end point as
// many of its edges arrive as leave, counted in the direction the fill
// rule counts them (under even-odd, an even number of its edges end
// there). A part then winds zero at every point outside its rows, so the
// fill is the union of the parts' fills, and a part swept on its own is
// cut into strips only where its own edges start, end and cross, not where
// another part's do.
bool partsClose(const ShapeMesh& mesh, const MeshArray<uint32_t>& indices, bool evenOdd,
                MeshSweepScratch& work) {
    const uint32_t n = indices.length;
    // Every end point's count of edges leaving less those arriving (under
    // even-odd, its number of ends, modulo 2) must come to zero. An end
    // point is shared only by edges whose rows meet, so within one part.
    uint32_t bits = 4;
    while ((1u << bits) < 4 * n) ++bits;
    const uint32_t size = 1u << bits, mask = size - 1;
    MeshArray<uint64_t>& keys = work.pointKeys;
    MeshArray<int32_t>& counts = work.pointCounts;
    // A slot's key is read only once its count marks it taken: the keys
    // need no clearing.
    keys.clear();
    counts.clear();
    keys.reserveMore(size);
    keys.length = size;
    counts.reserveMore(size);
    for (uint32_t i = 0; i < size; ++i) counts.items[i] = INT32_MIN;
    counts.length = size;
    // The points whose count is not zero, kept as they change.
    uint32_t open = 0;
    // Points that content placed to meet in the table are not looked for
    // past a bound of steps: the region is then swept whole.
    constexpr uint32_t kMaxProbes = 64;
    const auto count = [&](int32_t x, int32_t y, int32_t by) {
        const uint64_t key = uint64_t(uint32_t(x)) << 32 | uint32_t(y);
        uint32_t slot = uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        for (uint32_t probes = 0; counts.items[slot] != INT32_MIN && keys.items[slot] != key; ++probes) {
            if (probes == kMaxProbes) return false;
            slot = (slot + 1) & mask;
        }
        if (counts.items[slot] == INT32_MIN) keys.items[slot] = key, counts.items[slot] = 0;
        const int32_t before = counts.items[slot];
        const int32_t after = evenOdd ? (before ^ 1) : before + by;
        counts.items[slot] = after;
        open += uint32_t(before == 0) - uint32_t(after == 0);
        return true;
    };
    for (uint32_t index : indices) {
        const MeshEdge& e = mesh.edges[index];
        const int32_t direction = (e.flags & MeshEdge::kWinding) ? -1 : 1;
        if (!count(e.x0, e.y0, direction) || !count(e.x1, e.y1, -direction)) return false;
    }
    return open == 0;
}

} // namespace

MeshFillRegion::MeshFillRegion(ShapeMesh* owner, int32_t index, bool rule)
    : fillIndex(index), mesh(owner), evenOdd(rule ? 1 : 0) {}

MeshFillRegion::~MeshFillRegion() {
    delete indexBuffer;
}

void MeshFillRegion::sweep(MeshSweepScratch& scratch) {
    if (edgeIndices.empty()) return;
    // The edges grouped by rows (0 until they are).
    uint32_t rows = 0;
    if (crossingsLikely(*mesh, edgeIndices, scratch, &rows)) {
        stencil = 1;
        return;
    }
    if (rows == 0) rows = rowParts(*mesh, edgeIndices, scratch);
    // The trapezoids grow in the scratch's array, whose pages a builder
    // keeps from sweep to sweep, not in one of their own that would be
    // grown, copied and shrunk for every mesh.
    MeshArray<MeshTrapezoid>& grown = scratch.trapezoids;
    trapezoids.release();
    grown.clear();
    trapezoids.swap(grown);
    // Parts of the region whose rows are apart are swept one by one, into
    // the region's one list of trapezoids.
    const uint32_t parts = rows > 1 && partsClose(*mesh, edgeIndices, evenOdd != 0, scratch) ? rows : 1;
    bool swept = true;
    if (parts == 1) {
        MeshSweep s(*this, scratch, edgeIndices, 0);
        swept = s.run();
    } else {
        MeshArray<uint32_t>& part = scratch.partEdges;
        uint32_t corners = 0;
        for (uint32_t k = 0; k < parts && swept; ++k) {
            const uint32_t begin = scratch.partStarts[k], end = scratch.partStarts[k + 1];
            part.clear();
            part.reserveMore(end - begin);
            for (uint32_t j = begin; j < end; ++j)
                part.items[j - begin] = edgeIndices[scratch.partPositions[j]];
            part.length = end - begin;
            MeshSweep s(*this, scratch, part, corners);
            swept = s.run();
            corners = s.corners;
        }
    }
    trapezoids.swap(grown);
    if (swept) {
        trapezoids.assign(grown);
        edgeIndices.release();
        return;
    }
    // Past the crossings it may take, or past what the mesh's links and
    // points hold: the stencil draws the fill instead.
    trapezoids.release();
    stencil = 1;
}

} // namespace player
