#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "BandPool.h"
#include "RasterFixture.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintBits.h"

namespace player {
namespace {

struct Span {
    RColor* fill;
    int32_t x0, x1, y;
    friend bool operator==(const Span&, const Span&) = default;
};
std::vector<Span>* gSpans = nullptr;

void recordRun(RColor* fill, int32_t x0, int32_t x1, bool) {
    gSpans->push_back({fill, x0, x1, fill->raster->pixelRow});
}

struct StackCall {
    int32_t x0, x1;
    std::vector<RColor*> fills;
};
std::vector<StackCall>* gStacks = nullptr;

void recordStack(RasterContext&, int32_t x0, int32_t x1, RColor** fills, int32_t n) {
    gStacks->push_back({x0, x1, std::vector<RColor*>(fills, fills + n)});
}

SCURVE lineOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    SCURVE c;
    c.setLine({x0, y0}, {x1, y1});
    return c;
}

// Whether the active list runs in x order with its back links consistent;
// its length goes to count.
::testing::AssertionResult linkedInXOrder(const RasterContext& c, int32_t& count) {
    const ActiveEdge* before = nullptr;
    count = 0;
    for (const ActiveEdge* e = c.activeEdges; e; e = e->next, ++count) {
        if (e->prev != before)
            return ::testing::AssertionFailure() << "edge " << count << " links back elsewhere";
        if (before && before->x > e->x)
            return ::testing::AssertionFailure()
                   << "edge " << count << " at " << e->x << " after " << before->x;
        before = e;
    }
    return ::testing::AssertionSuccess();
}

TEST(ScanRow, OverlappingOpaqueSquaresFlushOnlyWhereTheTopChanges) {
    RasterScene scene;
    RColor* lower = scene.solid(0xFFFF0000, 0);
    RColor* upper = scene.solid(0xFF00FF00, 0);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 60, 60), lower, REdge::kRuleEvenOdd), lower,
                           nullptr, nullptr);
    scene.context.addShape(scene.edges(RasterScene::rect(40, 40, 100, 100), upper, REdge::kRuleEvenOdd),
                           upper, nullptr, nullptr);
    EXPECT_GT(upper->orderKey, lower->orderKey);
    std::vector<Span> spans;
    gSpans = &spans;
    lower->paintRun = upper->paintRun = recordRun;
    scene.convert();
    std::vector<Span> row50;
    for (const Span& s : spans)
        if (s.y == 50) row50.push_back(s);
    EXPECT_EQ(row50, (std::vector<Span>{{lower, 0, 40, 50}, {upper, 40, 100, 50}}));
    EXPECT_EQ(spans.size(), 40u + 20u * 2 + 40u);

    // The real painters give the upper colour in the overlap.
    RasterScene painted;
    RColor* a = painted.solid(0xFFFF0000);
    RColor* b = painted.solid(0xFF00FF00);
    painted.context.addShape(painted.edges(RasterScene::rect(0, 0, 60, 60), a, 1), a, nullptr, nullptr);
    painted.context.addShape(painted.edges(RasterScene::rect(40, 40, 100, 100), b, 1), b, nullptr, nullptr);
    painted.convert();
    EXPECT_EQ(painted.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(painted.pixel(50, 50), 0xFF00FF00u);
    EXPECT_EQ(painted.pixel(59, 20), 0xFFFF0000u);
    EXPECT_EQ(painted.pixel(60, 20), 0u);
    EXPECT_EQ(painted.pixel(99, 99), 0xFF00FF00u);
}

TEST(ScanRow, ATranslucentFillOverAnOpaqueOneGoesToTheStackPainter) {
    RasterScene scene;
    RColor* below = scene.solid(0xFFFF0000);
    RColor* above = scene.solid(0x80000080);
    EXPECT_EQ(above->blend, 1);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 50, 10), below, 1), below, nullptr, nullptr);
    scene.context.addShape(scene.edges(RasterScene::rect(20, 0, 80, 10), above, 1), above, nullptr, nullptr);
    std::vector<StackCall> calls;
    gStacks = &calls;
    scene.context.stackPainter = recordStack;
    std::vector<Span> spans;
    gSpans = &spans;
    below->paintRun = recordRun;
    scene.convert();
    ASSERT_EQ(calls.size(), 20u); // two stacks in each of the 10 rows
    EXPECT_EQ(calls[0].x0, 20);
    EXPECT_EQ(calls[0].x1, 50);
    EXPECT_EQ(calls[0].fills, (std::vector<RColor*>{above, below}));
    EXPECT_EQ(calls[1].fills, (std::vector<RColor*>{above}));
    EXPECT_EQ(spans.size(), 10u); // [0, 20) of the opaque fill alone
    EXPECT_EQ(spans[0].x1, 20);
}

TEST(ScanRow, WindingKeepsNestedSameDirectionContoursAndOppositeOnesMakeAHole) {
    for (bool opposite : {false, true}) {
        RasterScene scene;
        RColor* fill = scene.solid(0xFF0000FF);
        std::vector<SCURVE> path = RasterScene::rect(10, 10, 90, 90);
        for (const SCURVE& c : RasterScene::rect(30, 30, 70, 70, opposite)) path.push_back(c);
        scene.context.addShape(scene.edges(path, fill, REdge::kRuleWinding), fill, nullptr, nullptr);
        scene.convert();
        EXPECT_EQ(scene.pixel(20, 50), 0xFF0000FFu);
        EXPECT_EQ(scene.pixel(50, 50), opposite ? 0u : 0xFF0000FFu) << "opposite " << opposite;
        EXPECT_EQ(scene.pixel(95, 50), 0u);
    }
}

