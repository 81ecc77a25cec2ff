// The fill sweep: trapezoids under both rules, crossings, chain links and
// the order repair; the event order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/render/gl/mesh/SweepEvent.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "player/render/gl/mesh/tests/PlainSweep.h"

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
        // Below zero, inside [0, 2^30) and across 2^30 (where curves leave
        // the 32-bit halving).
        const int32_t base = trial % 2 ? -span / 2 : (trial % 5 == 0 ? (1 << 30) - span / 2 : 1 << 29);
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
            int32_t dx = 0, dy = 0, wantDx = 0, wantDy = 0, low = 0, high = 0;
            h.boundsAt(e, x, &low, &high);
            const int32_t y = h.yAndTangentAt(e, x, &dx, &dy);
            ASSERT_EQ(y, e.yAndTangentAt(x, &wantDx, &wantDy)) << trial << " at " << x;
            // The range known before halving holds the answer.
            ASSERT_LE(low, y) << trial << " at " << x;
            ASSERT_GE(high, y) << trial << " at " << x;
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

// The triangles of a mesh's fill as coordinates, each turned to start at
// its least vertex (keeping its direction), sorted: the same set whatever
// order the triangulation made them in.
std::vector<std::array<float, 6>> triangleSet(ShapeMesh& mesh) {
    std::vector<std::array<float, 6>> set;
    if (!mesh.tessellate(16)) return set;
    for (const MeshFillRegion* r : mesh.regions)
        for (uint32_t i = 0; i + 2 < r->triangles.length; i += 3) {
            std::array<std::array<float, 2>, 3> v;
            for (uint32_t k = 0; k < 3; ++k)
                v[k] = {mesh.points[r->triangles[i + k]].x, mesh.points[r->triangles[i + k]].y};
            const uint32_t m = uint32_t(std::min_element(v.begin(), v.end()) - v.begin());
            set.push_back({v[m][0], v[m][1], v[(m + 1) % 3][0], v[(m + 1) % 3][1], v[(m + 2) % 3][0],
                           v[(m + 2) % 3][1]});
        }
    std::sort(set.begin(), set.end());
    return set;
}

// Stars whose rows are apart, each a little right of the one above (so
// their strips' sides differ): the region is swept star by star, each cut
// only where its own edges start, end and cross. Its trapezoids are the
// stars' own, as many as the stars give alone, and its triangles the
// union of theirs. A sweep of the whole region would cut every star at
// every other star's sides.
TEST(MeshSweep, PartsWhoseRowsAreApartAreSweptEachOnItsOwn) {
    constexpr int32_t kStars = 6;
    const auto star = [](ShapeMeshBuilder& b, int32_t i) {
        starPath(b, 40, 2200 + 53 * i, 2200 + 4400 * i, 2000, 4);
    };
    for (const bool evenOdd : {false, true}) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, evenOdd);
        for (int32_t i = 0; i < kStars; ++i) star(b, i);
        MeshPtr whole(b.end());
        ASSERT_TRUE(whole->drawable());
        uint32_t trapezoids = 0;
        double area = 0;
        std::vector<std::array<float, 6>> alone;
        for (int32_t i = 0; i < kStars; ++i) {
            b.begin(1, 0);
            b.setFill0(1, evenOdd);
            star(b, i);
            MeshPtr one(b.end());
            trapezoids += one->regions[0]->trapezoids.length;
            area += trapezoidArea(*one->regions[0]);
            const std::vector<std::array<float, 6>> set = triangleSet(*one);
            ASSERT_FALSE(set.empty());
            alone.insert(alone.end(), set.begin(), set.end());
        }
        std::sort(alone.begin(), alone.end());
        const MeshFillRegion& r = *whole->regions[0];
        EXPECT_EQ(r.trapezoids.length, trapezoids) << evenOdd;
        EXPECT_DOUBLE_EQ(trapezoidArea(r), area) << evenOdd;
        EXPECT_TRUE(triangleSet(*whole) == alone) << evenOdd;
    }
}

