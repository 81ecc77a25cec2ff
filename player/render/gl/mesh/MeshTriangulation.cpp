// Flattening a mesh's edges into its point array at a tolerance, and the
// triangulation of each trapezoid chain (an x-monotone polygon between a
// lower and an upper chain of points).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "player/render/gl/mesh/ShapeMesh.h"

namespace player {

namespace {

constexpr uint32_t kUpper = 1;
// A vertex that is next to neither end of the stack is tried again this
// many times, then taken as the next one of its chain.
constexpr int32_t kStallTries = 2;

// A vertex of a chain's side: its index in the mesh's points and the point
// itself, so that the walk reads its sides in order and nothing else.
struct ChainVertex {
    uint32_t index;
    MeshPoint at;
};

// Whether a lower side's vertex v, reached with t on the stack over s,
// turns away from s: no triangle (s, v, t) closes there.
inline bool lowerTurnsAway(const MeshPoint& s, const MeshPoint& t, const MeshPoint& v) {
    return (s.x - v.x) * (t.y - v.y) > (t.x - v.x) * (s.y - v.y);
}

// Triangulates the x-monotone polygon between the lower and the upper side
// (each from the left corner to the right one): three point indices a
// triangle written from out on, a triangle at most for each vertex of the
// sides; answers the end of what it wrote. The stack has room for every
// vertex of the sides. Its state stays in locals, which the triangles it
// writes cannot overwrite.
uint32_t* walkMonotone(const ChainVertex* lower, uint32_t lowerLength, const ChainVertex* upper,
                       uint32_t upperLength, uint32_t* stack, uint32_t* out) {
    if (lowerLength == 0 || upperLength == 0 || lowerLength + upperLength <= 2) return out;
    if (lowerLength == 2 && upperLength == 2) {
        // A chain of its four corners, the left two at one x and the right
        // two at another further right, whose lower side does not turn away
        // from the upper left corner: the walk's two triangles, in its
        // order. (Where it turns away the walk takes its own way.)
        const ChainVertex &l0 = lower[0], &l1 = lower[1], &u0 = upper[0], &u1 = upper[1];
        if (l0.at.x == u0.at.x && l1.at.x == u1.at.x && l1.at.x > l0.at.x &&
            !lowerTurnsAway(u0.at, l0.at, l1.at)) {
            const uint32_t triangles[6] = {u0.index, l1.index, l0.index, u1.index, u0.index, l1.index};
            std::memcpy(out, triangles, sizeof(triangles));
            return out + 6;
        }
    }
    uint32_t nextLower = 0, nextUpper = 0, height = 0;
    const auto vertexOf = [&](uint32_t entry) -> const ChainVertex& {
        return (entry & kUpper) ? upper[entry >> 1] : lower[entry >> 1];
    };
    const auto at = [&](uint32_t entry) -> const MeshPoint& { return vertexOf(entry).at; };
    const auto last = [&](uint32_t entry) {
        return (entry >> 1) + 1 == ((entry & kUpper) ? upperLength : lowerLength);
    };
    const auto adjacent = [&](uint32_t a, uint32_t b) {
        const uint32_t pa = a >> 1, pb = b >> 1;
        if ((a & kUpper) == (b & kUpper)) return pa + 1 == pb || pb + 1 == pa;
        return (pa == 0 && pb == 0) || (last(a) && last(b));
    };
    const auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        out[0] = vertexOf(a).index;
        out[1] = vertexOf(b).index;
        out[2] = vertexOf(c).index;
        out += 3;
    };
    // The next vertex in merged x order (not taken yet), after the exchange
    // of a two-entry stack whose vertices share their x.
    const auto select = [&]() -> uint32_t {
        bool fromUpper;
        if (nextUpper >= upperLength) {
            fromUpper = false;
        } else if (nextLower >= lowerLength) {
            fromUpper = true;
        } else {
            const float ux = upper[nextUpper].at.x, lx = lower[nextLower].at.x;
            if (ux != lx)
                fromUpper = ux < lx;
            else
                fromUpper = height < 2 || (stack[height - 1] & kUpper);
        }
        if (height == 2) {
            const uint32_t bottom = stack[0], top = stack[1];
            if ((top >> 1) == 0 && ((bottom & kUpper) != 0) == fromUpper && at(bottom).x == at(top).x)
                std::swap(stack[0], stack[1]);
        }
        return fromUpper ? (nextUpper << 1 | kUpper) : (nextLower << 1);
    };
    const auto take = [&](uint32_t entry) {
        if (entry & kUpper)
            ++nextUpper;
        else
            ++nextLower;
    };
    const auto fan = [&](uint32_t v) {
        for (uint32_t k = 0; k + 1 < height; ++k) add(v, stack[k], stack[k + 1]);
    };
    const auto reflex = [&](uint32_t v) {
        const MeshPoint& pv = at(v);
        while (height >= 2) {
            const uint32_t t = stack[height - 1], s = stack[height - 2];
            const MeshPoint &pt = at(t), &ps = at(s);
            if (v & kUpper) {
                if ((pv.x - ps.x) * (pt.y - ps.y) > (pt.x - ps.x) * (pv.y - ps.y)) break;
                add(v, s, t);
            } else {
                if (lowerTurnsAway(ps, pt, pv)) break;
                add(s, v, t);
            }
            --height;
        }
        stack[height++] = v;
    };
    for (int32_t i = 0; i < 2; ++i) {
        const uint32_t v = select();
        take(v);
        stack[height++] = v;
    }
    int32_t tries = 0;
    while (nextLower < lowerLength || nextUpper < upperLength) {
        const uint32_t v = select();
        const uint32_t bottom = stack[0], top = stack[height - 1];
        bool nextToTop = adjacent(v, top), nextToBottom = adjacent(v, bottom);
        if (!nextToTop && !nextToBottom) {
            if (++tries < kStallTries) continue;
            // Degenerate chains: the vertex continues its own chain.
            nextToTop = (v & kUpper) == (top & kUpper);
            nextToBottom = !nextToTop;
        }
        tries = 0;
        take(v);
        if (nextToTop && nextToBottom) {
            fan(v);
            return out;
        }
        if (nextToTop) {
            reflex(v);
        } else {
            fan(v);
            stack[0] = top;
            stack[1] = v;
            height = 2;
        }
    }
    return out;
}

// The first of the points [from, end) that fails the test, which the
// points pass up to some place and fail after it (a test of x on points in
// x order, as an edge's flattened points are); halving without branches.
template <class Test>
uint32_t firstFailing(const MeshPoint* points, uint32_t from, uint32_t end, Test passes) {
    if (from >= end) return from;
    const MeshPoint* base = points + from;
    for (uint32_t n = end - from; n > 1;) {
        const uint32_t half = n / 2;
        base = passes(base[half]) ? base + half : base;
        n -= half;
    }
    return uint32_t(base - points) + (passes(*base) ? 1 : 0);
}

// The first of the points [from, end) past x: where a chain's side passes
// its right corner.
uint32_t firstRightOf(const MeshPoint* points, uint32_t from, uint32_t end, float x) {
    return firstFailing(points, from, end, [x](const MeshPoint& p) { return p.x <= x; });
}

// The first of the edge's points that comes after the limit point: x
// greater, or x equal and y greater. No point of an edge that begins at
// or right of the limit's x lies left of it.
uint32_t firstAfter(const MeshEdge& e, const MeshPoint* points, MeshPoint limit) {
    const uint32_t first = uint32_t(e.firstPoint), end = first + e.pointCount;
    uint32_t k = float(e.x0) >= limit.x ? first
                                        : firstFailing(points, first, end,
                                                       [x = limit.x](const MeshPoint& p) { return p.x < x; });
    while (k < end && points[k].x == limit.x && !(points[k].y > limit.y)) ++k;
    return k;
}

// One side of a chain as it is gathered: each edge's points after the
// chain's left corner, the last edge's only as far as the right corner,
// then no point past that corner (x greater, or x equal and y at least
// the corner's).
struct ChainSide {
    MeshArray<ChainVertex>& chain;
    const MeshPoint* points;
    MeshPoint limit;
    uint32_t from = 0, end = 0;
    // The right end of the last edge added.
    int32_t lastX1 = 0;