TEST(ScanRow, HalfCoverageAtFactor4RecordsTwoOfFourRows) {
    RasterScene scene(8, 8, 4);
    RColor* fill = scene.solid(0xFFFFFFFF);
    // Subpixel rows 2 and 3 of pixel row 1, and x from 4 to 6: half of pixel 1.
    scene.context.addShape(scene.edges(RasterScene::rect(4, 6, 6, 8), fill, 1), fill, nullptr, nullptr);
    int32_t rowsSeen = 0;
    scene.convert([&](int32_t pixelRow, player::Run* runs) {
        for (player::Run* r = runs; r; r = r->next) {
            if (pixelRow != 1 || r->x0 != 4) {
                EXPECT_EQ(r->rowsRecorded, 0) << "row " << pixelRow << " x0 " << r->x0;
                continue;
            }
            ++rowsSeen;
            EXPECT_EQ(r->x1, 6);
            EXPECT_EQ(r->rowsRecorded, 2);
            EXPECT_EQ(r->depth(0), 1);
            EXPECT_EQ(r->row(0)[0], fill);
            EXPECT_EQ(r->row(1)[0], fill);
            EXPECT_EQ(r->needsBlend, 0);
            EXPECT_EQ(r->stacksDiffer, 0);
        }
    });
    EXPECT_EQ(rowsSeen, 1);
}

TEST(ScanRow, RunsRecordTranslucentStacksAndWhereTheyDiffer) {
    RasterScene scene(8, 8, 4);
    RColor* opaque = scene.solid(0xFF00FF00);
    RColor* glass = scene.solid(0x40404040);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 32, 32), opaque, 1), opaque, nullptr, nullptr);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 1, 32, 32), glass, 1), glass, nullptr, nullptr);
    scene.convert([&](int32_t pixelRow, player::Run* runs) {
        ASSERT_NE(runs, nullptr);
        EXPECT_EQ(runs->rowsRecorded, 4);
        EXPECT_EQ(runs->needsBlend, 1);
        EXPECT_EQ(runs->row(3)[0], glass);
        EXPECT_EQ(runs->row(3)[1], opaque);
        // Rows recording the same fills share one recorded stack.
        EXPECT_EQ(runs->stacks[1], runs->stacks[3]);
        // Only pixel row 0 has a subpixel row without the glass.
        EXPECT_EQ(runs->stacksDiffer, pixelRow == 0);
    });
}

TEST(ScanRow, ARepeatedFirstSubrowGivesTheRunsOfItsScannedCopies) {
    // Pixel rows whose edges stand still, between subpixels: the first
    // subpixel row counted for all the others, or for some of them with the
    // rest scanned after it, gives the runs of the four rows scanned.
    struct Seen {
        int32_t x0, x1, rows;
        uint32_t flags;
        // Each row's fills, top first: 1 opaque, 2 glass.
        std::vector<std::vector<int>> stacks;
        bool operator==(const Seen&) const = default;
    };
    auto runsWith = [](int32_t repeat) {
        RasterScene scene(8, 3, 4);
        RColor* opaque = scene.solid(0xFF00FF00);
        RColor* glass = scene.solid(0x40404040);
        scene.context.addShape(scene.edges(RasterScene::rect(5, 0, 27, 12), opaque, 1), opaque, nullptr,
                               nullptr);
        scene.context.addShape(scene.edges(RasterScene::rect(2, 0, 14, 12), glass, 1), glass, nullptr,
                               nullptr);
        std::vector<Seen> seen;
        RasterContext& c = scene.context;
        c.needsSort = 1;
        for (c.currentRow = c.clip.ymin; c.currentRow < c.clip.ymax; ++c.currentRow) {
            c.activateRow(c.currentRow);
            for (int32_t i = 0; i < 4; ++i) {
                c.sortActive();
                c.scanRow();
                if (i == 0 && repeat > 0) {
                    EXPECT_TRUE(c.repeatSubrow(repeat));
                    i += repeat;
                }
                if (i + 1 < 4) {
                    ++c.currentRow;
                    c.activateRow(c.currentRow);
                }
            }
            RowRuns walk(c);
            for (player::Run run; walk.next(run);) {
                Seen s{run.x0, run.x1, run.rowsRecorded, 0, {}};
                std::memcpy(&s.flags, &run.hasNonSolid, 4);
                for (int32_t r = 0; r < run.rowsRecorded; ++r) {
                    std::vector<int>& fills = s.stacks.emplace_back();
                    for (int32_t k = 0; k < run.depth(r); ++k)
                        fills.push_back(run.row(r)[k] == opaque ? 1 : run.row(r)[k] == glass ? 2 : 0);
                }
                seen.push_back(s);
            }
            c.endPixelRow();
            c.runAllocator->rewind();
        }
        c.activeEdges = nullptr;
        c.activeEdgeAllocator->rewind();
        return seen;
    };
    const std::vector<Seen> scanned = runsWith(0);
    // Both shapes' sides cut pixels: runs of the glass, of the glass over
    // the opaque fill and of the opaque fill, four rows each.
    ASSERT_EQ(scanned.size(), 3u * 4u);
    EXPECT_EQ(scanned[1].stacks, std::vector<std::vector<int>>(4, {2}));
    EXPECT_EQ(scanned[2].stacks, std::vector<std::vector<int>>(4, {2, 1}));
    EXPECT_EQ(scanned[3].stacks, std::vector<std::vector<int>>(4, {1}));
    for (int32_t repeat : {1, 2, 3}) EXPECT_EQ(runsWith(repeat), scanned) << "repeat " << repeat;
}

TEST(ScanRow, AnEdgeEndingOnTheRowRetiresBeforeItSteps) {
    RasterScene scene;
    RColor* fill = scene.solid(0xFF000000);
    scene.context.addShape(scene.edges(RasterScene::rect(10, 0, 20, 5), fill, 1), fill, nullptr, nullptr);
    RasterContext& c = scene.context;
    for (c.currentRow = 0; c.currentRow < 5; ++c.currentRow) {
        c.activateRow(c.currentRow);
        c.sortActive();
        ASSERT_NE(c.activeEdges, nullptr);
        EXPECT_EQ(c.edgeKindCount[1], 2);
        c.scanRow();
    }
    EXPECT_EQ(c.activeEdges, nullptr);
    EXPECT_EQ(c.edgeKindCount[1], 0);
    EXPECT_EQ(scene.pixel(15, 4), 0xFF000000u);
    EXPECT_EQ(scene.pixel(15, 5), 0u);
}