// Edges that do not close on themselves are swept with the rest of the
// region, as ever: an open edge above a square, rows apart, still bounds
// the fill it opens (under non-zero with the square's top, drawn the other
// way; under even-odd with the top, the square's bottom left open).
TEST(MeshSweep, PartsThatDoNotCloseAreSweptWithTheRest) {
    for (const bool evenOdd : {false, true}) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, evenOdd);
        b.moveTo(0, -50), b.lineTo(100, -50);
        b.moveTo(0, 0), b.lineTo(0, 100), b.lineTo(100, 100), b.lineTo(100, 0), b.lineTo(0, 0);
        MeshPtr mesh(b.end());
        const MeshFillRegion& r = *mesh->regions[0];
        ASSERT_EQ(r.trapezoids.length, 1u) << evenOdd;
        EXPECT_DOUBLE_EQ(trapezoidArea(r), 5000) << evenOdd;
        EXPECT_EQ(mesh->edges[uint32_t(r.trapezoids[0].upperEdge)].y0, -50) << evenOdd;
    }
}

// A square of four edges flattens to 12 points (its chain's 4 corners and
// 2 for each edge): 5,462 squares pass the 65,536 points 16-bit indices
// name, and 16,384 squares the 65,535 edges they name. Both are cut and
// triangulated as 5,461 are: a trapezoid a square, every point flattened.
// The squares in a row (one part), on a diagonal and stacked at one x (a
// part each, whose chains all end in their part's last strip).
TEST(MeshSweep, AShapePastSixteenBitIndicesIsCutAndTriangulated) {
    for (const int32_t layout : {0, 1, 2})
        for (const int32_t count : {5461, 5462, 16384}) {
            std::vector<std::vector<Vertex>> squares;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t x = layout == 2 ? 0 : 20 * i, y = layout == 0 ? 0 : 20 * i;
                squares.push_back({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}});
            }
            MeshPtr mesh = polygons(squares, true);
            const MeshFillRegion& r = *mesh->regions[0];
            SCOPED_TRACE(::testing::Message() << "layout " << layout << ", " << count << " squares");
            EXPECT_TRUE(mesh->drawable());
            EXPECT_FALSE(r.drawnByStencil());
            EXPECT_EQ(r.trapezoids.length, uint32_t(count));
            EXPECT_TRUE(mesh->tessellate(1));
            EXPECT_EQ(mesh->points.length, 12u * uint32_t(count));
            // Two triangles a square, over the chains' corners alone (the
            // 4 points from each trapezoid's first corner on), every
            // corner used.
            ASSERT_EQ(r.triangles.length, 6u * uint32_t(count));
            std::vector<uint8_t> corner(mesh->points.length, 0), used(mesh->points.length, 0);
            for (const MeshTrapezoid& t : r.trapezoids)
                for (uint32_t k = 0; k < 4; ++k) corner[t.cornerVertex + k] = 1;
            uint32_t outside = 0;
            for (uint32_t i : r.triangles) {
                ASSERT_LT(i, mesh->points.length);
                outside += corner[i] == 0;
                used[i] = 1;
            }
            EXPECT_EQ(outside, 0u);
            EXPECT_EQ(uint32_t(std::count(used.begin(), used.end(), 1)), 4u * uint32_t(count));
        }
}

// The winding of the fan's triangles at (x, y): +1 for each counterclockwise
// one that holds the point, -1 for each clockwise one.
int32_t fanWinding(const MeshFillRegion& r, double x, double y) {
    int32_t winding = 0;
    for (uint32_t i = 0; i + 2 < r.fan.length; i += 3) {
        const MeshPoint &a = r.fan[i], &b = r.fan[i + 1], &c = r.fan[i + 2];
        const auto side = [&](const MeshPoint& p, const MeshPoint& q) {
            return (double(q.x) - p.x) * (y - p.y) - (double(q.y) - p.y) * (x - p.x);
        };
        const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
        if (s0 > 0 && s1 > 0 && s2 > 0) ++winding;
        if (s0 < 0 && s1 < 0 && s2 < 0) --winding;
    }
    return winding;
}

