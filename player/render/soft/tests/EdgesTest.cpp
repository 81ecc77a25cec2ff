#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RasterFixture.h"
#include "player/render/soft/raster/EdgeBuilder.h"

namespace player {
namespace {

std::vector<REdge*> listOf(REdge* head) {
    std::vector<REdge*> out;
    for (REdge* e = head; e; e = e->next) out.push_back(e);
    return out;
}

struct EdgeList {
    explicit EdgeList(int32_t version = 13) { host.version = version; }
    ~EdgeList() { REdge::freeList(head); }
    EdgeSink sink() {
        EdgeSink s(&host, nullptr, &head);
        s.fill1 = &fill;
        s.rule = REdge::kRuleWinding;
        return s;
    }
    std::vector<REdge*> edges() const { return listOf(head); }
    TestRenderHost host;
    RColor fill;
    REdge* head = nullptr;
};

SCURVE quad(SPOINT a, SPOINT c, SPOINT b) {
    SCURVE s;
    s.set(a, c, b);
    return s;
}
SCURVE line(SPOINT a, SPOINT b) {
    SCURVE s;
    s.setLine(a, b);
    return s;
}

TEST(REdgeAdd, SplitsAtTheYExtremumIntoMonotonicPiecesOfBothDirections) {
    EdgeList list;
    EdgeSink sink = list.sink();
    REdge::add(sink, quad({0, 0}, {50, 100}, {100, 0}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_EQ(edges.size(), 2u);
    std::vector<int> directions;
    for (REdge* e : edges) {
        EXPECT_LE(e->y1, e->y2);
        EXPECT_GE(e->cy, e->y1);
        EXPECT_LE(e->cy, e->y2);
        EXPECT_EQ(e->y1, 0);
        EXPECT_EQ(e->y2, 50);
        directions.push_back(e->direction);
    }
    std::sort(directions.begin(), directions.end());
    EXPECT_EQ(directions, (std::vector<int>{-1, 1}));
    EXPECT_EQ(sink.depth, 0);
}

TEST(REdgeAdd, ClampsAControlJustOutsideAndKeepsOnePiece) {
    EdgeList list;
    EdgeSink sink = list.sink();
    REdge::add(sink, quad({0, 0}, {50, 52}, {100, 50}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->cy, 50);
    EXPECT_EQ(edges[0]->direction, 1);
    EXPECT_EQ(edges[0]->isStraight, 0);
}

TEST(REdgeAdd, DropsHorizontalsAndStoresUpwardLinesDownward) {
    EdgeList list;
    EdgeSink sink = list.sink();
    REdge::add(sink, line({0, 5}, {40, 5}));
    EXPECT_TRUE(list.edges().empty());
    REdge::add(sink, line({0, 10}, {0, 0}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->y1, 0);
    EXPECT_EQ(edges[0]->y2, 10);
    EXPECT_EQ(edges[0]->direction, -1);
    EXPECT_EQ(edges[0]->isStraight, 1);
    EXPECT_EQ(edges[0]->fill1, &list.fill);
    EXPECT_EQ(edges[0]->rule, REdge::kRuleWinding);
}

TEST(REdgeAdd, TallCurvesAreCutTo256AndKeepTheirDirection) {
    EdgeList list;
    EdgeSink sink = list.sink();
    REdge::add(sink, quad({0, 1000}, {10, 500}, {0, 0}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_GE(edges.size(), 4u);
    int64_t covered = 0;
    for (REdge* e : edges) {
        EXPECT_LE(e->y2 - e->y1, 256);
        EXPECT_EQ(e->direction, -1);
        covered += e->y2 - e->y1;
    }
    EXPECT_EQ(covered, 1000);
}

TEST(REdgeAdd, LongLinesSplitUpToVersion12Only) {
    for (int32_t version : {12, 13}) {
        EdgeList list(version);
        EdgeSink sink = list.sink();
        REdge::add(sink, line({100, -35000}, {200, 35000}));
        std::vector<REdge*> edges = list.edges();
        if (version == 13) {
            ASSERT_EQ(edges.size(), 1u);
            EXPECT_EQ(edges[0]->y1, -35000);
            EXPECT_EQ(edges[0]->y2, 35000);
            continue;
        }
        EXPECT_GT(edges.size(), 1u);
        for (REdge* e : edges) {
            for (int32_t v : {e->x1, e->y1, e->cx, e->cy, e->x2, e->y2}) {
                EXPECT_GE(v, -32768);
                EXPECT_LE(v, 32767);
            }
            EXPECT_LE(e->y2 - e->y1, 0x8000);
        }
    }
}

TEST(REdgeAdd, OldContentPinsFarLeftAndRightPiecesToTheRangeSides) {
    EdgeList list(12);
    EdgeSink sink = list.sink();
    REdge::add(sink, line({-50000, -40000}, {-50000, 100}));
    REdge::add(sink, line({50000, 100}, {50000, 200}));
    REdge::add(sink, line({0, 40000}, {10, 40010}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_GE(edges.size(), 2u);
    bool left = false, right = false;
    for (REdge* e : edges) {
        EXPECT_EQ(e->x1, e->x2);
        EXPECT_LT(e->y1, e->y2);
        EXPECT_GE(e->y1, -32640);
        left |= e->x1 == -32640;
        right |= e->x1 == 32639;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST(REdgeAdd, GpuBoundListsKeepTheDrawnOrientationAndHorizontals) {
    EdgeList list;
    list.host.gpuEdges = true;
    EdgeSink sink = list.sink();
    REdge::add(sink, line({0, 10}, {0, 0}));
    REdge::add(sink, line({0, 5}, {40, 5}));
    std::vector<REdge*> edges = list.edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1]->y1, 10);
    EXPECT_EQ(edges[1]->direction, 1);
}

TEST(REdgeAdd, MeasuringGrowsBoundsWithoutEdges) {
    EdgeList list;
    EdgeSink sink = list.sink();
    sink.boundsFlags = EdgeSink::kMeasureOnly | EdgeSink::kAllFillBounds | EdgeSink::kStrokeBounds;
    REdge::add(sink, line({3, 4}, {30, 40}));
    EXPECT_TRUE(list.edges().empty());
    ASSERT_NE(list.fill.bounds, nullptr);
    EXPECT_EQ(list.fill.bounds[RColor::kFillBounds], (SRECT{3, 30, 4, 40}));
    EXPECT_EQ(list.fill.bounds[RColor::kStrokeBounds], (SRECT{3, 30, 4, 40}));
}

// ---- The stroker

struct Stroke {
    explicit Stroke(uint16_t flags, uint16_t miter = 768, int32_t aa = 0, int32_t side = 100)
        : scene(side, side, aa ? aa : 1) {
        display.context = aa ? &scene.context : nullptr;
        builder = std::make_unique<EdgeBuilder>(&scene.host, &display, &head, flags, miter);
    }
    ~Stroke() { REdge::freeList(head); }
    std::vector<REdge*> edges() const { return listOf(head); }
    RasterScene scene;
    FakeDisplayList display;
    RColor fill;
    REdge* head = nullptr;
    std::unique_ptr<EdgeBuilder> builder;
};

// A list of alone edges, the first of the list first: (x1, y1) each.
REdge* aloneList(const std::vector<std::pair<int32_t, int32_t>>& starts) {
    REdge* head = nullptr;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        REdge* e = new REdge;
        e->x1 = e->x2 = it->first;
        e->y1 = it->second;
        e->y2 = it->second + 8;
        e->next = head;
        head = e;
    }
    return head;
}

std::vector<std::pair<int32_t, int32_t>> startsOf(REdge* head) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (REdge* e : listOf(head)) out.emplace_back(e->x1, e->y1);
    return out;
}

TEST(REdgeCompact, OneBlockInRowWalkOrderWithTheListsLinksKept) {
    // As a raster context files them: under each edge's first row, the
    // list's last edge first.
    const std::vector<std::pair<int32_t, int32_t>> starts = {{0, 40}, {1, 8}, {2, 40},
                                                             {3, -4}, {4, 8}, {5, 40}};
    REdge* head = REdge::compact(aloneList(starts));
    EXPECT_EQ(startsOf(head), starts) << "the list meets the same edges in the same order";
    std::vector<REdge*> edges = listOf(head);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges.back() - edges.front(), 5) << "one block";
    EXPECT_EQ(edges.front()->storage, REdge::kBlockStart);
    std::vector<int32_t> memoryOrder;
    for (REdge* e : edges) {
        memoryOrder.push_back(e->x1);
        if (e != edges.front()) EXPECT_EQ(e->storage, REdge::kInBlock);
        EXPECT_EQ(e->rowNext, nullptr);
    }
    EXPECT_EQ(memoryOrder, (std::vector<int32_t>{3, 4, 1, 5, 2, 0}));
    EXPECT_EQ(REdge::compact(head), head) << "a block stays as it is";
    // An edge added in front of a block: both free together.
    REdge* front = new REdge;
    front->next = head;
    EXPECT_EQ(REdge::compact(front), front);
    REdge::freeList(front);
}

TEST(REdgeCompact, RowsFarApartKeepTheListOrderAndShortListsStay) {
    const std::vector<std::pair<int32_t, int32_t>> starts = {{0, 2000000000}, {1, -2000000000}, {2, 7}};
    REdge* head = REdge::compact(aloneList(starts));
    EXPECT_EQ(startsOf(head), starts);
    const std::vector<REdge*> edges = listOf(head);
    EXPECT_EQ(edges[1] - edges[0], 1);
    EXPECT_EQ(edges[2] - edges[0], 2);
    EXPECT_EQ(edges[0]->storage, REdge::kBlockStart);
    REdge::freeList(head);
    REdge* one = aloneList({{9, 9}});
    EXPECT_EQ(REdge::compact(one), one);
    EXPECT_EQ(one->storage, REdge::kAlone);
    REdge::freeList(one);
    EXPECT_EQ(REdge::compact(nullptr), nullptr);
}

TEST(EdgeBuilder, RoundCapIsFourPiecesOf45Degrees) {
    Stroke s(EdgeBuilder::kStartCapNone);
    s.builder->setLineStyle(20, &s.fill);
    s.builder->addSegment(line({0, 50}, {100, 50}));
    s.builder->finishPath();
    int curves = 0;
    for (REdge* e : s.edges()) {
        EXPECT_EQ(e->rule, REdge::kRuleWinding);
        EXPECT_EQ(e->fill1, &s.fill);
        if (e->isStraight) {
            EXPECT_EQ(e->x1, 0); // the start cap "none"
            continue;
        }
        ++curves;
        EXPECT_GE(std::min(e->x1, e->x2), 100);
        EXPECT_LE(std::max(e->x1, e->x2), 110);
    }
    EXPECT_EQ(curves, 4);
}

// Edges of a two-segment path with the given join at an interior angle.
size_t joinEdges(uint16_t joinStyle, double interiorDegrees) {
    Stroke s(uint16_t(joinStyle | EdgeBuilder::kStartCapNone | EdgeBuilder::kEndCapNone), 768);
    s.builder->setLineStyle(40, &s.fill);
    const double a0 = std::atan2(300.0, 1000.0);
    const double a1 = a0 + M_PI - interiorDegrees * M_PI / 180.0;
    const SPOINT corner{1000, 300};
    const SPOINT end{int32_t(std::lround(1000 + 800 * std::cos(a1))),
                     int32_t(std::lround(300 + 800 * std::sin(a1)))};
    s.builder->addSegment(line({0, 0}, corner));
    s.builder->addSegment(line(corner, end));
    s.builder->finishPath();
    return s.edges().size();
}

TEST(EdgeBuilder, MiterJoinsAreCutPastTheLimit) {
    const size_t bevel90 = joinEdges(EdgeBuilder::kJoinBevel, 90);
    const size_t bevel10 = joinEdges(EdgeBuilder::kJoinBevel, 10);
    EXPECT_EQ(joinEdges(EdgeBuilder::kJoinMiter, 90), bevel90 + 1); // full miter: two edges
    EXPECT_EQ(joinEdges(EdgeBuilder::kJoinMiter, 10), bevel10 + 2); // cut: three edges
}

TEST(EdgeBuilder, HintingMovesAWidth4LineToThePixelCentre) {
    Stroke s(EdgeBuilder::kPixelHinting | EdgeBuilder::kStartCapNone | EdgeBuilder::kEndCapNone, 768, 4);
    s.builder->setLineStyle(4, &s.fill);
    s.builder->addSegment(line({1, 1}, {41, 1}));
    s.builder->finishPath();
    std::vector<REdge*> edges = s.edges();
    ASSERT_EQ(edges.size(), 2u);
    for (REdge* e : edges) {
        EXPECT_EQ(e->y1, 0);
        EXPECT_EQ(e->y2, 4);
    }
    EXPECT_EQ(std::min(edges[0]->x1, edges[1]->x1), 2);
    EXPECT_EQ(std::max(edges[0]->x1, edges[1]->x1), 42);
}

TEST(EdgeBuilder, ARoundCappedDotIsACircle) {
    Stroke s(0);
    RColor* fill = s.scene.solid(0xFF0000FF);
    s.builder->setLineStyle(20, fill);
    s.builder->addSegment(line({50, 50}, {50, 50}));
    s.builder->finishPath();
    ASSERT_FALSE(s.edges().empty());
    s.scene.context.addShape(s.head, fill, nullptr, nullptr);
    s.scene.convert();
    for (int32_t y = 30; y < 70; ++y) {
        for (int32_t x = 30; x < 70; ++x) {
            const double r = std::hypot(x + 0.5 - 50.0, y + 0.5 - 50.0);
            if (r > 8.5 && r < 11.5) continue; // the pieces are quadratics, sampled at row tops
            EXPECT_EQ(s.scene.pixel(x, y) == 0xFF0000FF, r < 10) << x << "," << y;
        }
    }
}

TEST(EdgeBuilder, ThickStrokesCloseIntoOneOutline) {
    // Every point of the stroke is inside and its winding never leaks past it:
    // a closed path with round joins covers the band around its square.
    Stroke s(0);
    s.builder->setLineStyle(10, &s.fill);
    for (const SCURVE& c : RasterScene::rect(20, 20, 80, 80)) s.builder->addSegment(c);
    s.builder->finishPath();
    for (SPOINT p : std::vector<SPOINT>{{20, 50}, {50, 17}, {83, 50}, {50, 82}, {22, 22}})
        EXPECT_TRUE(RasterContext::pointInFill(s.head, &s.fill, p)) << p.x << "," << p.y;
    for (SPOINT p : std::vector<SPOINT>{{50, 50}, {30, 30}, {10, 50}, {90, 50}, {50, 95}})
        EXPECT_FALSE(RasterContext::pointInFill(s.head, &s.fill, p)) << p.x << "," << p.y;
}

TEST(EdgeBuilder, ThinLinesBecomeBandsOfTheirWidth) {
    struct Case {
        int32_t width;
        SPOINT from, to;
        int32_t lo, hi; // band rows (or columns) around the line
    };
    for (const Case& c : {Case{1, {10, 50}, {90, 50}, 50, 51}, Case{2, {10, 50}, {90, 50}, 49, 51},
                          Case{3, {10, 50}, {90, 50}, 49, 52}, Case{3, {90, 50}, {10, 50}, 48, 51}}) {
        Stroke s(0);
        s.builder->setLineStyle(c.width, &s.fill);
        s.builder->addSegment(line(c.from, c.to));
        s.builder->finishPath();
        for (int32_t y = 45; y < 56; ++y)
            EXPECT_EQ(RasterContext::pointInFill(s.head, &s.fill, {50, y}), y >= c.lo && y < c.hi)
                << "width " << c.width << " y " << y;
    }
}

// A thick line's two sides lie the width apart across it: exactly along
// the axes (odd widths too); at slopes 1/2 and 1 within half the step
// 1 / √(p² + q²) in which sides through whole subpixels can lie across a
// line of slope p/q; at 3/7, whose step is finer than the four subpixel
// points around each exact side can follow, within a quarter subpixel.
TEST(EdgeBuilder, ThickSidesLieTheWidthApart) {
    struct Direction {
        int32_t dx, dy;
    };
    for (int32_t width : {4, 5, 10, 23, 24, 80})
        for (Direction d : {Direction{1, 0}, Direction{0, 1}, Direction{-1, 0}, Direction{2, 1},
                            Direction{1, -2}, Direction{1, 1}, Direction{7, 3}}) {
            Stroke s(EdgeBuilder::kStartCapNone | EdgeBuilder::kEndCapNone);
            s.builder->setLineStyle(width, &s.fill);
            const SPOINT from{1000, 1000}, to{1000 + 60 * d.dx, 1000 + 60 * d.dy};
            s.builder->addSegment(line(from, to));
            const double length = std::hypot(d.dx, d.dy), nx = d.dy / length, ny = -d.dx / length;
            auto across = [&](SPOINT p, SPOINT on) { return (p.x - on.x) * nx + (p.y - on.y) * ny; };
            const double left = across(s.builder->startLeft, from),
                         right = across(s.builder->startRight, from);
            const double tolerance = d.dx == 0 || d.dy == 0 ? 0 : d.dx == 7 ? 0.25 : 0.5 / length;
            EXPECT_NEAR(left - right, width, tolerance + 1e-9)
                << "width " << width << " along " << d.dx << "," << d.dy;
            // Centred on the line within a subpixel, the end's sides as the
            // start's.
            EXPECT_LE(std::fabs(left + right), 1.0) << "width " << width;
            EXPECT_EQ(across(s.builder->endLeft, to), left);
            EXPECT_EQ(across(s.builder->endRight, to), right);
            s.builder->finishPath();
        }
}

// Whether the stroke painted the pixel whose sample lies nearest (x, y), at
// one sample a pixel (at the middle of the pixel's top side).
bool paints(const Stroke& s, double x, double y) {
    return s.scene.pixel(int32_t(std::floor(x)), int32_t(std::lround(y))) == 0xFF0000FF;
}
void paint(Stroke& s, RColor* fill) {
    s.scene.context.addShape(s.head, fill, nullptr, nullptr);
    s.scene.convert();
}

// A round cap goes round the line's end even where the sides' rounding puts
// its two ends a little more than a half turn apart.
TEST(EdgeBuilder, RoundCapsBulgeAtEverySlope) {
    for (int32_t width : {9, 20, 21})
        for (int32_t k = 0; k < 24; ++k) {
            const double a = k * M_PI / 12 + 0.1;
            const SPOINT from{50, 50};
            const SPOINT to{int32_t(std::lround(50 + 30 * std::cos(a))),
                            int32_t(std::lround(50 + 30 * std::sin(a)))};
            Stroke s(0);
            RColor* fill = s.scene.solid(0xFF0000FF);
            s.builder->setLineStyle(width, fill);
            s.builder->addSegment(line(from, to));
            s.builder->finishPath();
            paint(s, fill);
            const double beyond = width / 2.0 - 1.5;
            for (double sign : {1.0, -1.0}) {
                const SPOINT end = sign > 0 ? to : from;
                EXPECT_TRUE(
                    paints(s, end.x + sign * beyond * std::cos(a), end.y + sign * beyond * std::sin(a)))
                    << "width " << width << " at " << a * 180 / M_PI << "°, " << (sign > 0 ? "end" : "start");
            }
        }
}

// A wide stroke along a strongly bent curve keeps its sides half the width
// from the curve: along the curve's normal the stroke paints out to half the
// width on both sides, within half a subpixel and the sampling's half pixel.
TEST(EdgeBuilder, CurvedSidesFollowTheCurve) {
    for (int32_t width : {16, 40}) {
        Stroke s(EdgeBuilder::kStartCapNone | EdgeBuilder::kEndCapNone, 768, 0, 300);
        RColor* fill = s.scene.solid(0xFF0000FF);
        s.builder->setLineStyle(width, fill);
        const double ax = 40, ay = 230, cx = 150, cy = -150, bx = 260, by = 230;
        s.builder->addSegment(quad({40, 230}, {150, -150}, {260, 230}));
        s.builder->finishPath();
        paint(s, fill);
        double worst = 0;
        for (double t = 0.05; t < 0.96; t += 0.05) {
            const double u = 1 - t;
            const double px = u * u * ax + 2 * u * t * cx + t * t * bx,
                         py = u * u * ay + 2 * u * t * cy + t * t * by;
            const double tx = u * (cx - ax) + t * (bx - cx), ty = u * (cy - ay) + t * (by - cy);
            const double length = std::hypot(tx, ty), nx = ty / length, ny = -tx / length;
            for (double side : {1.0, -1.0}) {
                double reach = 0;
                while (reach < width &&
                       paints(s, px + side * (reach + 0.25) * nx, py + side * (reach + 0.25) * ny))
                    reach += 0.25;
                worst = std::max(worst, std::fabs(reach - width / 2.0));
            }
        }
        EXPECT_LE(worst, 1.0) << "width " << width;
    }
}

TEST(EdgeBuilder, GpuStrokesPassSegmentsUnstroked) {
    Stroke s(0);
    s.display.strokes = true;
    s.builder->setLineStyle(20, &s.fill);
    s.builder->addSegment(line({0, 0}, {10, 40}));
    s.builder->finishPath();
    ASSERT_EQ(s.edges().size(), 1u);
    EXPECT_EQ(s.builder->gpuStrokeWidth, 20);
}

} // namespace
} // namespace player
