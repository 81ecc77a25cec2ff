#include <gtest/gtest.h>

#include <cairo.h>

#include <limits>
#include <memory>
#include <vector>

#include "GraphicsWalk.h"
#include "RasterFixture.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {
namespace {

TEST(GraphicsEdges, CubicsBecomeTwoToTheDepthQuadratics) {
    struct Case {
        FPOINT p[4];
        int32_t depth;
    } cases[] = {
        {{{0, 0}, {30, 10}, {60, 20}, {90, 30}}, 0},
        {{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 2},
        {{{0, 0}, {0, 400}, {400, 400}, {400, 0}}, 3},
        {{{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}}, 5},
    };
    for (const Case& c : cases) {
        QuadList quads;
        approximateCubic(c.p, 0, 1.0f, quads);
        EXPECT_EQ(quads.lastDepth, c.depth);
        EXPECT_EQ(quads.count, 2 << c.depth) << "every piece split alike";
        EXPECT_EQ(quads.points[quads.count - 1], c.p[3]);
    }
    // A cubic flat after a sharp start still takes the first piece's depth.
    QuadList mixed;
    const FPOINT hook[4] = {{0, 0}, {0, 400}, {400, 400}, {4000, 400}};
    approximateCubic(hook, 0, 1.0f, mixed);
    EXPECT_EQ(mixed.count, 2 << mixed.lastDepth);
    FPOINT left[4], right[4];
    splitCubic(cases[1].p, left, right);
    EXPECT_EQ(left[3], (FPOINT{50, 75}));
    EXPECT_EQ(right[0], left[3]);
    EXPECT_EQ(right[2], (FPOINT{100, 50}));
}

TEST(GraphicsEdges, LineWidthsByScaleMode) {
    struct Case {
        uint16_t flags;
        MATRIX matrix;
        int32_t thickness, factor, width;
    } cases[] = {
        {6, MATRIX::floating(7, 0, 0, 3), 40, 4, 8},    {6, MATRIX::floating(1, 0, 0, 1), 5, 1, 1},
        {2, MATRIX::floating(2, 0, 0, 3), 100, 4, 200}, {4, MATRIX::floating(2, 0, 0, 3), 100, 4, 300},
        {0, MATRIX::floating(2, 0, 0, 2), 100, 4, 200}, {4, MATRIX::floating(1, 0, 0, 0), 100, 4, 1},
    };
    for (const Case& c : cases) {
        int32_t width = 0, twin = 0;
        GraphicsEdges::lineWidth(nullptr, c.thickness, c.flags, c.matrix, c.factor, false, width, twin);
        EXPECT_EQ(width, c.width) << c.flags;
    }
    // Normal widths are the length of the image of (t, t) over the square
    // root of 2, rounded: through a plain scale the thickness times the
    // scale (a truncated length gave 199 and 279). The GPU-stroke flag makes
    // every mode normal.
    int32_t width = 0, twin = 0;
    GraphicsEdges::lineWidth(nullptr, 40, 6, MATRIX::floating(7, 0, 0, 7), 4, true, width, twin);
    EXPECT_EQ(width, 280);
}

// A grid that stretches x by two.
class WideningMapper : public PointMapper {
public:
    SPOINT map(SPOINT p) const override { return SPOINT{2 * p.x, p.y}; }
    FPOINT map(FPOINT p) const override { return FPOINT{2 * p.x, p.y}; }
    MATRIX concatenated(const MATRIX& m) const override {
        return MATRIX::floating(float(2 * m.getA()), float(m.getB()), float(2 * m.getC()), float(m.getD()),
                                m.tx, m.ty);
    }
};

TEST(GraphicsEdges, ScaleNineTwinsFollowTheMappedPoints) {
    WideningMapper mapper;
    RasterScene scene(16, 16, 1);
    REdge *plainHead = nullptr, *twinHead = nullptr;
    EdgeSink plain(&scene.host, nullptr, &plainHead), twin(&scene.host, nullptr, &twinHead);
    RColor* fill = scene.solid(0xFFFF0000);
    plain.fill1 = twin.fill1 = fill;
    plain.rule = twin.rule = REdge::kRuleEvenOdd;
    GraphicsEdgeState edge;
    edge.fillActive = 1;
    GraphicsEdgeContext c;
    c.matrix = MATRIX::floating(0.05f, 0, 0, 0.05f);
    c.mapper = &mapper;
    c.fillEdges[0] = &plain;
    c.fillEdges[1] = &twin;
    c.edge = &edge;
    c.raster = &scene.context;
    // A 4 × 4 pixel square from the origin; the twin is 8 wide.
    for (SPOINT p : {SPOINT{80, 0}, SPOINT{80, 80}, SPOINT{0, 80}})
        GraphicsEdges::emitSegment(GraphicsEdges::kLine, SPOINT{}, p, true, c);
    GraphicsEdges::closeFillSubpath(c);
    EXPECT_EQ(edge.current, (SPOINT{0, 4}));
    EXPECT_EQ(edge.currentTwin, (SPOINT{0, 4}));
    auto reach = [](REdge* head) {
        int32_t x = 0;
        for (REdge* e = head; e; e = e->next) x = std::max({x, e->x1, e->x2});
        return x;
    };
    EXPECT_EQ(reach(plainHead), 4);
    EXPECT_EQ(reach(twinHead), 8);
    REdge::freeList(plainHead);
    REdge::freeList(twinHead);
    // Widths: the plain one under the matrix, the twin under the grid's.
    int32_t width = 0, twinWidth = 0;
    GraphicsEdges::lineWidth(&mapper, 100, 6, MATRIX::floating(1, 0, 0, 1), 4, false, width, twinWidth);
    EXPECT_EQ(width, MATRIX::floating(1, 0, 0, 1).transformWidth(100)) << "the scale mode is not consulted";
    EXPECT_EQ(twinWidth, MATRIX::floating(2, 0, 0, 1).transformWidth(100));
}

TEST(GraphicsEdges, TrianglesUnderAScaleNineGridAreFilledAndStrokedThroughIt) {
    PlainOwner owner;
    WideningMapper mapper;
    for (bool stroked : {false, true}) {
        GraphicsCommandList list;
        if (stroked)
            list.lineStyle(&owner, 1, 0x0000FF, 100, false, 0, 0);
        else
            list.beginFill(&owner, 0xFF0000, 100, false);
        const double v[] = {0, 0, 4, 0, 0, 4};
        list.drawTriangles(&owner, v, 6, nullptr, 0, nullptr, 0, 0);
        RasterScene scene(16, 16, 1);
        REdge* head = nullptr;
        RColor* colors = nullptr;
        GraphicsEdgeTarget target;
        target.player = &scene.host;
        target.raster = &scene.context;
        target.edges = &head;
        target.colors = &colors;
        list.buildEdges(&owner, MATRIX::floating(1, 0, 0, 1), ColorTransform(), target, false, false, &mapper,
                        false);
        // The triangle's edges reach x = 160 through the grid (80 twips
        // without it), a stroke half its width beyond.
        int32_t reach = 0, count = 0;
        for (REdge* e = head; e; e = e->next, ++count) reach = std::max({reach, e->x1, e->x2});
        EXPECT_GT(count, 0) << stroked;
        EXPECT_GE(reach, 160) << stroked;
        EXPECT_LE(reach, stroked ? 180 : 160) << stroked;
        REdge::freeList(head);
        while (colors) {
            RColor* next = colors->next;
            colors->releasePaint();
            delete colors;
            colors = next;
        }
    }
}

TEST(GraphicsEdges, PathSubpathsOfOneCommandAreStrokedButNotFilled) {
    PlainOwner owner;
    GraphicsCommandList list;
    list.beginFill(&owner, 0xFF0000, 100, false);
    list.lineStyle(&owner, 1, 0x0000FF, 100, false, 0, 0);
    const int32_t commands[] = {1, 2, 1};
    const double data[] = {1, 1, 8, 1, 2, 2};
    list.drawPath(&owner, commands, 3, data, 6, 1);
    RasterScene scene(16, 16, 4);
    Walk walk(scene, list, twipsToSamples(4));
    walk.run();
    EXPECT_EQ(walk.fillHead, nullptr);
    EXPECT_NE(walk.strokeHead, nullptr);
    EXPECT_EQ(walk.edge.current, (SPOINT{8, 8})) << "the last point the path reached";
}

TEST(GraphicsEdges, ShortPathDataClosesTheSubpathAndStops) {
    PlainOwner owner;
    GraphicsCommandList list;
    list.beginFill(&owner, 0xFFFFFF, 100, false);
    const int32_t commands[] = {1, 2, 2, 2, 2};
    const double data[] = {0, 0, 12, 0, 12, 12, 0};
    list.drawPath(&owner, commands, 5, data, 7, 1);
    RasterScene scene(16, 16, 1);
    Walk walk(scene, list, twipsToSamples(1));
    walk.run();
    walk.paint();
    EXPECT_NE(scene.pixel(10, 3), 0u) << "inside the triangle drawn";
    EXPECT_EQ(scene.pixel(2, 9), 0u) << "the missing line was not drawn";
}

TEST(GraphicsEdges, TrianglesCulledBySignedAreaAndUvtOnlyWithBitmaps) {
    PlainOwner owner;
    const double positive[] = {0, 0, 20, 0, 0, 20};
    const double negative[] = {0, 0, 0, 20, 20, 0};
    struct Case {
        const double* vertices;
        int32_t culling;
        bool drawn;
    } cases[] = {{positive, 1, false},  {negative, 1, true}, {positive, -1, true},
                 {negative, -1, false}, {positive, 0, true}, {negative, 0, true}};
    for (const Case& c : cases) {
        GraphicsCommandList list;
        list.beginFill(&owner, 0xFFFFFF, 100, false);
        list.drawTriangles(&owner, c.vertices, 6, nullptr, 0, nullptr, 0, c.culling);
        RasterScene scene(32, 32, 1);
        Walk walk(scene, list, twipsToSamples(1));
        walk.run();
        EXPECT_EQ(walk.fillHead != nullptr, c.drawn) << c.culling;
    }
    // uvt data under a solid fill draws nothing, not even a stroke.
    GraphicsCommandList list;
    list.beginFill(&owner, 0xFFFFFF, 100, false);
    list.lineStyle(&owner, 1, 0, 100, false, 0, 0);
    const double uv[] = {0, 0, 1, 0, 0, 1};
    list.drawTriangles(&owner, positive, 6, nullptr, 0, uv, 6, 0);
    RasterScene scene(32, 32, 1);
    Walk walk(scene, list, twipsToSamples(1));
    walk.run();
    EXPECT_EQ(walk.fillHead, nullptr);
    EXPECT_EQ(walk.strokeHead, nullptr);
    // An index out of range ends the mesh before that triangle.
    GraphicsCommandList indexed;
    indexed.beginFill(&owner, 0xFFFFFF, 100, false);
    const int32_t indices[] = {0, 1, 2, 0, 2, 7};
    indexed.drawTriangles(&owner, positive, 6, indices, 6, nullptr, 0, 0);
    RasterScene scene2(32, 32, 1);
    Walk walk2(scene2, indexed, twipsToSamples(1));
    walk2.run();
    int32_t edges = 0;
    for (REdge* e = walk2.fillHead; e; e = e->next) ++edges;
    EXPECT_GT(edges, 0);
    EXPECT_LE(edges, 3);
}

TEST(GraphicsEdges, TexturedTrianglesMapTheirBitmapThroughUvt) {
    SBitmapCore picture;
    ASSERT_TRUE(picture.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, true));
    auto colourAt = [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8;
    };
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(picture.bits() + y * picture.rowBytes())[x] = colourAt(x, y);
    PlainOwner owner;
    GraphicsCommandList list;
    list.beginBitmapFill(&owner, nullptr, MATRIX(), true, false, false);
    const double vertices[] = {0, 0, 16, 0, 0, 16, 16, 16};
    const int32_t indices[] = {0, 1, 2, 1, 3, 2};
    const double uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    list.drawTriangles(&owner, vertices, 8, indices, 6, uv, 8, 0);
    RasterScene scene(16, 16, 1);
    Walk walk(scene, list, twipsToSamples(1));
    walk.bitmap = &picture;
    walk.run();
    walk.paint();
    // Each bitmap pixel covers a 4 × 4 block; its centre shows that pixel.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint32_t p = scene.pixel(4 * x + 2, 4 * y + 2);
            const uint32_t want = colourAt(x, y);
            EXPECT_NEAR(double((p >> 16) & 0xFF), double((want >> 16) & 0xFF), 60.0) << x << "," << y;
            EXPECT_NEAR(double((p >> 8) & 0xFF), double((want >> 8) & 0xFF), 60.0) << x << "," << y;
            EXPECT_EQ(p >> 24, 0xFFu);
        }
    EXPECT_LT((scene.pixel(1, 1) >> 16) & 0xFF, 30u);
    EXPECT_GT((scene.pixel(14, 14) >> 16) & 0xFF, 150u);
}