// A star of 2,000 segments whose curves bow across their neighbours is left
// to the stencil before its sweep (a sample of its edges crosses far more
// often than 4 times an edge); a star of 1,000 segments whose curves hardly
// bow, no crossings, is swept as before. The fan winds at every point as the star's flattened
// outline does: a ray cast upward over its pieces, in path order, counts
// the same winding under each rule's reading.
TEST(MeshSweep, AStarThatCrossesItselfIsLeftToTheStencilAndItsFanWindsAsItsOutline) {
    for (const int32_t bow : {4, 1000}) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, false);
        starPath(b, bow == 4 ? 2000 : 1000, 4400, 4400, 4000, bow);
        MeshPtr mesh(b.end());
        const MeshFillRegion& r = *mesh->regions[0];
        EXPECT_EQ(r.drawnByStencil(), bow == 4) << bow;
        if (bow != 4) {
            EXPECT_GT(r.trapezoids.length, 0u);
            continue;
        }
        EXPECT_EQ(r.trapezoids.length, 0u);
        EXPECT_EQ(r.crossings, 0u);
        ASSERT_TRUE(mesh->tessellate(400));
        ASSERT_GT(r.fan.length, 0u);
        // Each monotone edge flattened in its path direction.
        std::vector<std::pair<MeshPoint, MeshPoint>> pieces;
        MeshPoint flat[256];
        for (const MeshEdge& e : mesh->edges) {
            const uint32_t n = e.flattenPoints(400, &flat[0].x);
            const bool back = (e.flags & MeshEdge::kWinding) != 0;
            for (uint32_t k = 0; k + 1 < n; ++k)
                pieces.push_back(back ? std::pair{flat[k + 1], flat[k]} : std::pair{flat[k], flat[k + 1]});
        }
        int32_t inside = 0, checked = 0;
        for (int32_t gy = 0; gy < 40; ++gy)
            for (int32_t gx = 0; gx < 40; ++gx) {
                const double x = 400.37 + 200.0 * gx, y = 400.61 + 200.0 * gy;
                int32_t cast = 0;
                for (const auto& [p, q] : pieces) {
                    // Pieces passing over the point, left to right +1.
                    if ((p.x <= x) == (q.x <= x)) continue;
                    const double t = (x - p.x) / (double(q.x) - p.x);
                    if (p.y + t * (double(q.y) - p.y) < y) cast += q.x > p.x ? 1 : -1;
                }
                const int32_t fan = fanWinding(r, x, y);
                ASSERT_EQ(fan != 0, cast != 0) << x << ", " << y;
                ASSERT_EQ(std::abs(fan) % 2, std::abs(cast) % 2) << x << ", " << y;
                inside += cast != 0;
                ++checked;
            }
        EXPECT_GT(inside, checked / 4);
        EXPECT_LT(inside, checked);
    }
}

// A region of fewer edges than the crossing sample's minimum is still bounded
// in its crossings, at what keeps its strips (one a crossing, each over its
// active edges) within what a region of the minimum's may cost. Star
// polygons of lines, vertex k joined to vertex k + q: the 511-edge star's
// edges each cross 508 others, 129,794 crossings, and it is left to the
// stencil at its bound (it was swept through every one of them); the
// 101-edge star's 4,949 are within its bound (10,382) and it is swept.
TEST(MeshSweep, ASmallRegionWhoseEdgesAllCrossIsLeftToTheStencilAtItsBound) {
    struct Star {
        int32_t n, q;
        bool stencil;
    };
    for (const Star& star : {Star{511, 255, true}, Star{101, 50, false}}) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, false);
        const auto vertex = [&](int32_t k, int32_t& x, int32_t& y) {
            const double a = 2 * M_PI * (k % star.n) / star.n;
            x = int32_t(std::lround(30000 * std::cos(a))), y = int32_t(std::lround(30000 * std::sin(a)));
        };
        int32_t x, y;
        vertex(0, x, y);
        b.moveTo(x, y);
        for (int32_t k = 1; k <= star.n; ++k) {
            vertex(k * star.q, x, y);
            b.lineTo(x, y);
        }
        MeshPtr mesh(b.end());
        const MeshFillRegion& r = *mesh->regions[0];
        ASSERT_EQ(mesh->edges.length, uint32_t(star.n));
        const uint64_t bound = uint64_t(MeshFillRegion::kStencilCrossingsPerEdge) *
                               MeshFillRegion::kStencilMinimumEdges * MeshFillRegion::kStencilMinimumEdges /
                               uint32_t(star.n);
        EXPECT_EQ(r.drawnByStencil(), star.stencil) << star.n;
        if (star.stencil) {
            EXPECT_LE(r.crossings, bound + 1) << star.n;
            ASSERT_TRUE(mesh->tessellate(16));
            EXPECT_EQ(r.fan.length, 3u * uint32_t(star.n)) << star.n;
        } else {
            // Some of its crossings meet at one point once its vertices
            // are whole: the sweep takes those once.
            EXPECT_GT(r.crossings, 4000u) << star.n;
            EXPECT_LE(r.crossings, bound) << star.n;
            EXPECT_GT(r.trapezoids.length, 0u) << star.n;
        }
    }
}