TEST(ScanRow, EdgesThatCrossLeaveTheRowInOrderForTheNext) {
    // Two bow ties and a curve whose edges pass each other several times:
    // after each scanned row the active list must be sorted by x with its
    // links consistent, as the next row's crossings and activations need,
    // with no sorting pass in between.
    RasterScene scene(64, 64, 4);
    RColor* a = scene.solid(0x80FF0000);
    RColor* b = scene.solid(0xFF0000FF);
    const auto line = lineOf;
    SCURVE bend;
    bend.set({200, 10}, {-120, 130}, {200, 250});
    scene.context.addShape(scene.edges({line(10, 10, 230, 250), line(230, 250, 230, 10),
                                        line(230, 10, 10, 250), line(10, 250, 10, 10)},
                                       a, REdge::kRuleWinding),
                           a, nullptr, nullptr);
    scene.context.addShape(scene.edges({line(40, 0, 180, 200), line(180, 200, 180, 0), line(180, 0, 40, 200),
                                        line(40, 200, 40, 0), bend, line(200, 250, 200, 10)},
                                       b, REdge::kRuleEvenOdd),
                           b, nullptr, nullptr);
    RasterContext& c = scene.context;
    int32_t reordered = 0;
    for (c.currentRow = 0; c.currentRow < 256; ++c.currentRow) {
        c.activateRow(c.currentRow);
        c.sortActive();
        c.scanRow();
        int32_t linked = 0;
        ASSERT_TRUE(linkedInXOrder(c, linked)) << "row " << c.currentRow;
        // What sorting is left for the next row is only that of edges
        // activated there.
        reordered += c.needsSort;
        if (c.currentRow % 4 == 3) c.endPixelRow();
    }
    EXPECT_EQ(reordered, 0);
    EXPECT_EQ(c.activeEdges, nullptr);
}

TEST(ScanRow, ActivationsLinkEveryEdgeInOrderAsEdgesComeAndGo) {
    // Small diamonds scattered along the rows, starting a few rows apart, so
    // that each activation lands far from the list's head and from the edge
    // activated before it, and those edges often have retired meanwhile.
    // After each activation every active edge is in the list, in x order.
    RasterScene scene(256, 64, 4);
    RColor* fill = scene.solid(0xFF336699);
    const auto line = lineOf;
    uint32_t seed = 7;
    for (int32_t i = 0; i < 48; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t cx = 8 + int32_t(seed >> 8) % 1000, cy = 4 + 5 * i, r = 3 + int32_t(seed >> 20) % 9;
        scene.context.addShape(scene.edges({line(cx, cy - r, cx + r, cy), line(cx + r, cy, cx, cy + r),
                                            line(cx, cy + r, cx - r, cy), line(cx - r, cy, cx, cy - r)},
                                           fill, REdge::kRuleWinding),
                               fill, nullptr, nullptr);
    }
    RasterContext& c = scene.context;
    int32_t most = 0;
    for (c.currentRow = 0; c.currentRow < 256; ++c.currentRow) {
        c.activateRow(c.currentRow);
        int32_t linked = 0;
        ASSERT_TRUE(linkedInXOrder(c, linked)) << "row " << c.currentRow;
        ASSERT_EQ(linked, c.edgeKindCount[0] + c.edgeKindCount[1] + c.edgeKindCount[2])
            << "row " << c.currentRow;
        most = std::max(most, linked);
        c.sortActive();
        c.scanRow();
        if (c.currentRow % 4 == 3) c.endPixelRow();
    }
    EXPECT_GE(most, 8);
    EXPECT_EQ(c.activeEdges, nullptr);
}

TEST(AddShape, AShapeAboveTheClipLeavesNothingToPaint) {
    RasterScene scene;
    const SRECT clip{0, 100, 50, 100};
    scene.context.setup(&scene.surface, &clip, 1);
    scene.context.reset();
    RColor* fill = scene.solid(0xFF000000);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 50, 50), fill, 1), fill, nullptr, nullptr);
    EXPECT_EQ(scene.context.nothingToPaint, 1);
    EXPECT_EQ(scene.context.hasEdges, 0);
    EXPECT_EQ(scene.context.shapeSequence, 0x10000);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 40, 50, 60), fill, 1), fill, nullptr, nullptr);
    EXPECT_EQ(scene.context.nothingToPaint, 0);
    EXPECT_EQ(scene.context.edgeYMin, 40);
}

TEST(AddShape, TransparentShapesAddNothingAndEdgesWithoutAFillFlagTheContent) {
    RasterScene scene;
    RColor* clear = scene.solid(0x00000000);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 5, 5), clear, 1), clear, nullptr, nullptr);
    EXPECT_EQ(scene.context.shapeSequence, 0);
    EXPECT_EQ(scene.context.hasEdges, 0);

    RColor* fill = scene.solid(0xFF000000);
    REdge* edges = scene.edges(RasterScene::rect(0, 0, 5, 5), nullptr, 1);
    scene.context.addShape(edges, fill, nullptr, nullptr);
    EXPECT_TRUE(scene.host.contentError);
    EXPECT_EQ(scene.context.hasEdges, 0);
}

TEST(AddShape, LayeredFillsGetTheirOwnRecordWithAPlainLevel) {
    RasterScene scene;
    RColor* fill = scene.solid(0xFF000000);
    LayerRecord group;
    group.depth = 1;
    group.ids[0] = 7;
    group.kinds[0] = 3; // multiply
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 5, 5), fill, 1), fill, nullptr, &group);
    ASSERT_NE(fill->layers, nullptr);
    EXPECT_NE(fill->layers, &group);
    EXPECT_EQ(fill->layers->depth, 2);
    EXPECT_EQ(fill->layers->kinds[1], LayerRecord::kPlain);
    EXPECT_EQ(fill->blend, 1);
    EXPECT_EQ(fill->orderKey >> 16, 7u);
    EXPECT_EQ(scene.context.opaqueLoad, 1);
    EXPECT_EQ(group.depth, 1);
}

