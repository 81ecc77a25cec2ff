// Shapes parsed and turned into edges, painted by the rasterizer and
// compared with cairo's drawing of the same outlines.
#include <gtest/gtest.h>

#include <cairo.h>

#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/tests/RasterFixture.h"

namespace player {
namespace {

constexpr int32_t kSize = 64;

// Pixels whose 3 × 3 neighbourhood cairo covers fully or not at all must
// agree: covered (alpha above half) or empty.
int32_t shapePixelMismatches(const RasterScene& scene, cairo_surface_t* s, int32_t& compared) {
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int32_t mismatches = 0;
    compared = 0;
    for (int32_t y = 1; y + 1 < kSize; ++y)
        for (int32_t x = 1; x + 1 < kSize; ++x) {
            bool full = true, empty = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t a = data[(y + dy) * stride + x + dx];
                    full &= a == 255;
                    empty &= a == 0;
                }
            if (!full && !empty) continue;
            ++compared;
            mismatches += ((scene.pixel(x, y) >> 24) > 127) != full;
        }
    return mismatches;
}

// Parses bytes at 4 samples a pixel and paints the result into scene.
void paintShape(RasterScene& scene, const ShapeBytes& bytes, bool morph = false, int32_t ratio = 0) {
    REdge* edges = nullptr;
    RColor* fills = nullptr;
    ShapeEdgeTarget target;
    target.player = &scene.host;
    target.raster = &scene.context;
    target.edges = &edges;
    target.colors = &fills;
    ShapeParser parser(nullptr, nullptr, nullptr, bytes.bytes.data(), 0, bytes.size(),
                       MATRIX::floating(0.2f, 0, 0, 0.2f));
    parser.ratio = ratio;
    ASSERT_TRUE(morph ? buildMorphEdges(parser, target) : buildShapeEdges(parser, target, true, false));
    ASSERT_NE(edges, nullptr);
    scene.context.addShape(edges, fills, nullptr, nullptr);
    paintBits(scene.context);
    scene.lists.push_back(edges);
    while (fills) {
        RColor* next = fills->next;
        scene.fills.emplace_back(fills);
        fills = next;
    }
}

// The outline of the fixtures in twips: a square with a curved right side.
// One fill selected through a 1-bit index, no line.
ShapeBytes& outline(ShapeBytes& s) {
    s.styleChange(0x01 | 0x02, 200, 200, 1, 0, 0, 1, 0);
    s.line(800, 0).curve(200, 400, -200, 400).line(-800, 0).line(0, -800);
    return s.end();
}

void cairoOutline(cairo_t* cr, double scale) {
    auto p = [scale](double v) { return v * scale; };
    cairo_move_to(cr, p(10), p(10));
    cairo_line_to(cr, p(50), p(10));
    // The quadratic (50, 10) (60, 30) (50, 50) as a cubic.
    cairo_curve_to(cr, p(50 + 2.0 / 3 * 10), p(10 + 2.0 / 3 * 20), p(50 + 2.0 / 3 * 10), p(50 - 2.0 / 3 * 20),
                   p(50), p(50));
    cairo_line_to(cr, p(10), p(50));
    cairo_close_path(cr);
}

struct CairoCanvas {
    CairoCanvas()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize)), cr(cairo_create(surface)) {}
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

TEST(ShapePixels, FilledCurvedShapeMatchesCairo) {
    RasterScene scene(kSize, kSize, 4);
    ShapeBytes s;
    s.u8(1).u8(0).rgb(255, 255, 255).u8(0).bits(1, 4).bits(0, 4);
    paintShape(scene, outline(s));
    CairoCanvas canvas;
    cairoOutline(canvas.cr, 1.0);
    cairo_fill(canvas.cr);
    cairo_surface_flush(canvas.surface);
    int32_t compared = 0;
    EXPECT_EQ(shapePixelMismatches(scene, canvas.surface, compared), 0);
    EXPECT_GT(compared, kSize * kSize / 2);
}

TEST(ShapePixels, StrokedOutlineMatchesCairo) {
    RasterScene scene(kSize, kSize, 4);
    ShapeBytes s;
    // No fill; a 4-pixel (80-twip) round-capped line.
    s.u8(0).u8(1).u16(80).rgb(255, 255, 255).bits(0, 4).bits(1, 4);
    s.styleChange(0x01 | 0x08, 200, 200, 0, 0, 1, 0, 1);
    s.line(800, 0).curve(200, 400, -200, 400).line(-800, 0).line(0, -800).end();
    paintShape(scene, s);
    CairoCanvas canvas;
    cairoOutline(canvas.cr, 1.0);
    cairo_set_line_width(canvas.cr, 4);
    cairo_set_line_cap(canvas.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(canvas.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(canvas.cr);
    cairo_surface_flush(canvas.surface);
    int32_t compared = 0;
    EXPECT_EQ(shapePixelMismatches(scene, canvas.surface, compared), 0);
    EXPECT_GT(compared, kSize * kSize / 2);
}

TEST(ShapePixels, HalfwayMorphMatchesCairoAtTheMeanOutline) {
    // The start outline at full size, the end one at half size around the
    // origin: halfway is three quarters of the start.
    ShapeBytes styles;
    styles.u8(1).u8(0).rgba(255, 255, 255, 255).rgba(255, 255, 255, 255).u8(0);
    ShapeBytes start;
    start.bits(1, 4).bits(0, 4);
    outline(start);
    ShapeBytes finish;
    finish.bits(0, 4).bits(0, 4).styleChange(0x01, 100, 100, 0, 0, 0, 0, 0);
    finish.line(400, 0).curve(100, 200, -100, 200).line(-400, 0).line(0, -400).end();
    ShapeBytes m;
    m.u16(uint16_t(styles.size() + start.size())).u16(0);
    for (auto* part : {&styles, &start, &finish})
        m.bytes.insert(m.bytes.end(), part->bytes.begin(), part->bytes.end());
    RasterScene scene(kSize, kSize, 4);
    paintShape(scene, m, true, 0x8000);
    CairoCanvas canvas;
    cairoOutline(canvas.cr, 0.75);
    cairo_fill(canvas.cr);
    cairo_surface_flush(canvas.surface);
    int32_t compared = 0;
    EXPECT_EQ(shapePixelMismatches(scene, canvas.surface, compared), 0);
    EXPECT_GT(compared, kSize * kSize / 2);
}

} // namespace
} // namespace player