// Pixels whose 3 × 3 neighbourhood cairo covers fully or not at all must
// agree: filled (alpha above half) or empty.
int32_t stableMismatches(const RasterScene& scene, cairo_surface_t* s, int32_t size) {
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int32_t mismatches = 0, compared = 0;
    for (int32_t y = 1; y + 1 < size; ++y)
        for (int32_t x = 1; x + 1 < size; ++x) {
            bool full = true, empty = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t a = data[(y + dy) * stride + x + dx];
                    full &= a == 255;
                    empty &= a == 0;
                }
            if (!full && !empty) continue;
            ++compared;
            const bool ours = (scene.pixel(x, y) >> 24) > 127;
            mismatches += ours != full;
        }
    EXPECT_GT(compared, size * size / 3);
    return mismatches;
}

TEST(GraphicsEdges, PathsCubicsWindingsAndStrokesAgreeWithCairo) {
    constexpr int32_t kSize = 64;
    PlainOwner owner;
    for (int32_t winding : {1, 2}) {
        for (bool stroked : {false, true}) {
            GraphicsCommandList list;
            if (stroked)
                list.lineStyle(&owner, 3, 0xFFFFFF, 100, false, 0, 0);
            else
                list.beginFill(&owner, 0xFFFFFF, 100, false);
            // A star (self-overlapping) and a cubic blob.
            const int32_t commands[] = {1, 2, 2, 2, 2, 2, 1, 2, 6, 6};
            const double data[] = {32, 4,  50, 58, 6,  22, 58, 22, 14, 58, 32, 4,  8, 40,
                                   20, 40, 30, 34, 36, 62, 14, 62, 0,  52, 2,  44, 8, 40};
            list.drawPath(&owner, commands, 10, data, 28, winding);
            RasterScene scene(kSize, kSize, 4);
            Walk walk(scene, list, twipsToSamples(4));
            walk.run();
            walk.paint();

            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
            cairo_t* cr = cairo_create(s);
            cairo_set_fill_rule(cr, winding == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_move_to(cr, 32, 4);
            for (int i = 2; i < 12; i += 2) cairo_line_to(cr, data[i], data[i + 1]);
            if (!stroked) cairo_close_path(cr);
            cairo_move_to(cr, 8, 40);
            cairo_line_to(cr, 20, 40);
            cairo_curve_to(cr, 30, 34, 36, 62, 14, 62);
            cairo_curve_to(cr, 0, 52, 2, 44, 8, 40);
            if (stroked) {
                cairo_set_line_width(cr, 3);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(cr);
            } else {
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            cairo_surface_flush(s);
            EXPECT_EQ(stableMismatches(scene, s, kSize), 0)
                << "winding " << winding << " stroked " << stroked;
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    }
}

bool sameMatrix(const MATRIX& m, const MATRIX& want) {
    return !m.floatForm() && m._fixed.a == want._fixed.a && m._fixed.b == want._fixed.b &&
           m._fixed.c == want._fixed.c && m._fixed.d == want._fixed.d && m.tx == want.tx && m.ty == want.ty;
}

TEST(GraphicsEdges, GradientInversesMapDevicePixelsOntoTheGradientSquare) {
    // A 64-pixel gradient square centred at (32, 32) pixels: the inverse that
    // paints it across a 64-pixel surface.
    RasterScene scene(64, 64, 4);
    GradientRecord stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    const MATRIX box = MATRIX::floating(0.0390625f, 0, 0, 0.0390625f, 640, 640);
    struct Case {
        bool linear;
        uint8_t spreadInterp;
        MATRIX matrix;
        MATRIX boundsToBounds;
        bool useBounds;
        MATRIX want;
    } cases[] = {
        {true, 0, box, {}, false, MATRIX::fixed(1 << 25, 0, 0, 1 << 25, -4194304, -4194304)},
        // Reflect and repeat scale the translation by 255.
        {true, 1 << 2, box, {}, false, MATRIX::fixed(1 << 25, 0, 0, 1 << 25, -4177920, -4177920)},
        // Twice as wide on the device, shifted 64 subpixels: centred at 80 pixels.
        {true, 0, box, MATRIX::floating(2, 0, 0, 1, 64, 0), true,
         MATRIX::fixed(1 << 24, 0, 0, 1 << 25, -5242880, -4194304)},
        // A flat linear gradient is painted as one unit tall.
        {true,
         0,
         MATRIX::floating(0.0390625f, 0, 0, 0, 640, 640),
         {},
         false,
         MATRIX::fixed(1 << 25, 0, 0, 65536, -4194304, -8192)},
    };
    for (const Case& c : cases) {
        RColor fill;
        fill.setGradient(nullptr, c.linear, c.spreadInterp, 0, c.matrix, stops);
        GraphicsEdges::prepareGradientFillMatrix(fill, scene.context, twipsToSamples(4),
                                                 c.useBounds ? &c.boundsToBounds : nullptr);
        const MATRIX& got = fill.gradient()->inverse;
        EXPECT_TRUE(sameMatrix(got, c.want))
            << got._fixed.a << " " << got._fixed.d << " " << got.tx << " " << got.ty;
    }
    // A radial gradient collapsed to a point keeps a vanishing radius.
    RColor point;
    point.setGradient(nullptr, false, 0, 0, MATRIX::floating(0, 0, 0, 0, 640, 640), stops);
    GraphicsEdges::prepareGradientFillMatrix(point, scene.context, twipsToSamples(4), nullptr);
    EXPECT_EQ(point.gradient()->inverse._fixed.a, INT32_MAX);
    EXPECT_EQ(point.gradient()->inverse._fixed.d, INT32_MAX);
}

TEST(GraphicsEdges, BitmapInversesFollowTheBoundsMatrixByContentVersion) {
    SBitmapCore picture;
    ASSERT_TRUE(picture.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, true));
    RasterScene scene(64, 64, 4);
    // One bitmap pixel per pixel, placed at (10, 20) pixels.
    const MATRIX placed = MATRIX::floating(20, 0, 0, 20, 200, 400);
    auto prepared = [&](int32_t version, const MATRIX* boundsToBounds) {
        RColor fill;
        fill.setBitmap(nullptr, &picture, 0, placed, MATRIX());
        GraphicsEdges::prepareBitmapFillMatrix(fill, scene.context, version, twipsToSamples(4),
                                               boundsToBounds);
        return fill.bitmapData()->inverse;
    };
    EXPECT_TRUE(sameMatrix(prepared(13, nullptr), MATRIX::fixed(65536, 0, 0, 65536, -10 << 16, -20 << 16)));
    // Twice as wide, 100 subpixels further right: on the device for newer
    // content, in local twips before the drawing matrix for older content.
    const MATRIX stretch = MATRIX::floating(2, 0, 0, 1, 100, 0);
    EXPECT_TRUE(sameMatrix(prepared(10, &stretch), MATRIX::fixed(32768, 0, 0, 65536, -1474560, -20 << 16)));
    EXPECT_TRUE(sameMatrix(prepared(9, &stretch), MATRIX::fixed(32768, 0, 0, 65536, -819200, -20 << 16)));
}

TEST(GraphicsEdges, PrepareFillMatricesRebuildsBoundedFillsUpToTheStop) {
    SBitmapCore picture;
    ASSERT_TRUE(picture.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, true));
    RasterScene scene(64, 64, 4);
    const MATRIX placed = MATRIX::floating(20, 0, 0, 20, 0, 0);
    const MATRIX untouched = MATRIX::fixed(7, 0, 0, 7, 3, 3);
    auto bitmapFill = [&](bool bounded) {
        auto* f = new RColor();
        f->setBitmap(nullptr, &picture, 0, placed, untouched);
        if (bounded) {
            SRECT* b = f->ensureBounds();
            b[0] = SRECT{0, 400, 0, 400};
            b[1] = SRECT{0, 800, 0, 400};
        }
        return f;
    };
    // Front to back: bounded, unbounded, stop (bounded, made before the walk).
    RColor* stop = bitmapFill(true);
    RColor* plain = bitmapFill(false);
    RColor* bounded = bitmapFill(true);
    bounded->next = plain;
    plain->next = stop;
    RColor* list = bounded;
    GraphicsEdgeContext c;
    c.matrix = twipsToSamples(4);
    c.fillList = &list;
    c.raster = &scene.context;
    GraphicsEdges::prepareFillMatrices(c, stop);
    EXPECT_TRUE(sameMatrix(bounded->bitmapData()->inverse, MATRIX::fixed(32768, 0, 0, 65536, 0, 0)));
    EXPECT_TRUE(sameMatrix(plain->bitmapData()->inverse, untouched));
    EXPECT_TRUE(sameMatrix(stop->bitmapData()->inverse, untouched));
    EXPECT_EQ(bounded->raster, &scene.context);
    EXPECT_EQ(plain->raster, &scene.context);
    EXPECT_EQ(stop->raster, nullptr);
    for (RColor* f : {bounded, plain, stop}) delete f;
}

TEST(GraphicsEdges, WildScriptCoordinatesPaintWithoutHarm) {
    PlainOwner owner;
    GraphicsCommandList list;
    list.beginFill(&owner, 0xFF0000, 100, false);
    list.lineStyle(&owner, 2, 0x0000FF, 100, false, 0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int32_t commands[] = {1, 2, 3, 6, 2};
    const double data[] = {nan, 4, 1e30, -1e30, 8, nan, 1e300, 2, 3, 4, 5, 6, 9, 9};
    list.drawPath(&owner, commands, 5, data, 14, 2);
    const double vertices[] = {0, 0, 1e30, 0, 0, nan};
    list.drawTriangles(&owner, vertices, 6, nullptr, 0, nullptr, 0, 0);
    RasterScene scene(16, 16, 4);
    Walk walk(scene, list, twipsToSamples(4));
    walk.run();
    walk.paint();
    // Painting finishes and leaves well-formed premultiplied pixels with no
    // green: only the red fill and the blue stroke could have drawn.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t p = scene.pixel(x, y), a = p >> 24;
            EXPECT_LE((p >> 16) & 0xFF, a) << x << "," << y;
            EXPECT_EQ((p >> 8) & 0xFF, 0u) << x << "," << y;
            EXPECT_LE(p & 0xFF, a) << x << "," << y;
        }
}

TEST(GraphicsEdges, LegacyExactBoundsMeasureStrokesAndFills) {
    PlainOwner owner;
    owner.version = 9;
    GraphicsCommandList list;
    list.beginFill(&owner, 0xFF0000, 100, false);
    list.moveTo(&owner, 100, 100);
    list.lineTo(&owner, 500, 100);
    list.lineTo(&owner, 500, 300);
    list.endFill(&owner);
    list.lineStyle(&owner, 2, 0, 100, false, 0x20, 768);
    list.moveTo(&owner, 1000, 1000);
    list.lineTo(&owner, 1200, 1000);
    SRECT bounds;
    legacyExactBounds(list, &owner, MATRIX::identity(false), bounds);
    EXPECT_EQ(bounds.xmin, 100);
    EXPECT_EQ(bounds.ymin, 100);
    // The stroke adds its half width (20 twips) around the line, no more.
    EXPECT_GE(bounds.xmax, 1220);
    EXPECT_LE(bounds.xmax, 1225);
    EXPECT_GE(bounds.ymax, 1020);
    EXPECT_LE(bounds.ymax, 1025);
    ASSERT_TRUE(list.boundsInexact());
    const SRECT estimate = list.strokeBounds();
    list.computeExactBounds(&owner);
    EXPECT_EQ(list.strokeBounds(), bounds);
    EXPECT_NE(list.strokeBounds(), estimate);
    GraphicsCommandList empty;
    legacyExactBounds(empty, &owner, MATRIX::identity(false), bounds);
    EXPECT_TRUE(bounds.isEmpty());
}

} // namespace
} // namespace player