TEST(Runs, StackDepthFollowsTheContentVersion) {
    for (auto [version, stackDepth] : {std::pair{7, 12}, std::pair{8, 24}}) {
        const int expected = stackDepth; // clang 14 cannot capture a structured binding
        RasterScene scene(4, 4, 2, version);
        EXPECT_EQ(scene.context.maxStack, expected);
        std::vector<RColor*> fills;
        for (uint16_t i = 0; i < 30; ++i) {
            RColor* f = scene.solid(0x80402010, i);
            fills.push_back(f);
            scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 8, 8), f, 1), f, nullptr, nullptr);
        }
        int32_t checked = 0;
        scene.convert([&](int32_t, player::Run* runs) {
            ASSERT_NE(runs, nullptr);
            EXPECT_EQ(runs->depth(0), expected);
            // Deeper stacks fold into the last slot; the topmost comes first.
            EXPECT_EQ(runs->row(0)[0], fills.back());
            // The folded slot took other fills on the way, so the second
            // row counts as differing from the first.
            EXPECT_EQ(runs->stacksDiffer, 1);
            ++checked;
        });
        EXPECT_EQ(checked, 4);
    }
}

TEST(ScanRowAtPixel, PaintsAlignedVerticalsAtPixelResolution) {
    RasterScene scene(10, 10, 4);
    RColor* fill = scene.solid(0xFF112233);
    scene.context.addShape(scene.edges(RasterScene::rect(8, 0, 24, 40), fill, 1), fill, nullptr, nullptr);
    RasterContext& c = scene.context;
    c.currentRow = 0;
    c.activateRow(0);
    EXPECT_EQ(c.edgeKindCount[1], 2);
    EXPECT_EQ(c.edgeKindCount[2], 0);
    c.fastShift = 2;
    c.aaFactor = 1;
    for (; c.currentRow < 40; c.currentRow += 4) c.scanRowAtPixel(true, c.currentRow + 4);
    c.aaFactor = 4;
    c.fastShift = 0;
    EXPECT_EQ(c.activeEdges, nullptr);
    EXPECT_EQ(scene.pixel(1, 5), 0u);
    EXPECT_EQ(scene.pixel(2, 5), 0xFF112233u);
    EXPECT_EQ(scene.pixel(5, 9), 0xFF112233u);
    EXPECT_EQ(scene.pixel(6, 5), 0u);
}

TEST(RasterContext, SetupScalesTheClipAndHelpersScale) {
    RasterScene scene(30, 20, 4);
    RasterContext& c = scene.context;
    EXPECT_EQ(c.bounds, (SRECT{0, 30, 0, 20}));
    EXPECT_EQ(c.clip, (SRECT{0, 120, 0, 80}));
    EXPECT_EQ(c.rowCount, 81);
    SPOINT p{-9, 17};
    c.unscalePoint(p);
    EXPECT_EQ(p, (SPOINT{-3, 4}));
    c.scalePoint(p);
    EXPECT_EQ(p, (SPOINT{-12, 16}));
    SRECT dirty[4] = {{0, 1, 0, 1}, {10, 12, 10, 12}, {20, 21, 0, 1}, {0, 30, 0, 20}};
    c.setDirtyRects(dirty, 4);
    EXPECT_EQ(c.dirtyCount, 3);
    EXPECT_TRUE(c.intersectsDirty({44, 46, 44, 46}));
    EXPECT_FALSE(c.intersectsDirty({60, 70, 60, 70}));
    EXPECT_FALSE(c.intersectsDirty(SRECT::empty()));
    MATRIX m = MATRIX::identity(true), out;
    c.unscaleMatrix(m, out);
    EXPECT_FLOAT_EQ(out._fp.a, 0.25f);
}

// ---- Against cairo

struct CairoPath {
    std::vector<std::vector<SPOINT>> contours; // quadratic: anchor, control, anchor, control, ...
};

CairoPath randomPath(std::mt19937& rng, int32_t extent) {
    CairoPath path;
    std::uniform_int_distribution<int32_t> coord(0, extent);
    const int contours = 1 + int(rng() % 3);
    for (int i = 0; i < contours; ++i) {
        std::vector<SPOINT> pts;
        const int n = 3 + int(rng() % 4);
        for (int k = 0; k < 2 * n; ++k) pts.push_back({coord(rng), coord(rng)});
        path.contours.push_back(pts);
    }
    return path;
}

std::vector<SCURVE> segmentsOf(const CairoPath& path, bool curves) {
    std::vector<SCURVE> out;
    for (const auto& pts : path.contours) {
        const size_t n = pts.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            SCURVE c;
            const SPOINT a = pts[2 * i], ctl = pts[2 * i + 1], b = pts[(2 * i + 2) % pts.size()];
            if (curves)
                c.set(a, ctl, b);
            else
                c.setLine(a, b);
            out.push_back(c);
        }
    }
    return out;
}

void cairoPath(cairo_t* cr, const CairoPath& path, bool curves, double dx, double dy) {
    cairo_new_path(cr);
    for (const auto& pts : path.contours) {
        const size_t n = pts.size() / 2;
        cairo_move_to(cr, pts[0].x + dx, pts[0].y + dy);
        for (size_t i = 0; i < n; ++i) {
            const SPOINT a = pts[2 * i], ctl = pts[2 * i + 1], b = pts[(2 * i + 2) % pts.size()];
            if (curves) {
                cairo_curve_to(cr, a.x + 2.0 / 3 * (ctl.x - a.x) + dx, a.y + 2.0 / 3 * (ctl.y - a.y) + dy,
                               b.x + 2.0 / 3 * (ctl.x - b.x) + dx, b.y + 2.0 / 3 * (ctl.y - b.y) + dy,
                               b.x + dx, b.y + dy);
            } else {
                cairo_line_to(cr, b.x + dx, b.y + dy);
            }
        }
        cairo_close_path(cr);
    }
}