// A fan is bounded: a crossing star of many curves flattened at a very fine
// tolerance would need some 6 M vertices; its curves are flattened coarser
// until the fan fits, and it is still drawn.
TEST(MeshSweep, AFanPastItsBoundIsFlattenedCoarserUntilItFits) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, false);
    starPath(b, 16000, 44000, 44000, 40000, 4);
    MeshPtr mesh(b.end());
    const MeshFillRegion& r = *mesh->regions[0];
    ASSERT_TRUE(r.drawnByStencil());
    ASSERT_TRUE(mesh->tessellate(1));
    EXPECT_GT(r.fan.length, MeshFillRegion::kMaxFanVertices / 4);
    EXPECT_LE(r.fan.length, MeshFillRegion::kMaxFanVertices);
    // At the finest tolerance every curve would have given its most pieces.
    uint32_t finest = 0;
    MeshPoint flat[256];
    for (const MeshEdge& e : mesh->edges) finest += 3 * (e.flattenPoints(1, &flat[0].x) - 1);
    EXPECT_GT(finest, MeshFillRegion::kMaxFanVertices);
}

// Random paths of one fill, swept by the builder and by the plain sweep:
// the same trapezoids (corners, edges, links) once the plain sweep's runs
// between the same two edges are joined, and the same order repairs.
// On a small grid vertices coincide and edges run horizontal and vertical;
// on a large one curves bow across each other and their crossings are
// found from chord walks; the stars are dense enough for crossings inside
// one unit.
TEST(MeshSweep, RandomPathsCutAsThePlainSweepCutsThem) {
    struct Case {
        const char* name;
        int32_t span, rings, vertices;
        int32_t curvePercent;
    };
    const Case cases[] = {
        {"small grid, lines", 24, 3, 9, 0},
        {"small grid, curves", 24, 2, 8, 50},
        {"large, curves", 4000, 2, 14, 60},
        {"many rings", 200, 12, 6, 30},
    };
    std::mt19937 random(309);
    uint32_t compared = 0, repaired = 0;
    size_t joined = 0;
    for (const Case& c : cases) {
        for (int32_t shape = 0; shape < 150; ++shape) {
            std::uniform_int_distribution<int32_t> coordinate(-c.span, c.span);
            std::uniform_int_distribution<int32_t> percent(0, 99);
            for (const bool evenOdd : {false, true}) {
                std::mt19937 path(random());
                ShapeMeshBuilder b;
                b.begin(1, 0);
                b.setFill0(1, evenOdd);
                for (int32_t ring = 0; ring < c.rings; ++ring) {
                    const Vertex start{coordinate(path), coordinate(path)};
                    b.moveTo(start.x, start.y);
                    for (int32_t v = 1; v <= c.vertices; ++v) {
                        const Vertex to =
                            v == c.vertices ? start : Vertex{coordinate(path), coordinate(path)};
                        if (percent(path) < c.curvePercent)
                            b.curveTo(coordinate(path), coordinate(path), to.x, to.y);
                        else
                            b.lineTo(to.x, to.y);
                    }
                }
                MeshPtr mesh(b.end());
                if (mesh->regions.empty()) continue;
                const MeshFillRegion& region = *mesh->regions[0];
                PlainSweep plain(*mesh, evenOdd);
                const bool drawable = plain.run();
                const std::string where = std::string(c.name) + " #" + std::to_string(shape) +
                                          (evenOdd ? " even-odd" : " non-zero");
                ASSERT_EQ(mesh->drawable(), drawable) << where;
                if (!drawable) continue;
                const std::vector<MeshTrapezoid> runs = joinedRuns(plain.trapezoids);
                joined += plain.trapezoids.size() - runs.size();
                ASSERT_NO_FATAL_FAILURE(assertSameTrapezoids(region, runs, where));
                EXPECT_EQ(region.orderRepairs, plain.repairs) << where;
                ++compared;
                repaired += plain.repairs > 0;
            }
        }
    }
    // The shapes reach the repair, not only the events.
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(repaired, 50u);
    // And runs of strips between the same two edges, not only single ones.
    EXPECT_GT(joined, 10000u);
}