    void add(const MeshEdge& e) {
        flush(end);
        from = firstAfter(e, points, limit);
        end = uint32_t(e.firstPoint) + e.pointCount;
        lastX1 = e.x1;
        // Room for these points and the right corner.
        chain.reserveMore(end - from + 1);
    }
    void flush(uint32_t to) {
        ChainVertex* out = chain.end();
        for (uint32_t k = from; k < to; ++k) *out++ = {k, points[k]};
        chain.length = uint32_t(out - chain.items);
        from = end = 0;
    }
    // Answers the first of the last edge's points past the corner's x (the
    // points before the left corner are not past it either; none of an
    // edge that ends at or left of it is).
    uint32_t close(uint32_t corner) {
        const MeshPoint& c = points[corner];
        const uint32_t past = float(lastX1) <= c.x ? end : firstRightOf(points, from, end, c.x);
        flush(past);
        while (chain.length > 1) {
            const MeshPoint& p = chain.back().at;
            if (!(p.x > c.x || (p.x == c.x && p.y >= c.y))) break;
            --chain.length;
        }
        chain.items[chain.length++] = {corner, c};
        return past;
    }
};

// The curves' y at the chains' ends, kept while a mesh is flattened: where
// one chain ends and the next begins on the same curve at the same x, the
// halving is done once. Lines are worked out every time. The table is
// sized to the mesh's trapezoids (each asks for at most four corners), so
// that a mesh of a few clears a few slots, not all of them.
class CornerYs {
public:
    explicit CornerYs(uint32_t trapezoids) {
        while (mask_ + 1 < kMostSlots && mask_ + 1 < 4 * uint64_t(trapezoids)) mask_ = 2 * mask_ + 1;
        for (uint32_t i = 0; i <= mask_; ++i) slots_[i].edge = nullptr;
    }

