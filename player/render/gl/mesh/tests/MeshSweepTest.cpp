// The fill sweep: trapezoids under both rules, crossings, chain links and
// the order repair; the event order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "player/render/gl/mesh/SweepEvent.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"

namespace player {
namespace {

using namespace meshtest;

TEST(MeshSweep, SquareIsOneTrapezoidWithoutLinks) {
    MeshPtr mesh = polygons({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, true);
    const MeshFillRegion& r = *mesh->regions[0];
    ASSERT_EQ(r.trapezoids.length, 1u);
    const MeshTrapezoid& t = r.trapezoids[0];
    const int32_t expected[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(t.corners[k][0], expected[k][0]) << k;
        EXPECT_EQ(t.corners[k][1], expected[k][1]) << k;
    }
    EXPECT_EQ(t.predecessor, MeshTrapezoid::kNone);
    EXPECT_EQ(t.successor, MeshTrapezoid::kNone);
    EXPECT_EQ(mesh->edges[uint32_t(t.upperEdge)].y0, 0);
    EXPECT_EQ(mesh->edges[uint32_t(t.lowerEdge)].y0, 100);
}

TEST(MeshSweep, OverlappingSquaresUnderBothRules) {
    const std::vector<std::vector<Vertex>> squares = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                                      {{50, 50}, {150, 50}, {150, 150}, {50, 150}}};
    // Even-odd leaves the overlap out; non-zero (both drawn the same way) is the union.
    EXPECT_DOUBLE_EQ(trapezoidArea(*polygons(squares, true)->regions[0]), 15000);
    EXPECT_DOUBLE_EQ(trapezoidArea(*polygons(squares, false)->regions[0]), 17500);
    // Drawn against each other, non-zero cancels the overlap too.
    const std::vector<std::vector<Vertex>> opposed = {squares[0],
                                                      {{50, 50}, {50, 150}, {150, 150}, {150, 50}}};
    EXPECT_DOUBLE_EQ(trapezoidArea(*polygons(opposed, false)->regions[0]), 15000);
}

TEST(MeshSweep, BowTieCrossesAtTheCentreIntoTwoChains) {
    MeshPtr mesh = polygons({{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}, true);
    const MeshFillRegion& r = *mesh->regions[0];
    EXPECT_DOUBLE_EQ(trapezoidArea(r), 5000);
    ASSERT_EQ(r.trapezoids.length, 2u);
    EXPECT_EQ(r.trapezoids[0].x1(), 50);
    EXPECT_EQ(r.trapezoids[0].upperY1(), 50);
    EXPECT_EQ(r.trapezoids[0].lowerY1(), 50);
    EXPECT_EQ(chainHeads(r), 2u);
    EXPECT_EQ(r.trapezoids[0].successor, MeshTrapezoid::kNone);
    // The crossing itself, from the two diagonals.
    MeshEdge a, b;
    a.x0 = 0, a.y0 = 0, a.x1 = 100, a.y1 = 100, a.flags = MeshEdge::kStraight;
    b.x0 = 0, b.y0 = 100, b.x1 = 100, b.y1 = 0, b.flags = MeshEdge::kStraight;
    float points[4][2];
    ASSERT_EQ(edgeCrossings(a, b, points), 1);
    EXPECT_FLOAT_EQ(points[0][0], 50);
    EXPECT_FLOAT_EQ(points[0][1], 50);
}

TEST(MeshSweep, LeftApexStartsAChainTheNextStripLinksTo) {
    MeshPtr mesh = polygons({{{0, 50}, {50, 0}, {100, 0}, {100, 100}, {50, 100}}}, true);
    const MeshFillRegion& r = *mesh->regions[0];
    ASSERT_EQ(r.trapezoids.length, 2u);
    const MeshTrapezoid &apex = r.trapezoids[0], &next = r.trapezoids[1];
    EXPECT_EQ(apex.upperY0(), apex.lowerY0());
    EXPECT_EQ(apex.predecessor, MeshTrapezoid::kNone);
    EXPECT_EQ(apex.successor, 1);
    EXPECT_EQ(next.predecessor, 0);
    EXPECT_EQ(chainHeads(r), 1u);
    EXPECT_DOUBLE_EQ(trapezoidArea(r), 2500 + 5000);
}

TEST(MeshSweep, CrossingsInsideOneUnitShareAStripAndTheRepairOrdersEdges) {
    // Three lines through one point: the crossing events at the point leave
    // two edges out of order (a crossing exactly at the sweep position is
    // not queued), which the repair at the next strip close mends.
    MeshPtr mesh = polygons(
        {{{0, 0}, {100, 100}, {100, 50}, {0, 50}}, {{0, 100}, {100, 0}, {100, -20}, {0, -20}}}, true);
    const MeshFillRegion& r = *mesh->regions[0];
    for (const MeshTrapezoid& t : r.trapezoids) {
        EXPECT_LE(t.upperY0(), t.lowerY0());
        EXPECT_LE(t.upperY1(), t.lowerY1());
        EXPECT_TRUE(t.x0() == 0 || t.x0() == 50) << t.x0();
    }
    EXPECT_GT(r.orderRepairs, 0u);
    // Even-odd area by hand: the first ring is two triangles of 1250 left
    // and right of the centre, the second 7000 below its diagonal; the left
    // triangle lies inside the second ring and drops out.
    EXPECT_DOUBLE_EQ(trapezoidArea(r), 7000);

    // Crossings a fraction of a unit apart all fall into one strip bound.
    MeshPtr near = polygons({{{0, 0}, {101, 101}, {101, 0}, {0, 101}}}, true);
    const MeshFillRegion& n = *near->regions[0];
    ASSERT_EQ(n.trapezoids.length, 2u);
    EXPECT_EQ(n.trapezoids[0].x1(), 50);
    EXPECT_EQ(n.trapezoids[1].x0(), 50);
}

// Halvings resumed from the pieces of earlier evaluations answer what a
// halving from the whole curve answers, for queries in any order: rising
// as a sweep asks, falling, and jumping about (wide and narrow curves, far
// from the origin and across it, the points on each end).
TEST(MeshSweep, ResumedHalvingsAnswerAsFromTheWholeCurve) {
    std::mt19937 rng(5);
    for (int32_t trial = 0; trial < 300; ++trial) {
        const int32_t span = trial % 3 == 0 ? 40 : (trial % 3 == 1 ? 5000 : 2000000);
        const int32_t base = trial % 2 ? -span / 2 : 1 << 29;
        std::uniform_int_distribution<int32_t> coord(0, span);
        int32_t xs[3] = {base + coord(rng), base + coord(rng), base + coord(rng)};
        std::sort(xs, xs + 3);
        if (xs[0] == xs[2]) continue;
        MeshEdge e;
        e.x0 = xs[0], e.cx = xs[1], e.x1 = xs[2];
        e.y0 = base + coord(rng), e.cy = base + coord(rng), e.y1 = base + coord(rng);
        e.classify();
        if (e.straight()) continue;
        CurveHalvings h;
        std::uniform_int_distribution<int32_t> inside(e.x0 - 2, e.x1 + 2);
        std::vector<int32_t> queries;
        for (int32_t k = 0; k < 60; ++k) queries.push_back(inside(rng));
        if (trial % 4 == 0) std::sort(queries.begin(), queries.end());
        if (trial % 4 == 1) std::sort(queries.rbegin(), queries.rend());
        for (int32_t x : queries) {
            int32_t dx = 0, dy = 0, wantDx = 0, wantDy = 0;
            const int32_t y = h.yAndTangentAt(e, x, &dx, &dy);
            ASSERT_EQ(y, e.yAndTangentAt(x, &wantDx, &wantDy)) << trial << " at " << x;
            ASSERT_EQ(dx, wantDx) << trial << " at " << x;
            ASSERT_EQ(dy, wantDy) << trial << " at " << x;
        }
    }
}

TEST(MeshSweep, EventOrder) {
    MeshEdge line;
    line.flags = MeshEdge::kStraight;
    const auto event = [&](float x, int32_t y, int32_t kind, int32_t dx, int32_t dy) {
        return SweepEvent{x, y, dx, dy, kind, &line, nullptr};
    };
    struct Row {
        SweepEvent p, q;
        int32_t expected;
    } rows[] = {
        {event(2, 0, 3, 1, 0), event(1, 9, 3, 1, 0), 1},
        {event(1, 5, 1, 1, 0), event(1, 4, 3, 1, 0), 1},
        // At one point: ends, then crossings, then starts.
        {event(1, 4, 1, 1, 0), event(1, 4, 2, 0, -1), -1},
        {event(1, 4, 3, 1, 0), event(1, 4, 2, 0, -1), 1},
        // Steeper downward slope comes after; directions turned to dx >= 0.
        {event(1, 4, 3, 1, 2), event(1, 4, 3, 1, 1), 1},
        {event(1, 4, 3, -1, -2), event(1, 4, 3, 1, 1), 1},
        // Verticals: (0, 0) counts as (0, 1).
        {event(1, 4, 3, 0, 0), event(1, 4, 3, 0, -5), 1},
        {event(1, 4, 3, 2, 2), event(1, 4, 3, 1, 1), 0},
    };
    for (const Row& row : rows) EXPECT_EQ(compareSweepEvents(row.p, row.q), row.expected);
}

TEST(MeshSweep, CurveCrossingsFromChordWalks) {
    MeshEdge curve, line, other;
    curve.x0 = 0, curve.y0 = 0, curve.cx = 100, curve.cy = 0, curve.x1 = 100, curve.y1 = 100;
    line.x0 = 0, line.y0 = 100, line.x1 = 100, line.y1 = 0, line.flags = MeshEdge::kStraight;
    float points[4][2];
    ASSERT_EQ(edgeCrossings(curve, line, points), 1);
    // The true crossing: x + y = 100 on the curve, at t = 0.5 (75, 25) ... t
    // with 2t - t² + t² = 1 → t = 0.5: (75, 25).
    EXPECT_NEAR(points[0][0], 75, 1.0);
    EXPECT_NEAR(points[0][1], 25, 1.0);
    // Identical curves do not cross; a mirrored curve crosses once.
    EXPECT_EQ(edgeCrossings(curve, curve, points), 0);
    other.x0 = 0, other.y0 = 100, other.cx = 100, other.cy = 100, other.x1 = 100, other.y1 = 0;
    const MeshEdge* first = &curve < &other ? &curve : &other;
    const MeshEdge* second = first == &curve ? &other : &curve;
    ASSERT_EQ(edgeCrossings(*first, *second, points), 1);
    EXPECT_NEAR(points[0][1], 50, 1.0);
    // Apart in y: none.
    line.y0 = 200, line.y1 = 300;
    EXPECT_EQ(edgeCrossings(curve, line, points), 0);
}

// Hundreds of edges active at once, starting and ending at different x:
// squares of 200 wide, stacked 30 apart in y and shifted by 1 in x, so that
// every strip holds up to 400 edges in order and every square is cut into
// many strips that must link into one chain of its own.
TEST(MeshSweep, ManyActiveEdgesKeepTheirOrderAndChains) {
    for (const int32_t count : {50, 300}) {
        std::vector<std::vector<Vertex>> squares;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = i, y = 30 * i;
            squares.push_back({{x, y}, {x + 200, y}, {x + 200, y + 20}, {x, y + 20}});
        }
        MeshPtr mesh = polygons(squares, false);
        ASSERT_TRUE(mesh->drawable()) << count;
        const MeshFillRegion& r = *mesh->regions[0];
        EXPECT_DOUBLE_EQ(trapezoidArea(r), 4000.0 * count) << count;
        EXPECT_EQ(chainHeads(r), uint32_t(count)) << count;
        for (const MeshTrapezoid& t : r.trapezoids) {
            // Each piece lies inside one square: its upper edge is that
            // square's top and its lower edge that square's bottom.
            const MeshEdge& upper = mesh->edges[uint32_t(t.upperEdge)];
            const MeshEdge& lower = mesh->edges[uint32_t(t.lowerEdge)];
            ASSERT_EQ(lower.y0 - upper.y0, 20) << count;
            ASSERT_EQ(upper.x0, lower.x0) << count;
        }
        ASSERT_GT(mesh->tessellate(1), 0) << count;
        EXPECT_NEAR(triangleArea(*mesh, r), 4000.0 * count, 1e-6 * count) << count;
    }
}

// A square of four edges flattens to 12 points (its chain's 4 corners and
// 2 for each edge): 5,461 squares fit the mesh's 65,534 points and 5,462 do
// not, at any tolerance. The sweep already knows the larger shape can
// never be drawn and stops there; 16,384 squares pass the 65,535 edges a
// mesh names, and are not swept at all.
TEST(MeshSweep, AShapePastThePointLimitIsKnownUndrawableAfterItsSweep) {
    for (const int32_t count : {5461, 5462, 16384}) {
        std::vector<std::vector<Vertex>> squares;
        for (int32_t i = 0; i < count; ++i)
            squares.push_back({{20 * i, 0}, {20 * i + 10, 0}, {20 * i + 10, 10}, {20 * i, 10}});
        MeshPtr mesh = polygons(squares, true);
        const bool fits = count == 5461;
        EXPECT_EQ(mesh->drawable(), fits) << count;
        EXPECT_EQ(mesh->regions[0]->trapezoids.length, fits ? uint32_t(count) : 0u) << count;
        EXPECT_EQ(mesh->tessellate(1) > 0, fits) << count;
        if (fits) EXPECT_EQ(mesh->points.length, 12u * uint32_t(count));
    }
}

} // namespace
} // namespace player