// The sweep's queue alone, against a plain sort: the edges' starts and ends
// come out in order, equal ones in the order their edges come; crossings
// pushed on the way come out among them in order; a copy of a crossing
// pushed right behind it comes out once.
TEST(MeshSweep, TheQueueMergesEdgeEventsAndCrossingsInOrder) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(0, 40);
    const auto before = [](const SweepEvent& p, const SweepEvent& q) { return compareSweepEvents(p, q) < 0; };
    for (int32_t round = 0; round < 200; ++round) {
        MeshArray<MeshEdge> edges;
        MeshArray<uint32_t> indices;
        // The last round has more events than the queue sorts by comparison.
        const uint16_t count = uint16_t(round == 199 ? 20000 : 2 + round % 30);
        // Every other round about the origin; every third edge a curve.
        const int32_t offset = round % 2 ? -5 : 0;
        for (uint16_t i = 0; i < count; ++i) {
            MeshEdge e;
            // Few values, so that many events are equal.
            e.x0 = coordinate(random) / 4 + offset, e.x1 = e.x0 + 1 + coordinate(random) / 8;
            e.y0 = coordinate(random) / 4 + offset, e.y1 = coordinate(random) / 4 + offset;
            e.cx = e.x0, e.cy = e.y0, e.flags = MeshEdge::kStraight;
            if (i % 3 == 2 && e.y1 != e.y0) {
                e.cy = e.y1;
                e.classify();
            }
            edges.push(e);
            indices.push(i);
        }
        std::vector<SweepEvent> plain;
        for (uint16_t i = 0; i < count; ++i) {
            plain.push_back(SweepEvent::start(edges[i]));
            plain.push_back(SweepEvent::end(edges[i]));
        }
        std::stable_sort(plain.begin(), plain.end(), before);

        MeshArray<SweepEvent> edgeEvents, crossings;
        SweepSortScratch sort;
        SweepQueue queue(edgeEvents, crossings, sort);
        queue.addEdges(edges, indices);
        std::vector<SweepEvent> out, pushed;
        SweepEvent e;
        while (queue.next(&e)) {
            out.push_back(e);
            if (random() % 3 != 0 || pushed.size() >= 64) continue;
            // A crossing ahead of the event taken, at an x of its own.
            SweepEvent c = e;
            c.x = e.x + 1 + float(random() % 8) + float(pushed.size()) / 128;
            c.kind = SweepEvent::kCrossing;
            c.edge = &edges[uint32_t(random() % count)];
            c.second = &edges[uint32_t(random() % count)];
            queue.pushCrossing(c);
            if (random() % 2) queue.pushCrossing(c);
            pushed.push_back(c);
        }
        ASSERT_EQ(out.size(), plain.size() + pushed.size()) << "round " << round;
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), before)) << "round " << round;
        std::vector<SweepEvent> edgeOut, crossingOut;
        for (const SweepEvent& x : out)
            (x.kind == SweepEvent::kCrossing ? crossingOut : edgeOut).push_back(x);
        ASSERT_EQ(edgeOut.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(edgeOut[i].edge, plain[i].edge) << "round " << round << ", event " << i;
            EXPECT_EQ(edgeOut[i].kind, plain[i].kind) << "round " << round << ", event " << i;
        }
        std::sort(pushed.begin(), pushed.end(), before);
        ASSERT_EQ(crossingOut.size(), pushed.size());
        for (size_t i = 0; i < pushed.size(); ++i) {
            EXPECT_EQ(crossingOut[i].x, pushed[i].x) << "round " << round;
            EXPECT_EQ(crossingOut[i].edge, pushed[i].edge) << "round " << round;
        }
    }
}