    float at(const MeshEdge& e, int32_t x) {
        if (e.straight() || x <= e.x0 || x >= e.x1) return e.yAtFloat(x);
        Slot& slot =
            slots_[(uint32_t(x) * 0x9E3779B1u ^ uint32_t(reinterpret_cast<uintptr_t>(&e) >> 5)) & mask_];
        if (slot.edge != &e || slot.x != x) slot = {&e, x, e.yAtFloat(x)};
        return slot.y;
    }

private:
    static constexpr uint32_t kLeastSlots = 16;
    static constexpr uint32_t kMostSlots = 512;
    struct Slot {
        const MeshEdge* edge;
        int32_t x;
        float y;
    };
    uint32_t mask_ = kLeastSlots - 1;
    // Only the first mask_ + 1 are cleared and used.
    Slot slots_[kMostSlots];
};

// The lower and upper corner of a chain's end at x. Two edges that cross
// inside the unit after a chain's left end meet there in reverse order: the
// side closes to their crossing (found between x and x + 1), so that the
// chain does not fold over itself.
void pushCorners(MeshArray<MeshPoint>& points, CornerYs& ys, int32_t x, const MeshEdge& lower,
                 const MeshEdge& upper, bool leftEnd) {
    float px = float(x), yLower = ys.at(lower, x), yUpper = ys.at(upper, x);
    if (yLower < yUpper) {
        const float d0 = yLower - yUpper;
        const float upperNext = upper.yAtFloat(x + 1), d1 = lower.yAtFloat(x + 1) - upperNext;
        if (leftEnd && d1 >= 0) {
            const float f = d0 / (d0 - d1);
            px += f;
            yLower = yUpper = yUpper + f * (upperNext - yUpper);
        } else {
            yLower = yUpper = (yLower + yUpper) / 2;
        }
    }
    points.push({px, yLower});
    points.push({px, yUpper});
}

// The chains and the stack of a triangulation, and the triangles as they
// grow, kept from one region to the next on the thread: a region's list is
// made once at its count (growing it in place would fault in fresh pages
// at every doubling), and no chain allocates.
struct TriangulationScratch {
    MeshArray<ChainVertex> lower, upper;
    MeshArray<uint32_t> stack, triangles;
    MeshArray<MeshPoint> fan, points;

    // The largest regions' arrays are not kept past this many bytes.
    static constexpr size_t kKeptBytes = size_t(1) << 20;
    // Point arrays (a fan's, a mesh's) of a quarter million points.
    static constexpr size_t kKeptPointBytes = size_t(2) << 20;
    static constexpr uint32_t kKeptPoints = uint32_t(kKeptPointBytes / sizeof(MeshPoint));
    void trim() {
        lower.trim(kKeptBytes), upper.trim(kKeptBytes), stack.trim(kKeptBytes), triangles.trim(kKeptBytes);
        fan.trim(kKeptPointBytes), points.trim(kKeptPointBytes);
    }
};

TriangulationScratch& triangulationScratch() {
    static thread_local TriangulationScratch scratch;
    return scratch;
}

// A mesh's points grow in the thread's kept array while it is flattened
// (room for 512 points an edge at a time) and are copied back once at
// their count, whatever way flattening ends.
struct GrownPoints {
    MeshArray<MeshPoint>& own;
    TriangulationScratch& scratch;
    explicit GrownPoints(MeshArray<MeshPoint>& points) : own(points), scratch(triangulationScratch()) {
        own.swap(scratch.points);
        own.clear();
    }
    ~GrownPoints() {
        own.swap(scratch.points);
        own.assign(scratch.points);
        scratch.points.clear();
        scratch.trim();
    }
    GrownPoints(const GrownPoints&) = delete;
    GrownPoints& operator=(const GrownPoints&) = delete;
};

} // namespace

