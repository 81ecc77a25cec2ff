// The fill sweep in its plainest form, for the randomized comparisons of the
// sweep's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/render/gl/mesh/MeshFillRegion.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/SweepEvent.h"

namespace player::meshtest {

// The active edges in a vector, found by a linear search, every edge evaluated
// at every strip close and every neighbouring pair checked by the order
// repair, the previous strip scanned in order for links. The sweep under
// test keeps its order in blocks, evaluates lazily and links through a
// sorted index; both must cut every region into the same trapezoids.
class PlainSweep {
public:
    PlainSweep(const ShapeMesh& mesh, bool evenOdd) : mesh_(mesh), evenOdd_(evenOdd) {}

    // The region's trapezoids over all the mesh's edges; false when the
    // chains' corners pass the point limit.
    bool run() {
        MeshArray<uint32_t> all;
        for (uint32_t i = 0; i < mesh_.edges.length; ++i) all.push(i);
        return run(all);
    }
    // The same over the edges of the list alone.
    bool run(const MeshArray<uint32_t>& edges) {
        queueLimit_ = 8 * edges.length + (1u << 20);
        events_.addEdges(mesh_.edges, edges);
        float left = events_.firstX();
        SweepEvent e;
        while (events_.next(&e)) {
            if (int32_t(e.x) != int32_t(left)) {
                closeStrip(int32_t(left), int32_t(e.x), left, e.x);
                if (full_) return false;
                left = e.x;
            }
            apply(e);
        }
        return true;
    }

    std::vector<MeshTrapezoid> trapezoids;
    uint32_t repairs = 0;

private:
    struct Active {
        SweepEvent event;
        int32_t yPrevious, yCurrent, yMiddle, dx, dy;
    };

    int32_t find(const MeshEdge* e) const {
        for (size_t i = 0; i < active_.size(); ++i)
            if (active_[i].event.edge == e) return int32_t(i);
        return -1;
    }
    // The pair's crossings are taken with the lower address first.
    void crossingEvent(int32_t i, int32_t j, float x) {
        const MeshEdge* a = active_[size_t(i)].event.edge;
        const MeshEdge* b = active_[size_t(j)].event.edge;
        float points[4][2];
        const int32_t count = a < b ? edgeCrossings(*a, *b, points) : edgeCrossings(*b, *a, points);
        for (int32_t k = 0; k < count; ++k) {
            if (points[k][0] <= x) continue;
            if (events_.pending() >= queueLimit_) return;
            events_.pushCrossing({points[k][0], int32_t(points[k][1]), 0, -1, SweepEvent::kCrossing, a, b});
            return;
        }
    }