TEST(PointInside, AgreesWithCairoInFillUnderBothRules) {
    std::mt19937 rng(7);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    int compared = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const bool curves = trial % 2;
        const CairoPath path = randomPath(rng, 4000);
        for (uint8_t rule : {REdge::kRuleEvenOdd, REdge::kRuleWinding}) {
            RColor fill;
            REdge* head = nullptr;
            TestRenderHost host;
            EdgeSink sink(&host, nullptr, &head);
            sink.fill1 = &fill;
            sink.rule = rule;
            for (const SCURVE& c : segmentsOf(path, curves)) REdge::add(sink, c);
            cairo_set_fill_rule(cr, rule == REdge::kRuleWinding ? CAIRO_FILL_RULE_WINDING
                                                                : CAIRO_FILL_RULE_EVEN_ODD);
            cairoPath(cr, path, curves, 0, 0);
            std::uniform_int_distribution<int32_t> coord(-100, 4100);
            for (int k = 0; k < 200; ++k) {
                const SPOINT p{coord(rng), coord(rng)};
                // Points within a few units of an edge are left out: there the
                // crossing test of the curve code answers for the nearer side.
                bool firm = true;
                const bool expected = cairo_in_fill(cr, p.x, p.y);
                for (auto [dx, dy] : {std::pair{8, 0}, {-8, 0}, {0, 8}, {0, -8}})
                    firm &= bool(cairo_in_fill(cr, p.x + dx, p.y + dy)) == expected;
                if (!firm) continue;
                ++compared;
                EXPECT_EQ(RasterContext::pointInFill(head, &fill, p), expected)
                    << "trial " << trial << " rule " << int(rule) << " at " << p.x << "," << p.y;
            }
            REdge::freeList(head);
        }
    }
    EXPECT_GT(compared, 8000);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The distance from p to the path, its curves flattened.
double distanceToPath(const CairoPath& path, bool curves, double px, double py) {
    double best = 1e30;
    auto segment = [&](double ax, double ay, double bx, double by) {
        const double vx = bx - ax, vy = by - ay, len = vx * vx + vy * vy;
        double t = len ? ((px - ax) * vx + (py - ay) * vy) / len : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(ax + t * vx - px, ay + t * vy - py));
    };
    for (const auto& pts : path.contours) {
        const size_t n = pts.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const SPOINT a = pts[2 * i], c = pts[2 * i + 1], b = pts[(2 * i + 2) % pts.size()];
            if (!curves) {
                segment(a.x, a.y, b.x, b.y);
                continue;
            }
            double lx = a.x, ly = a.y;
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                const double x = u * u * a.x + 2 * u * t * c.x + t * t * b.x;
                const double y = u * u * a.y + 2 * u * t * c.y + t * t * b.y;
                segment(lx, ly, x, y);
                lx = x;
                ly = y;
            }
        }
    }
    return best;
}