bool ShapeMesh::flatten(int32_t squaredTolerance) {
    pointsStamp = nextMeshStamp();
    const GrownPoints grown(points);
    normals.clear();
    const float t = float(squaredTolerance);
    // A mesh past the point limit is not drawn; nothing of it may refer to
    // the points it no longer has (edges and triangles of an earlier
    // tolerance included).
    const auto fail = [this] {
        markUndrawable();
        points.clear();
        normals.clear();
        for (MeshEdge& e : edges) e.pointCount = 0, e.firstPoint = 0;
        for (MeshFillRegion* region : regions) region->triangles.clear();
        return false;
    };
    const bool withNormals = hasStrokes();
    const auto flattenEdge = [&](MeshEdge& e) {
        if (withNormals) normals.pushZeros(points.length - normals.length);
        e.firstPoint = int32_t(points.length);
        if (e.flags & MeshEdge::kFanOnly) {
            // Flattened by the fans of the stencil regions that hold it.
            e.pointCount = 0;
            return;
        }
        points.reserveMore(kPointsPerEdge);
        if (withNormals) normals.reserveMore(kPointsPerEdge);
        float* p = &points.items[points.length].x;
        uint32_t n;
        if (e.flags & MeshEdge::kStroked) {
            float* q = &normals.items[normals.length].x;
            n = e.flattenWithNormals(t, p, q);
            for (uint32_t i = 0; i < 2 * n; ++i) {
                p[2 * n + i] = p[i];
                q[2 * n + i] = -q[i];
            }
            points.length += 2 * n;
            normals.length += 2 * n;
        } else {
            n = e.flattenPoints(t, p);
            points.length += n;
        }
        e.pointCount = uint16_t(n);
    };
    // Each edge's points follow the corners of the first trapezoid that it
    // bounds, so that a chain finds its points beside its corners; the
    // edges no trapezoid holds come last. A mesh of more points than the
    // limit is not drawn, the last edge (in the edges' order) let past it
    // by one point.
    // (Without trapezoids, as where every region is drawn by stencil, the
    // edges are simply taken in order.)
    constexpr int32_t kNotFlattened = -1;
    uint32_t trapezoids = 0;
    for (const MeshFillRegion* region : regions) trapezoids += region->trapezoids.length;
    const bool anyTrapezoid = trapezoids != 0;
    CornerYs ys(trapezoids);
    if (anyTrapezoid)
        for (MeshEdge& e : edges) e.firstPoint = kNotFlattened;
    for (MeshFillRegion* region : regions) {
        region->triangles.clear();
        for (MeshTrapezoid& z : region->trapezoids) {
            if (points.length > kMaxPoints + 1) return fail();
            z.cornerVertex = MeshTrapezoid::kNoCorner;
            MeshEdge& lower = edges[uint32_t(z.lowerEdge)];
            MeshEdge& upper = edges[uint32_t(z.upperEdge)];
            if (z.predecessor == MeshTrapezoid::kNone) {
                z.cornerVertex = points.length;
                pushCorners(points, ys, z.x0(), lower, upper, true);
            }
            if (z.successor == MeshTrapezoid::kNone) {
                if (z.cornerVertex == MeshTrapezoid::kNoCorner) z.cornerVertex = points.length;
                pushCorners(points, ys, z.x1(), lower, upper, false);
            }
            if (lower.firstPoint == kNotFlattened) flattenEdge(lower);
            if (upper.firstPoint == kNotFlattened) flattenEdge(upper);
        }
    }
    for (MeshEdge& e : edges) {
        if (points.length > kMaxPoints + 1) return fail();
        if (!anyTrapezoid || e.firstPoint == kNotFlattened) flattenEdge(e);
    }
    if (withNormals) normals.pushZeros(points.length - normals.length);
    if (!edges.empty()) {
        const MeshEdge& e = edges.back();
        const uint32_t lastAdded = e.flags & MeshEdge::kStroked ? 2u * e.pointCount : e.pointCount;
        if (points.length - lastAdded > kMaxPoints) return fail();
    }
    if (points.length > kMaxPoints + 1) return fail();
    tolerance = squaredTolerance;
    return true;
}