// The queue's sort of the edge events against a stable sort by the event
// order, on sets made to meet its every path: a few events and a few
// hundred (sorted by comparison), thousands and past 32,768 (by digits),
// coordinates over the whole range (no packing fits 64 bits), and runs of
// many events at one point: lines of one slope, vertical ones both ways,
// curves with the tangent of a line through the point, starts and ends.
// The indices name the edges out of order, and one scratch serves every
// set, as a builder's does.
TEST(MeshSweep, TheQueueSortsEdgeEventsAsAStableSortDoes) {
    std::mt19937 random(5);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    const auto line = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        MeshEdge e;
        e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1, e.cx = x0, e.cy = y0, e.flags = MeshEdge::kStraight;
        return e;
    };
    const auto curve = [](int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
        MeshEdge e;
        e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1, e.cx = cx, e.cy = cy;
        e.classify();
        return e;
    };
    // Random lines and curves in a box; few values, so that many are equal.
    const auto scattered = [&](int32_t edges, int32_t lo, int32_t hi) {
        std::vector<MeshEdge> out;
        for (int32_t i = 0; i < edges; ++i) {
            const int32_t x0 = pick(lo, hi), y0 = pick(lo, hi), x1 = pick(x0, hi), y1 = pick(lo, hi);
            out.push_back(i % 3 ? line(x0, y0, x1, y1) : curve(x0, y0, pick(x0, x1), pick(lo, hi), x1, y1));
        }
        return out;
    };
    // Edges starting and ending at one point, by directions of a few
    // values: equal slopes, both vertical ways, zero lengths, and curves
    // whose tangent there is a line's, bowed either way.
    const auto throughOnePoint = [&](int32_t edges) {
        std::vector<MeshEdge> out;
        const int32_t px = 1000, py = -500;
        for (int32_t i = 0; i < edges; ++i) {
            const int32_t dx = pick(0, 2) * 16, dy = pick(-2, 2) * 16, bow = pick(-2, 2) * 4;
            const bool ends = pick(0, 1) == 1;
            const int32_t ox = ends ? px - 2 * dx : px + 2 * dx, oy = ends ? py - 2 * dy : py + 2 * dy;
            MeshEdge e = i % 2 ? line(px, py, ox, oy)
                               : curve(px, py, (px + ox) / 2 - (dy ? bow : 0), (py + oy) / 2 + bow, ox, oy);
            if (ends) std::swap(e.x0, e.x1), std::swap(e.y0, e.y1);
            out.push_back(e);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<MeshEdge> edges;
    };
    const Case cases[] = {
        {"one edge", scattered(1, 0, 10)},
        {"a few", scattered(7, 0, 4)},
        {"a part", scattered(150, -20, 20)},
        {"past the compared keys", scattered(400, 0, 30)},
        {"thousands", scattered(3000, -100, 100)},
        {"past 32,768 events", scattered(20000, 0, 200)},
        {"the whole range", scattered(200, INT32_MIN / 2, INT32_MAX / 2)},
        {"the whole range, many", scattered(2000, INT32_MIN / 2, INT32_MAX / 2)},
        {"x past float precision", scattered(200, (1 << 26) - 64, (1 << 26) + 64)},
        {"a few through one point", throughOnePoint(12)},
        {"many through one point", throughOnePoint(300)},
        {"more through one point", throughOnePoint(3000)},
        {"through one point among others",
         [&] {
             std::vector<MeshEdge> all = scattered(500, 900, 1100), more = throughOnePoint(500);
             all.insert(all.end(), more.begin(), more.end());
             return all;
         }()},
    };
    const auto before = [](const SweepEvent& p, const SweepEvent& q) { return compareSweepEvents(p, q) < 0; };
    MeshArray<SweepEvent> edgeEvents, crossings;
    SweepSortScratch sort;
    SweepQueue queue(edgeEvents, crossings, sort);
    for (const Case& c : cases) {
        MeshArray<MeshEdge> edges;
        for (const MeshEdge& e : c.edges) edges.push(e);
        MeshArray<uint32_t> indices;
        std::vector<uint32_t> order(edges.length);
        for (uint32_t i = 0; i < edges.length; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<SweepEvent> plain;
        for (uint32_t i : order) {
            indices.push(i);
            plain.push_back(SweepEvent::start(edges[i]));
            plain.push_back(SweepEvent::end(edges[i]));
        }
        std::stable_sort(plain.begin(), plain.end(), before);
        queue.addEdges(edges, indices);
        ASSERT_EQ(queue.pending(), plain.size()) << c.name;
        SweepEvent e;
        size_t i = 0, atOnePoint = 0;
        while (queue.next(&e)) {
            ASSERT_LT(i, plain.size()) << c.name;
            ASSERT_TRUE(e.edge == plain[i].edge && e.kind == plain[i].kind) << c.name << ", event " << i;
            if (i > 0 && plain[i].x == plain[i - 1].x && plain[i].y == plain[i - 1].y &&
                plain[i].kind == plain[i - 1].kind)
                ++atOnePoint;
            ++i;
        }
        EXPECT_EQ(i, plain.size()) << c.name;
        // The sets with a point in common reach the sort of runs.
        if (std::strstr(c.name, "through one point")) {
            EXPECT_GT(atOnePoint, c.edges.size() / 4) << c.name;
        }
    }
}

// A square and a triangle under it whose strips interleave (x 0–100 and
// 50–150): the strip at 50–100 holds a span of each, but between the same
// two edges each is one piece from its left side to its right, unlinked
// (the triangle's from its apex), and their triangles cover them.
TEST(MeshSweep, SpansBetweenTheSameTwoEdgesAcrossStripsAreOnePiece) {
    for (const bool evenOdd : {false, true}) {
        MeshPtr mesh =
            polygons({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, 200}, {150, 90}, {150, 200}}}, evenOdd);
        const MeshFillRegion& r = *mesh->regions[0];
        ASSERT_EQ(r.trapezoids.length, 2u) << evenOdd;
        const int32_t expected[2][4][2] = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                           {{50, 200}, {150, 90}, {150, 200}, {50, 200}}};
        for (uint32_t i = 0; i < 2; ++i) {
            const MeshTrapezoid& t = r.trapezoids[i];
            EXPECT_EQ(std::memcmp(t.corners, expected[i], sizeof t.corners), 0) << evenOdd << " " << i;
            EXPECT_EQ(t.predecessor, MeshTrapezoid::kNone);
            EXPECT_EQ(t.successor, MeshTrapezoid::kNone);
        }
        ASSERT_TRUE(mesh->tessellate(16));
        EXPECT_DOUBLE_EQ(triangleArea(*mesh, r), 10000 + 5500) << evenOdd;
    }
}