TEST(ScanRow, OpaqueShapesAtFactor1AgreeWithCairoWithoutAntiAliasing) {
    constexpr int32_t kSize = 64;
    std::mt19937 rng(11);
    int compared = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const bool curves = trial % 2;
        for (uint8_t rule : {REdge::kRuleEvenOdd, REdge::kRuleWinding}) {
            const CairoPath path = randomPath(rng, kSize);
            RasterScene scene(kSize, kSize, 1, trial % 4 < 2 ? 13 : 12);
            RColor* fill = scene.solid(0xFFFFFFFF);
            scene.context.addShape(scene.edges(segmentsOf(path, curves), fill, rule), fill, nullptr, nullptr);
            scene.convert();
            // A row is sampled at its top and a span starts at the rounded edge
            // x: cairo's pixel-centre sampling of the path moved down by half a
            // pixel. Sample points within a pixel of the path are left out:
            // flat curves are stepped as lines, and cairo moves crossings of
            // edges onto its own grid.
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
            cairo_t* cr = cairo_create(s);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_fill_rule(cr, rule == REdge::kRuleWinding ? CAIRO_FILL_RULE_WINDING
                                                                : CAIRO_FILL_RULE_EVEN_ODD);
            cairoPath(cr, path, curves, 0, 0.5);
            cairo_fill(cr);
            cairo_surface_flush(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            const double onEdge = 1.0;
            int mismatches = 0;
            for (int32_t y = 0; y < kSize; ++y) {
                for (int32_t x = 0; x < kSize; ++x) {
                    if (distanceToPath(path, curves, x + 0.5, y) < onEdge) continue;
                    ++compared;
                    mismatches += (scene.pixel(x, y) != 0) != (data[y * stride + x] != 0);
                }
            }
            EXPECT_EQ(mismatches, 0) << "trial " << trial << " rule " << int(rule);
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    }
    EXPECT_GT(compared, 100000);
}

// Whether p lies within a pixel of an anchor (cairo's even-odd tessellation
// misplaces coverage at some vertices of self-intersecting paths).
bool nearVertex(const CairoPath& path, double px, double py) {
    for (const auto& pts : path.contours)
        for (size_t i = 0; i < pts.size(); i += 2)
            if (std::hypot(pts[i].x - px, pts[i].y - py) < 1.5) return true;
    return false;
}

// Anti-aliased opaque shapes against cairo's exact coverage: pixels away
// from the path exact, edge pixels within the sampling error of the factor.
TEST(PaintBits, AntiAliasedShapesAgreeWithCairoCoverage) {
    constexpr int32_t kSize = 48;
    std::mt19937 rng(31);
    for (int32_t aa : {1, 4, 16}) {
        int worstEdge = 0;
        for (int trial = 0; trial < 8; ++trial) {
            const bool curves = trial % 2;
            const uint8_t rule = trial % 4 < 2 ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
            const CairoPath path = randomPath(rng, kSize);
            CairoPath scaled = path;
            for (auto& c : scaled.contours)
                for (SPOINT& p : c) p = {p.x * aa, p.y * aa};
            RasterScene scene(kSize, kSize, aa, 13);
            RColor* fill = scene.solid(0xFFFFFFFF);
            scene.context.addShape(scene.edges(segmentsOf(scaled, curves), fill, rule), fill, nullptr,
                                   nullptr);
            paintBits(scene.context);
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
            cairo_t* cr = cairo_create(s);
            cairo_set_fill_rule(cr, rule == REdge::kRuleWinding ? CAIRO_FILL_RULE_WINDING
                                                                : CAIRO_FILL_RULE_EVEN_ODD);
            if (aa == 1) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            // Rows sample at their top: the path moves down half a subpixel row.
            cairoPath(cr, path, curves, 0, 0.5 / aa);
            cairo_fill(cr);
            cairo_surface_flush(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (int32_t y = 0; y < kSize; ++y) {
                for (int32_t x = 0; x < kSize; ++x) {
                    const int ours = int(scene.pixel(x, y) >> 24), theirs = data[y * stride + x];
                    const double d = distanceToPath(path, curves, x + 0.5, y + 0.5);
                    if (d > 1.25) {
                        EXPECT_EQ(ours, theirs)
                            << "factor " << aa << " trial " << trial << " at " << x << "," << y;
                    } else if (aa > 1 && !nearVertex(path, x + 0.5, y + 0.5)) {
                        worstEdge = std::max(worstEdge, std::abs(ours - theirs));
                    }
                }
            }
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
        if (aa > 1) {
            EXPECT_LE(worstEdge, 2 * 255 / aa + 2) << "factor " << aa;
        }
    }
}

// ---- Allocators

TEST(BlockAllocator, KeepsItsBlocksAcrossRewindsAndResetKeepsOnlyTheFirst) {
    RActiveEdgeAllocator edges;
    std::vector<void*> first;
    for (int32_t i = 0; i < RActiveEdgeAllocator::kPerBlock * 2 + 1; ++i) first.push_back(edges.allocate());
    EXPECT_EQ(edges.blockCount(), 3);
    EXPECT_EQ(static_cast<uint8_t*>(first[1]) - static_cast<uint8_t*>(first[0]), edges.itemSize());
    edges.rewind();
    EXPECT_EQ(edges.allocate(), first[0]);
    EXPECT_EQ(edges.blockCount(), 3);
    edges.reset();
    EXPECT_EQ(edges.blockCount(), 1);
    EXPECT_EQ(edges.allocate(), first[0]);

    // The run allocator hands out whole stacks only; each rewind or reset
    // starts a new stack epoch and hands the first stack out again.
    RRunAllocator runs(16);
    EXPECT_EQ(runs.aaFactor(), 16);
    EXPECT_GE(size_t(runs.stackSize()), sizeof(player::RunStack));
    void* stack = runs.allocateStack();
    ASSERT_NE(stack, nullptr);
    for (int32_t i = 1; i < RRunAllocator::kStacksPerBlock + 1; ++i) ASSERT_NE(runs.allocateStack(), nullptr);
    EXPECT_EQ(runs.stacksHandedOut(), RRunAllocator::kStacksPerBlock + 1);
    EXPECT_EQ(runs.blockCount(), 2);
    const uint32_t epoch = runs.stackEpoch();
    runs.rewind();
    EXPECT_EQ(runs.stackEpoch(), epoch + 1);
    EXPECT_EQ(runs.stacksHandedOut(), 0);
    EXPECT_EQ(runs.allocateStack(), stack);
    runs.reset();
    EXPECT_EQ(runs.stackEpoch(), epoch + 2);
    EXPECT_EQ(runs.blockCount(), 1);
    EXPECT_EQ(runs.allocateStack(), stack);
}

TEST(TempAlloc, HandsOutAlignedRangesAndBigRequestsGetTheirOwnBlock) {
    TempAlloc temp;
    void* a = temp.allocate(10);
    void* b = temp.allocate(10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
    void* big = temp.allocate(200000);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 200000);
    EXPECT_EQ(temp.blockIndex(), 1);
    temp.rewind();
    EXPECT_EQ(temp.allocate(10), a);
}

TEST(BandAllocators, LendSixteenSetsAndRemakeRunsForAnotherFactor) {
    TestRenderHost host;
    RRunAllocator* runs;
    TempAlloc* temp;
    RActiveEdgeAllocator* edges;
    host.bandAllocators(3, runs, temp, edges, 2);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->aaFactor(), 2);
    RRunAllocator* again;
    host.bandAllocators(3, again, temp, edges, 2);
    EXPECT_EQ(again, runs);
    BandAllocators sets;
    BandAllocatorSet s0 = sets.lend(0, 4);
    ASSERT_NE(s0.runs, nullptr);
    EXPECT_EQ(s0.runs->aaFactor(), 4);
    EXPECT_EQ(sets.lend(0, 4).runs, s0.runs);
    EXPECT_EQ(sets.lend(0, 8).runs->aaFactor(), 8);
    EXPECT_EQ(sets.lend(0, 8).activeEdges, s0.activeEdges);
    EXPECT_NE(sets.lend(15, 4).temp, nullptr);
    EXPECT_NE(sets.lend(15, 4).temp, s0.temp);
    EXPECT_EQ(sets.lend(16, 4).runs, nullptr);
}

} // namespace
} // namespace player