bool ShapeMesh::tessellate(int32_t squaredTolerance) {
    if (!drawable()) return false;
    if (tolerance != squaredTolerance && !flatten(squaredTolerance)) return false;
    for (MeshFillRegion* region : regions)
        if (region->triangles.empty()) region->triangulate();
    return true;
}

void MeshFillRegion::triangulate() {
    if (stencil) {
        triangulateFan();
        return;
    }
    if (trapezoids.empty() || mesh->points.empty()) return;
    indicesStamp = nextMeshStamp();
    const MeshPoint* points = mesh->points.items;
    const MeshArray<MeshEdge>& edges = mesh->edges;
    TriangulationScratch& scratch = triangulationScratch();
    MeshArray<ChainVertex>& lower = scratch.lower;
    MeshArray<ChainVertex>& upper = scratch.upper;
    MeshArray<uint32_t>& grown = scratch.triangles;
    grown.clear();
    grown.reserveMore(2 * trapezoids.length);
    lower.reserveMore(1000);
    upper.reserveMore(1000);
    for (uint32_t head = 0; head < trapezoids.length; ++head) {
        const MeshTrapezoid& h = trapezoids[head];
        if (h.predecessor != MeshTrapezoid::kNone || h.cornerVertex == MeshTrapezoid::kNoCorner) continue;
        uint32_t z = head;
        for (uint32_t steps = 0; trapezoids[z].successor != MeshTrapezoid::kNone && steps < trapezoids.length;
             ++steps)
            z = trapezoids[z].successor;
        const MeshTrapezoid& last = trapezoids[z];
        if (last.cornerVertex == MeshTrapezoid::kNoCorner) continue;
        const uint32_t lowerRight = uint32_t(last.cornerVertex) + (z == head ? 2 : 0),
                       upperRight = lowerRight + 1;
        lower.clear();
        upper.clear();
        lower.push({h.cornerVertex, points[h.cornerVertex]});
        upper.push({h.cornerVertex + 1, points[h.cornerVertex + 1]});
        ChainSide lowerSide{lower, points, points[h.cornerVertex]};
        ChainSide upperSide{upper, points, points[h.cornerVertex + 1]};
        lowerSide.add(edges[uint32_t(h.lowerEdge)]);
        upperSide.add(edges[uint32_t(h.upperEdge)]);
        int32_t lowerEdge = h.lowerEdge, upperEdge = h.upperEdge;
        for (uint32_t k = head; k != z;) {
            k = trapezoids[k].successor;
            const MeshTrapezoid& next = trapezoids[k];
            if (next.lowerEdge != lowerEdge) lowerSide.add(edges[uint32_t(lowerEdge = next.lowerEdge)]);
            if (next.upperEdge != upperEdge) upperSide.add(edges[uint32_t(upperEdge = next.upperEdge)]);
        }
        const uint32_t lowerPast = lowerSide.close(lowerRight), upperPast = upperSide.close(upperRight);
        // A triangle at most for each vertex, and the two slivers.
        grown.reserveMore(3 * (lower.length + upper.length + 2));
        scratch.stack.clear();
        scratch.stack.reserveMore(lower.length + upper.length);
        grown.length = uint32_t(walkMonotone(lower.items, lower.length, upper.items, upper.length,
                                             scratch.stack.items, grown.end()) -
                                grown.items);

        // Slivers between the right corners and an edge that runs on (the
        // side's last edge, whose first point past the corner its side
        // found).
        const auto sliver = [&](const MeshEdge& e, uint32_t c, bool whenHolds, uint32_t past) {
            if (e.x1 <= last.x1() || e.pointCount < 2) return;
            const uint32_t first = uint32_t(e.firstPoint), end = first + e.pointCount;
            const uint32_t i = std::max(first + 1, past) - 1;
            if (i + 1 >= end) return;
            const MeshPoint &p = points[i], &q = points[i + 1], &pc = points[c];
            const bool holds = (q.y - pc.y) * (p.x - pc.x) <= (p.y - pc.y) * (q.x - pc.x);
            if (holds != whenHolds) return;
            grown.items[grown.length++] = i;
            grown.items[grown.length++] = c;
            grown.items[grown.length++] = i + 1;
        };
        sliver(edges[uint32_t(last.upperEdge)], upperRight, false, upperPast);
        sliver(edges[uint32_t(last.lowerEdge)], lowerRight, true, lowerPast);
    }
    triangles.assign(grown);
    scratch.trim();
}