// A line against a monotone curve: crossings are found exactly where one of
// the curve's eight chords (its points at eighths of its parameter, exact
// in 24.8) meets the line, an end on the other counting: a curve wholly on
// one side of the line's carrier, one that only touches it at a shared
// end, one whose middle point lies across but which crosses, small and
// large, in both orders.
TEST(MeshSweep, ALineAndACurveCrossWhereAChordOfTheCurveMeetsTheLine) {
    const auto sign = [](__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    const auto orient = [&](const int64_t p[2], const int64_t q[2], const int64_t r[2]) {
        return sign(__int128(q[0] - p[0]) * (r[1] - p[1]) - __int128(q[1] - p[1]) * (r[0] - p[0]));
    };
    const auto chordMeets = [&](const MeshEdge& curve, const MeshEdge& line) {
        const int64_t l0[2] = {int64_t(line.x0) * 256, int64_t(line.y0) * 256};
        const int64_t l1[2] = {int64_t(line.x1) * 256, int64_t(line.y1) * 256};
        const auto at = [&](int64_t k, int64_t out[2]) {
            const int64_t p0[2] = {curve.x0, curve.y0}, c[2] = {curve.cx, curve.cy},
                          p1[2] = {curve.x1, curve.y1};
            for (int32_t i = 0; i < 2; ++i)
                out[i] = 256 * p0[i] + 64 * k * (c[i] - p0[i]) + 4 * k * k * (p0[i] - 2 * c[i] + p1[i]);
        };
        for (int64_t k = 0; k < 8; ++k) {
            int64_t a[2], b[2];
            at(k, a);
            at(k + 1, b);
            const __int128 cross =
                __int128(b[0] - a[0]) * (l1[1] - l0[1]) - __int128(b[1] - a[1]) * (l1[0] - l0[0]);
            if (cross == 0) continue;
            if (orient(a, b, l0) * orient(a, b, l1) > 0 || orient(l0, l1, a) * orient(l0, l1, b) > 0)
                continue;
            return true;
        }
        return false;
    };
    std::mt19937 rng(11);
    int32_t oneSide = 0, touching = 0, crossing = 0;
    for (int32_t trial = 0; trial < 20000; ++trial) {
        const int32_t span = trial % 4 == 0 ? 100000 : 40;
        std::uniform_int_distribution<int32_t> coord(-span, span);
        int32_t xs[3] = {coord(rng), coord(rng), coord(rng)};
        int32_t ys[3] = {coord(rng), coord(rng), coord(rng)};
        std::sort(xs, xs + 3);
        std::sort(ys, ys + 3);
        if (trial % 2) std::reverse(ys, ys + 3);
        MeshEdge curve;
        curve.x0 = xs[0], curve.cx = xs[1], curve.x1 = xs[2];
        curve.y0 = ys[0], curve.cy = ys[1], curve.y1 = ys[2];
        curve.classify();
        if (curve.straight()) continue;
        MeshEdge line;
        line.flags = MeshEdge::kStraight;
        line.x0 = coord(rng), line.y0 = coord(rng), line.x1 = coord(rng), line.y1 = coord(rng);
        // A third of the lines end where the curve starts or ends.
        if (trial % 3 == 1) line.x0 = curve.x0, line.y0 = curve.y0;
        if (trial % 3 == 2) line.x1 = curve.x1, line.y1 = curve.y1;
        if (line.x0 > line.x1 || (line.x0 == line.x1 && line.y0 > line.y1)) line.reverse();
        if (line.x0 == line.x1 && line.y0 == line.y1) continue;
        float points[4][2];
        const bool meets = chordMeets(curve, line);
        ASSERT_EQ(edgeCrossings(curve, line, points) > 0, meets) << trial;
        ASSERT_EQ(edgeCrossings(line, curve, points) > 0, meets) << trial;
        const int64_t l0[2] = {line.x0, line.y0}, l1[2] = {line.x1, line.y1};
        const int64_t p[3][2] = {{curve.x0, curve.y0}, {curve.cx, curve.cy}, {curve.x1, curve.y1}};
        const int32_t s0 = orient(l0, l1, p[0]), s1 = orient(l0, l1, p[1]), s2 = orient(l0, l1, p[2]);
        if (s0 != 0 && s0 == s1 && s1 == s2) ++oneSide;
        if (meets && (s0 == 0 || s2 == 0)) ++touching;
        if (meets && s0 * s2 < 0) ++crossing;
    }
    // Every kind of pair was met.
    EXPECT_GT(oneSide, 2000);
    EXPECT_GT(touching, 500);
    EXPECT_GT(crossing, 500);
}

} // namespace
} // namespace player