    void apply(const SweepEvent& e) {
        const int32_t count = int32_t(active_.size());
        if (e.kind == SweepEvent::kEnd) {
            const int32_t n = find(e.edge);
            if (n < 0) return;
            active_.erase(active_.begin() + n);
            if (n > 0 && n + 1 < count) crossingEvent(n - 1, n, e.x);
            return;
        }
        if (e.kind == SweepEvent::kCrossing) {
            const int32_t i = find(e.edge), j = find(e.second);
            if (i < 0 || j < 0) return;
            if (i < j) std::swap(active_[size_t(i)], active_[size_t(j)]);
            if (i + 1 < count && i + 1 != j) crossingEvent(i, i + 1, e.x);
            if (i > 0 && i - 1 != j) crossingEvent(i - 1, i, e.x);
            if (j + 1 < count && j + 1 != i) crossingEvent(j, j + 1, e.x);
            if (j > 0 && j - 1 != i) crossingEvent(j - 1, j, e.x);
            if (i < j)
                crossingEvent(i, j, e.x);
            else
                crossingEvent(j, i, e.x);
            return;
        }
        size_t lo = 0, hi = active_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            SweepEvent key = active_[mid].event;
            key.x = e.x, key.y = active_[mid].yCurrent, key.dx = active_[mid].dx, key.dy = active_[mid].dy;
            if (compareSweepEvents(e, key) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        active_.insert(active_.begin() + int64_t(lo), {e, e.y, e.y, e.y, e.dx, e.dy});
        const int32_t n = int32_t(lo);
        if (n > 0) crossingEvent(n - 1, n, e.x);
        if (n + 1 < int32_t(active_.size())) crossingEvent(n, n + 1, e.x);
    }

    void closeStrip(int32_t x0, int32_t x1, float left, float right) {
        const int32_t middle = int32_t((double(left) + double(right)) / 2);
        for (Active& a : active_) {
            a.yPrevious = a.yCurrent;
            a.yCurrent = a.event.edge->yAndTangentAt(x1, &a.dx, &a.dy);
            a.yMiddle = a.event.edge->yAt(middle);
        }
        const uint32_t count = uint32_t(active_.size());
        uint32_t i = 0;
        while (count >= 2 && i + 1 < count) {
            if (active_[i].yMiddle > active_[i + 1].yMiddle) {
                std::swap(active_[i], active_[i + 1]);
                ++repairs;
                if (i > 0) crossingEvent(int32_t(i - 1), int32_t(i), right);
                if (i + 2 < count) crossingEvent(int32_t(i + 1), int32_t(i + 2), right);
                i = i > 0 ? i - 1 : i + 1;
            } else {
                ++i;
            }
        }
        const size_t begin = trapezoids.size();
        int32_t winding = 0;
        uint32_t upper = 0;
        for (uint32_t k = 0; k < count && !full_; ++k) {
            if (evenOdd_) {
                if (k % 2 == 1) add(x0, x1, active_[k - 1], active_[k]);
                continue;
            }
            const int32_t before = winding;
            winding += (active_[k].event.edge->flags & MeshEdge::kWinding) ? -1 : 1;
            if (before == 0 && winding != 0) upper = k;
            if (before != 0 && winding == 0) add(x0, x1, active_[upper], active_[k]);
        }
        if (full_) return;
        for (size_t ti = begin; ti < trapezoids.size(); ++ti) {
            MeshTrapezoid& t = trapezoids[ti];
            if (t.upperY0() == t.lowerY0()) continue;
            for (size_t pi = previousBegin_; pi < previousEnd_; ++pi) {
                MeshTrapezoid& p = trapezoids[pi];
                if (p.successor != MeshTrapezoid::kNone || p.upperY1() != t.upperY0() ||
                    p.lowerY1() != t.lowerY0() || !continues(p.upperEdge, t.upperEdge) ||
                    !continues(p.lowerEdge, t.lowerEdge))
                    continue;
                p.successor = uint16_t(ti);
                t.predecessor = uint16_t(pi);
                break;
            }
        }
        for (size_t ti = begin; ti < trapezoids.size(); ++ti)
            if (trapezoids[ti].predecessor == MeshTrapezoid::kNone) corners_ += 2;
        for (size_t pi = previousBegin_; pi < previousEnd_; ++pi)
            if (trapezoids[pi].successor == MeshTrapezoid::kNone) corners_ += 2;
        if (uint64_t(corners_) + 2ull * (mesh_.edges.length - 1) > ShapeMesh::kMaxPoints) full_ = true;
        previousBegin_ = begin;
        previousEnd_ = trapezoids.size();
    }
    bool continues(int32_t previous, int32_t next) const {
        const MeshEdge& p = mesh_.edges[uint32_t(previous)];
        const MeshEdge& n = mesh_.edges[uint32_t(next)];
        return previous == next || (p.x1 == n.x0 && p.y1 == n.y0);
    }
    void add(int32_t x0, int32_t x1, const Active& upper, const Active& lower) {
        if (trapezoids.size() >= MeshFillRegion::kMaxTrapezoids) {
            full_ = true;
            return;
        }
        MeshTrapezoid t{};
        t.corners[0][0] = x0, t.corners[0][1] = upper.yPrevious;
        t.corners[1][0] = x1, t.corners[1][1] = upper.yCurrent;
        t.corners[2][0] = x1, t.corners[2][1] = lower.yCurrent;
        t.corners[3][0] = x0, t.corners[3][1] = lower.yPrevious;
        t.predecessor = t.successor = MeshTrapezoid::kNone;
        t.upperEdge = int32_t(upper.event.edge - mesh_.edges.items);
        t.lowerEdge = int32_t(lower.event.edge - mesh_.edges.items);
        trapezoids.push_back(t);
    }

    const ShapeMesh& mesh_;
    bool evenOdd_;
    MeshArray<SweepEvent> edgeEvents_, crossings_;
    SweepSortScratch sort_;
    SweepQueue events_{edgeEvents_, crossings_, sort_};
    std::vector<Active> active_;
    size_t previousBegin_ = 0, previousEnd_ = 0;
    uint32_t queueLimit_ = 0, corners_ = 0;
    bool full_ = false;
};

// The plain sweep's trapezoids with every run of linked ones between the
// same two edges joined into the first of the run (its right side the
// run's last), in the order of the runs' first trapezoids, links renamed.
inline std::vector<MeshTrapezoid> joinedRuns(const std::vector<MeshTrapezoid>& strips) {
    std::vector<uint32_t> runOf(strips.size());
    std::vector<MeshTrapezoid> runs;
    for (size_t i = 0; i < strips.size(); ++i) {
        const MeshTrapezoid& t = strips[i];
        const bool continues = t.predecessor != MeshTrapezoid::kNone &&
                               strips[t.predecessor].upperEdge == t.upperEdge &&
                               strips[t.predecessor].lowerEdge == t.lowerEdge;
        if (continues) {
            runOf[i] = runOf[t.predecessor];
            MeshTrapezoid& run = runs[runOf[i]];
            std::memcpy(run.corners[1], t.corners[1], sizeof t.corners[1]);
            std::memcpy(run.corners[2], t.corners[2], sizeof t.corners[2]);
            continue;
        }
        runOf[i] = uint32_t(runs.size());
        runs.push_back(t);
    }
    // A run's first trapezoid names the run before it, its last the next.
    const auto rename = [&](uint16_t link) {
        return link == MeshTrapezoid::kNone ? MeshTrapezoid::kNone : uint16_t(runOf[link]);
    };
    for (size_t i = 0; i < strips.size(); ++i) {
        const MeshTrapezoid& t = strips[i];
        MeshTrapezoid& run = runs[runOf[i]];
        if (t.predecessor == MeshTrapezoid::kNone || runOf[t.predecessor] != runOf[i])
            run.predecessor = rename(t.predecessor);
        if (t.successor == MeshTrapezoid::kNone || runOf[t.successor] != runOf[i])
            run.successor = rename(t.successor);
    }
    return runs;
}

// Asserts that the region's trapezoids are `expected`, corner for corner,
// link for link and edge for edge.
inline void assertSameTrapezoids(const MeshFillRegion& region, const std::vector<MeshTrapezoid>& expected,
                                 const std::string& where) {
    ASSERT_EQ(region.trapezoids.length, expected.size()) << where;
    for (uint32_t i = 0; i < region.trapezoids.length; ++i) {
        const MeshTrapezoid &t = region.trapezoids[i], &u = expected[i];
        ASSERT_EQ(std::memcmp(t.corners, u.corners, sizeof t.corners), 0) << where << " " << i;
        ASSERT_EQ(t.predecessor, u.predecessor) << where << " " << i;
        ASSERT_EQ(t.successor, u.successor) << where << " " << i;
        ASSERT_EQ(t.upperEdge, u.upperEdge) << where << " " << i;
        ASSERT_EQ(t.lowerEdge, u.lowerEdge) << where << " " << i;
    }
}

} // namespace player::meshtest