void MeshFillRegion::triangulateFan() {
    fan.clear();
    if (edgeIndices.empty() || mesh->tolerance < 0) return;
    indicesStamp = nextMeshStamp();
    const MeshArray<MeshEdge>& edges = mesh->edges;
    // The fan turns about the middle of the edges' box.
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = edges[index];
        x0 = std::min(x0, e.x0), x1 = std::max(x1, e.x1);
        y0 = std::min({y0, e.y0, e.y1}), y1 = std::max({y1, e.y0, e.y1});
    }
    const MeshPoint pivot{float((double(x0) + x1) / 2), float((double(y0) + y1) / 2)};
    // The fan is kept with the mesh and drawn twice a frame: past its bound
    // (about 24 MB) the curves are flattened coarser until it fits, and a
    // fan that still does not fit is not drawn.
    // A fan the region already has room for past what the thread keeps
    // (one made before, at another zoom) grows in place; else it grows in
    // the thread's kept array, and is copied once at its length or, past
    // what the thread keeps, handed over whole.
    TriangulationScratch& scratch = triangulationScratch();
    const bool inPlace = fan.capacity > TriangulationScratch::kKeptPoints;
    MeshArray<MeshPoint>& grown = inPlace ? fan : scratch.fan;
    float tolerance = float(mesh->tolerance);
    for (int coarser = 0; coarser <= kFanCoarserSteps; ++coarser, tolerance *= 2) {
        grown.clear();
        if (fanFor(pivot, tolerance, grown) <= kMaxFanVertices) break;
        if (coarser == kFanCoarserSteps) grown.clear();
    }
    if (!inPlace) {
        if (grown.length > TriangulationScratch::kKeptPoints)
            fan.swap(grown);
        else
            fan.assign(grown);
        grown.clear();
        scratch.trim();
    }
    fanBox[0] = float(x0), fanBox[1] = float(y0), fanBox[2] = float(x1), fanBox[3] = float(y1);
    // An edge meets the vertical lines of [x0, x1] once each (its pieces
    // too): the winding at a point is what the edges above it on its
    // vertical line count, +1 or -1 each, so no more than the edges of the
    // one sign whose spans meet its column of the box, 1,024 columns across
    // it.
    constexpr int32_t kColumns = 1024;
    int32_t counts[2][kColumns + 1] = {};
    const double width = std::max(1.0, double(x1) - x0), scale = kColumns / width;
    const auto column = [&](int32_t x) {
        return std::clamp(int32_t((double(x) - x0) * scale), 0, kColumns - 1);
    };
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = edges[index];
        int32_t* signed_ = counts[(e.flags & MeshEdge::kWinding) != 0 ? 1 : 0];
        ++signed_[column(e.x0)];
        --signed_[column(e.x1) + 1];
    }
    int32_t plus = 0, minus = 0, most = 0;
    for (int32_t k = 0; k < kColumns; ++k) {
        plus += counts[0][k];
        minus += counts[1][k];
        most = std::max(most, std::max(plus, minus));
    }
    windingBound = uint32_t(most);
}

uint32_t MeshFillRegion::fanFor(MeshPoint pivot, float tolerance, MeshArray<MeshPoint>& into) {
    const MeshArray<MeshEdge>& edges = mesh->edges;
    MeshPoint piece[256];
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = edges[index];
        const uint32_t n = e.flattenPoints(tolerance, &piece[0].x);
        if (n < 2) continue;
        // Edges are stored left to right: one that runs the other way in
        // its path counts -1, and its triangles turn the other way. The
        // pivot meets the edge's chord alone; the pieces wind about the
        // edge's first point, the loop they close with the chord: the same
        // windings as the pieces about the pivot, with one long triangle an
        // edge instead of one a piece.
        const bool back = (e.flags & MeshEdge::kWinding) != 0;
        into.reserveMore(3 * (n - 1));
        MeshPoint* out = into.items + into.length;
        *out++ = pivot;
        *out++ = piece[back ? n - 1 : 0];
        *out++ = piece[back ? 0 : n - 1];
        for (uint32_t k = 1; k + 1 < n; ++k) {
            *out++ = piece[0];
            *out++ = piece[back ? k + 1 : k];
            *out++ = piece[back ? k : k + 1];
        }
        into.length += 3 * (n - 1);
        if (into.length > kMaxFanVertices) break;
    }
    return into.length;
}

} // namespace player