namespace player {
namespace {

// The four curve steppers follow a sharply bent curve row by row, to its
// last row: within a subpixel (fixed at factor 1: a little more, since its
// reciprocals are truncated; fixed above factor 1: one forward-difference
// step, which the truncated reciprocal can add).
TEST(Steppers, CurvesFollowTheExactCurveInEveryMode) {
    struct Mode {
        int32_t version, aa;
        double tolerance;
    };
    for (auto [version, aa, tolerance] :
         {Mode{12, 1, 1.5}, Mode{13, 1, 1.0}, Mode{12, 4, 9.0}, Mode{13, 4, 1.0}}) {
        RasterScene scene(64, 64, aa, version);
        RColor* fill = scene.solid(0xFF000000);
        const int32_t k = aa;
        SCURVE c;
        c.set({54 * k, 17 * k}, {1 * k, 20 * k}, {46 * k, 23 * k});
        scene.context.addShape(scene.edges({c}, fill, REdge::kRuleWinding), fill, nullptr, nullptr);
        RasterContext& ctx = scene.context;
        int rows = 0;
        for (ctx.currentRow = 17 * k; ctx.currentRow < 23 * k; ++ctx.currentRow) {
            ctx.activateRow(ctx.currentRow);
            ASSERT_NE(ctx.activeEdges, nullptr) << "row " << ctx.currentRow;
            // y is linear in t for this curve: y = 17k + 6k t.
            const double t = (ctx.currentRow - 17.0 * k) / (6.0 * k);
            const double x = k * (54 * (1 - t) * (1 - t) + 2 * t * (1 - t) + 46 * t * t);
            EXPECT_NEAR(ctx.activeEdges->x, x, tolerance)
                << "version " << version << " factor " << aa << " row " << ctx.currentRow;
            ctx.scanRow();
            ++rows;
        }
        EXPECT_EQ(ctx.activeEdges, nullptr);
        EXPECT_EQ(rows, 6 * k);
        ctx.endPixelRow();
    }
}

// The float stepper of anti-aliased rows takes, row by row, exactly the
// forward-difference steps of the curve (each while y is above the row and
// steps are left) and crosses where the last one ends: on a short curve
// (about two steps a row), on one that starts flat in y (many steps a row)
// and on a tall one, cut into pieces that hand the row on to each other.
TEST(Steppers, FloatCurvesTakeEveryForwardDifferenceStepTheRowAsks) {
    constexpr int32_t k = 4;
    struct Case {
        SPOINT a, c, b;
    };
    // The reference of one edge: its x at each row from its first.
    struct Reference {
        REdge e;
        float fx, fy, fdx, fdy, fddx, fddy;
        int32_t left;
        explicit Reference(const REdge& edge) : e(edge) {
            const int32_t n = std::min(2 * (e.y2 - e.y1), 512);
            const float r = kFloatReciprocals[size_t(n)];
            fddx = r * r * float(2 * (e.x1 - 2 * e.cx + e.x2));
            fddy = r * r * float(2 * (e.y1 - 2 * e.cy + e.y2));
            fdx = r * float(2 * (e.cx - e.x1)) + fddx / 2;
            fdy = r * float(2 * (e.cy - e.y1)) + fddy / 2;
            fx = float(e.x1);
            fy = float(e.y1);
            left = n;
        }
        int32_t xAt(int32_t row) {
            if (e.isStraight) {
                const float dxdy = float(int64_t(e.x2) - e.x1) / float(e.y2 - e.y1);
                if (dxdy == 0) return e.x1;
                return int32_t(std::nearbyint(float(e.x1) + dxdy * (float(row) - float(e.y1))));
            }
            while (fy < float(row) && left >= 0) {
                fy += fdy;
                fx += fdx;
                fdx += fddx;
                fdy += fddy;
                --left;
            }
            return int32_t(std::nearbyint(fx));
        }
    };
    for (const Case& cs : {Case{{54 * k, 17 * k}, {1 * k, 20 * k}, {46 * k, 23 * k}},
                           Case{{10 * k, 10 * k}, {100 * k, 10 * k}, {50 * k, 60 * k}},
                           Case{{10 * k, 1 * k}, {36 * k, 75 * k}, {52 * k, 150 * k}}}) {
        RasterScene scene(256, 160, k, 13);
        RColor* fill = scene.solid(0xFF000000);
        SCURVE c;
        c.set(cs.a, cs.c, cs.b);
        REdge* head = scene.edges({c}, fill, REdge::kRuleWinding);
        // The curve's pieces, one after another down the rows.
        std::vector<REdge> pieces;
        for (const REdge* e = head; e; e = e->next) pieces.push_back(*e);
        std::sort(pieces.begin(), pieces.end(), [](const REdge& l, const REdge& r) { return l.y1 < r.y1; });
        ASSERT_FALSE(pieces.empty());
        int32_t curves = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i) {
                ASSERT_EQ(pieces[i].y1, pieces[i - 1].y2) << "a monotone chain";
            }
            curves += int32_t(!pieces[i].isStraight);
        }
        EXPECT_GT(curves, 0);
        scene.context.addShape(head, fill, nullptr, nullptr);
        RasterContext& ctx = scene.context;
        size_t at = 0;
        Reference reference(pieces[0]);
        for (ctx.currentRow = pieces.front().y1; ctx.currentRow < pieces.back().y2; ++ctx.currentRow) {
            ctx.activateRow(ctx.currentRow);
            if (ctx.currentRow >= pieces[at].y2) reference = Reference(pieces[++at]);
            ASSERT_NE(ctx.activeEdges, nullptr) << "row " << ctx.currentRow;
            ASSERT_EQ(ctx.activeEdges->next, nullptr) << "row " << ctx.currentRow;
            ASSERT_EQ(ctx.activeEdges->x, reference.xAt(ctx.currentRow)) << "row " << ctx.currentRow;
            ctx.scanRow();
        }
        EXPECT_EQ(ctx.activeEdges, nullptr);
        ctx.endPixelRow();
    }
}

// ---- Many edges over one point

// Under the nonzero rule a point inside as many same-direction contours as
// a byte counts (256, 512) is inside: the count does not wrap to zero in
// the fill stack's scan, in the one-fill coverage rows, at factor 1 or in
// the point test.
TEST(Winding, ContoursStackedPastAByteStayInside) {
    for (int32_t depth : {255, 256, 257, 512}) {
        std::vector<SCURVE> square;
        for (int32_t i = 0; i < depth; ++i)
            for (const SCURVE& c : RasterScene::rect(8, 8, 24, 24)) square.push_back(c);
        for (int32_t aa : {1, 4}) {
            for (bool coverage : {false, true}) {
                if (aa == 1 && coverage) continue;
                RasterScene scene(8, 8, aa);
                scene.context.coverageRows = uint8_t(coverage);
                if (coverage) scene.context.setBackground(0xFFFFFF, false, nullptr, 0);
                RColor* fill = scene.solid(0xFF102030, 1);
                std::vector<SCURVE> scaled;
                for (SCURVE c : square) {
                    c.setLine({c.anchor1.x * aa / 4, c.anchor1.y * aa / 4},
                              {c.anchor2.x * aa / 4, c.anchor2.y * aa / 4});
                    scaled.push_back(c);
                }
                scene.context.addShape(scene.edges(scaled, fill, REdge::kRuleWinding), fill, nullptr,
                                       nullptr);
                paintBits(scene.context);
                EXPECT_EQ(scene.context.coverageRowsPainted > 0, coverage) << "depth " << depth;
                EXPECT_EQ(scene.pixel(3, 3), 0xFF102030u)
                    << "depth " << depth << " factor " << aa << " coverage rows " << coverage;
                EXPECT_EQ(scene.pixel(1, 1), coverage ? 0xFFFFFFFFu : 0u) << "depth " << depth;
            }
        }
        RColor fill;
        REdge* head = nullptr;
        TestRenderHost host;
        EdgeSink sink(&host, nullptr, &head);
        sink.fill1 = &fill;
        sink.rule = REdge::kRuleWinding;
        for (const SCURVE& c : square) REdge::add(sink, c);
        EXPECT_TRUE(RasterContext::pointInFill(head, &fill, {16, 16})) << "depth " << depth;
        EXPECT_FALSE(RasterContext::pointInFill(head, &fill, {4, 16})) << "depth " << depth;
        REdge::freeList(head);
    }
}

// The coverage a factor's samples give a polygon of subpixel points: each
// subpixel row at its top, its crossings rounded to the subpixel as the
// steppers round them, the inside between them counted exactly across the
// pixels. Here the winding count is a plain int, and the crossings are
// computed in doubles.
std::vector<double> sampledCoverage(const std::vector<SPOINT>& points, bool evenOdd, int32_t aa,
                                    int32_t size) {
    std::vector<double> out(size_t(size) * size_t(size));
    std::vector<std::pair<double, int32_t>> xs;
    for (int32_t row = 0; row < size * aa; ++row) {
        xs.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            SPOINT a = points[i], b = points[(i + 1) % points.size()];
            int32_t direction = 1;
            if (b.y < a.y) std::swap(a, b), direction = -1;
            if (row < a.y || row >= b.y) continue;
            const double x = a.x + double(b.x - a.x) * (row - a.y) / (b.y - a.y);
            xs.push_back({std::nearbyint(x), direction});
        }
        std::sort(xs.begin(), xs.end());
        int32_t winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].second;
            if (!(evenOdd ? winding & 1 : winding != 0)) continue;
            const double x0 = xs[i].first / aa, x1 = xs[i + 1].first / aa;
            for (int32_t px = std::max(0, int32_t(std::floor(x0))); px < std::min(double(size), x1); ++px)
                out[size_t(row / aa * size + px)] +=
                    (std::min(x1, double(px + 1)) - std::max(x0, double(px))) / aa;
        }
    }
    return out;
}

// A star of 601 points whose edges join every point to the 300th after it:
// every edge is a near-diameter, all of them pass within half a pixel of
// the middle, and near the middle they cross far more finely than a pixel.
// Under both rules, at factors 4 and 16, on one thread and in bands, every
// pixel shows what the factor's samples of the exact polygon give, within
// one sample (the float steppers round a few crossings that fall on a half
// subpixel the other way). The streaks along the axes that such a star
// shows at factor 4 are in those samples too.
TEST(ScanRow, AStarOfNearDiametralChordsPaintsWhatItsSamplesCover) {
    constexpr int32_t kSize = 120, kPoints = 601, kStep = 300;
    for (int32_t aa : {4, 16}) {
        std::vector<SPOINT> star;
        for (int32_t i = 0; i < kPoints; ++i) {
            const double a = 2 * M_PI * double((int64_t(i) * kStep) % kPoints) / kPoints;
            star.push_back({int32_t(std::lround(aa * (60 + 57 * std::cos(a)))),
                            int32_t(std::lround(aa * (60 + 57 * std::sin(a))))});
        }
        for (bool evenOdd : {false, true}) {
            const std::vector<double> expected = sampledCoverage(star, evenOdd, aa, kSize);
            for (int32_t bands : aa == 4 ? std::vector<int32_t>{0, 3} : std::vector<int32_t>{0}) {
                RasterScene scene(kSize, kSize, aa);
                std::unique_ptr<BandPool> pool;
                if (bands) pool = std::make_unique<BandPool>(scene);
                scene.context.forcedBands = bands;
                RColor* fill = scene.solid(0xFFFFFFFF);
                scene.context.addShape(scene.edges(RasterScene::polygon(star), fill,
                                                   evenOdd ? REdge::kRuleEvenOdd : REdge::kRuleWinding),
                                       fill, nullptr, nullptr);
                paintBits(scene.context);
                int32_t off = 0;
                double inside = 0;
                for (int32_t y = 0; y < kSize; ++y)
                    for (int32_t x = 0; x < kSize; ++x) {
                        const double ours = (scene.pixel(x, y) >> 24) / 255.0;
                        const double theirs = expected[size_t(y * kSize + x)];
                        inside += theirs;
                        off += std::abs(ours - theirs) > 1.0 / (aa * aa) + 1.5 / 255;
                    }
                EXPECT_EQ(off, 0) << "factor " << aa << (evenOdd ? " even-odd" : " nonzero") << " bands "
                                  << bands;
                EXPECT_GT(inside, 2500) << "a star of some 2,800 pixels' area or more";
            }
        }
    }
}

} // namespace
} // namespace player
