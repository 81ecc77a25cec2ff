#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "RasterFixture.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/render/soft/fills/GradientFill.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/PaintBits.h"

namespace player {
namespace {

GradientRecord record(std::initializer_list<std::pair<uint8_t, uint32_t>> stops) {
    GradientRecord r;
    for (auto [ratio, colour] : stops) {
        r.ratios[r.count] = ratio;
        r.colors[r.count] = colour;
        ++r.count;
    }
    return r;
}

TEST(GradientRamp, TwoStopsAndSharedRatios) {
    uint32_t ramp[257];
    buildGradientRamp(record({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), ramp, 0);
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[128], 0xFF808080u);

    // B and C share ratio 100: 100 and 101 are B, then C towards D as if C
    // stood at 100.
    const uint32_t B = 0xFF0000FF, C = 0xFF00FF00, D = 0xFFFF0000;
    buildGradientRamp(record({{0, B}, {100, B}, {100, C}, {200, D}}), ramp, 0);
    EXPECT_EQ(ramp[100], B);
    EXPECT_EQ(ramp[101], B);
    const uint32_t green = (0xFFu * 98) / 100, red = (0xFFu * 2) / 100;
    EXPECT_EQ(ramp[102], 0xFF000000u | red << 16 | green << 8);
    EXPECT_EQ(ramp[200], D);

    // Translucent stops are premultiplied; count 0 is one colour.
    buildGradientRamp(record({{0, 0x80FF0000}}), ramp, 0);
    EXPECT_EQ(ramp[17], 0x80800000u);
    GradientRecord empty;
    empty.colors[0] = 0xFF123456;
    buildGradientRamp(empty, ramp, 0);
    EXPECT_EQ(ramp[0], 0xFF123456u);
    EXPECT_EQ(ramp[256], 0xFF123456u);
}

TEST(GradientRamp, LinearLightInterpolatesInLinearLight) {
    uint32_t plain[257], linear[257];
    const GradientRecord bw = record({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    buildGradientRamp(bw, plain, 2);
    buildGradientRamp(bw, linear, 1);
    EXPECT_EQ(plain[128], 0xFF808080u);
    // Half the light is sRGB 0.735.
    EXPECT_NEAR(double(linear[128] & 0xFF), 187.0, 2.0);
    EXPECT_EQ(linear[0], 0xFF000000u);
    float ramp[257 * 4];
    buildGradientRampFloat(bw, ramp, 0);
    EXPECT_FLOAT_EQ(ramp[4 * 128], 128.0f * 255.0f / 255.0f);
    EXPECT_FLOAT_EQ(ramp[4 * 256 + 3], 255.0f);
}

TEST(GradientIndex, SpreadsAtTheSquaresEdgesRadialPadAndFocalClamp) {
    using namespace GradientFill;
    // The left edge u = -4,194,304 gives 128 + (u >> 15) = 0, the right 256.
    EXPECT_EQ(spreadIndex(128 + (-4194304 >> 15), 0), 0);
    EXPECT_EQ(spreadIndex(128 + (4194304 >> 15), 0), 256);
    EXPECT_EQ(spreadIndex(256, 2), 0);
    EXPECT_EQ(spreadIndex(256, 1), 255);
    EXPECT_EQ(spreadIndex(-3, 0), 0);
    EXPECT_EQ(spreadIndex(300, 1), 211);
    EXPECT_EQ(radialIndex(4194304, 0), 256);
    EXPECT_EQ(radialIndex(3 << 14, 4 << 14), 5);
    // Far outside the square the squares need 64 bits.
    EXPECT_EQ(radialIndex(INT32_MAX, INT32_MAX), 256);
    EXPECT_EQ(radialIndex(INT32_MIN, 0), 256);
    EXPECT_DOUBLE_EQ(focalRatio(255), 250 / 256.0);
    EXPECT_DOUBLE_EQ(focalRatio(-256), -250 / 256.0);
}

TEST(GradRampHashTable, SpreadsShareAnEntryAndInterpolationsDoNot) {
    GradRampHashTable table;
    GradientFillData pad, reflect, linearLight;
    pad.record = reflect.record = linearLight.record = record({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    reflect.spreadInterp = 1 << 2;
    linearLight.spreadInterp = 1;
    const uint32_t* a = table.acquire(pad);
    EXPECT_EQ(table.acquire(reflect), a);
    EXPECT_EQ(table.size(), 1u);
    const uint32_t* b = table.acquire(linearLight);
    EXPECT_NE(b, a);
    EXPECT_EQ(table.size(), 2u);
    table.release(a);
    EXPECT_EQ(table.size(), 2u);
    table.release(a);
    EXPECT_EQ(table.size(), 1u);
    table.release(a); // no longer there
    table.release(b);
    EXPECT_EQ(table.size(), 0u);
}

TEST(SolidPattern, WhiteIs7FFFEverywhereAndBlackZero) {
    SolidSpan span;
    span.setColor(0xFFFFFFFF, true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(span.pattern[r][c], 0x7FFF);
    span.setColor(0xFF000000, true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(span.pattern[r][c], 0);
}

TEST(GradientFill, SetupSharesTheRampAndReleaseReturnsIt) {
    RasterScene scene(8, 8, 4);
    RColor a, b;
    const GradientRecord bw = record({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    a.setGradient(nullptr, true, 0, 0, MATRIX(), bw);
    b.setGradient(nullptr, true, 2 << 2, 0, MATRIX(), bw);
    a.setup(&scene.context);
    b.setup(&scene.context);
    ASSERT_NE(a.gradient()->ramp, nullptr);
    EXPECT_EQ(a.gradient()->ramp, b.gradient()->ramp);
    EXPECT_EQ(a.gradient()->floatRamp, nullptr); // only from factor 5 on
    EXPECT_EQ(scene.host.gradientRamps().size(), 1u);
    a.releasePaint();
    b.releasePaint();
    EXPECT_EQ(scene.host.gradientRamps().size(), 0u);
    EXPECT_EQ(a.gradient()->floatRamp, nullptr);
}

// A node's fills can outlive the view whose host built them (a headless
// view let go before the player's stage is torn down): the ramp and its
// table stay valid until the last fill lets go.
TEST(GradientFill, AFillOutlivesTheHostThatBuiltIt) {
    RColor fill;
    std::weak_ptr<GradRampHashTable> table;
    {
        RasterScene scene(8, 8, 4);
        fill.setGradient(nullptr, true, 0, 0, MATRIX(), record({{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
        fill.setup(&scene.context);
        table = scene.host.sharedGradientRamps();
        ASSERT_EQ(table.lock()->size(), 1u);
    }
    ASSERT_FALSE(table.expired());
    EXPECT_EQ(fill.gradient()->ramp[256] >> 24, 0xFFu); // still readable
    fill.releasePaint();
    EXPECT_TRUE(table.expired());
}

// A linear gradient's runs, built two pixels at a time with the spread fixed,
// against each pixel's ramp entry worked out here from the matrix: every
// spread over several periods, odd and even lengths and starts, a skewed
// matrix whose rows start at other phases. The steps are whole (the matrix's
// terms multiples of 256, the point x × a / 256 + y × c / 256 + tx), so the run and the per-pixel point agree
// exactly, and pixelAt is held to the same entries.
TEST(GradientFill, LinearRunsGiveEachPixelItsSpreadEntry) {
    RasterScene scene(8, 8, 4);
    const GradientRecord stops = record({{0, 0xFF0000FF}, {100, 0x80FF8000}, {255, 0xFF00FF00}});
    for (int32_t spread : {0, 1, 2}) {
        for (int32_t c : {0, 3 << 24}) {
            RColor fill;
            fill.setGradient(nullptr, true, 0, 0, MATRIX(), stops);
            GradientFillData& g = *fill.gradient();
            g.spreadInterp = uint8_t(spread << 2);
            g.inverse = MATRIX::fixed(5 << 24, 0, c, 1 << 16, -9 << 20, 0);
            fill.setup(&scene.context);
            ASSERT_NE(g.ramp, nullptr);
            for (int32_t y : {0, 5}) {
                scene.context.pixelRow = y;
                for (int32_t x0 : {-3, 0, 7}) {
                    for (int32_t n : {1, 2, 3, 8, 41}) {
                        WidePixel row[64];
                        GradientFill::buildRow(&fill, x0, x0 + n, row);
                        for (int32_t i = 0; i < n; ++i) {
                            const int64_t u = int64_t(5 << 16) * (x0 + i) + int64_t(c >> 8) * y - (9 << 20);
                            const WidePixel want = WidePixel::fromArgb(
                                g.ramp[GradientFill::spreadIndex(int32_t(128 + (u >> 15)), spread)]);
                            ASSERT_EQ(row[i], want) << "spread " << spread << " c " << c << " y " << y
                                                    << " x " << x0 + i << " n " << n;
                            fill.pixelAt(&fill, x0 + i);
                            ASSERT_EQ(fill.color, want) << "pixelAt, spread " << spread << " x " << x0 + i;
                        }
                    }
                }
            }
            fill.releasePaint();
        }
    }
}

// A radial and a focal gradient's colour at a pixel (the edge pixels' path)
// is the one-pixel run's starting there, on every spread (a radial one with
// a spread is painted as focal).
TEST(GradientFill, CurvedPixelsAreTheirOnePixelRuns) {
    RasterScene scene(8, 8, 4);
    const GradientRecord stops = record({{0, 0xFF0000FF}, {100, 0x80FF8000}, {255, 0xFF00FF00}});
    for (int32_t focal : {0, 96, -200}) {
        for (int32_t spread : {0, 1, 2}) {
            RColor fill;
            fill.setGradient(nullptr, false, uint8_t(spread << 2), focal, MATRIX(), stops);
            GradientFillData& g = *fill.gradient();
            // Centred near pixel (4, 3), a radius of about five pixels.
            g.inverse = MATRIX::fixed(12 << 24, 1 << 23, -(1 << 23), 12 << 24, -3145728, -2359296);
            fill.setup(&scene.context);
            ASSERT_NE(g.ramp, nullptr);
            std::set<uint64_t> colours;
            for (int32_t y : {0, 3, 7}) {
                scene.context.pixelRow = y;
                for (int32_t x = -4; x < 12; ++x) {
                    WidePixel run[1];
                    GradientFill::buildRow(&fill, x, x + 1, run);
                    fill.pixelAt(&fill, x);
                    ASSERT_EQ(fill.color, run[0]) << "focal " << focal << " spread " << spread << " at " << x;
                    colours.insert(uint64_t(run[0].b) | uint64_t(run[0].g) << 16 | uint64_t(run[0].r) << 32 |
                                   uint64_t(run[0].a) << 48);
                }
            }
            EXPECT_GE(colours.size(), 12u) << "the pixels should cross the ramp";
            fill.releasePaint();
        }
    }
}

// A gradient filling the whole surface, painted and compared with cairo's
// gradient sampled at the same points.
void compareWithCairo(bool radial, int32_t aa) {
    constexpr int32_t kSize = 64;
    RasterScene scene(kSize, kSize, aa);
    RColor* fill = new RColor();
    scene.fills.emplace_back(fill);
    const GradientRecord stops = record({{0, 0xFF0000FF}, {128, 0xFFFFFF00}, {255, 0xFF00FF00}});
    fill->setGradient(nullptr, !radial, 0, 0, MATRIX(), stops);
    // Pixel x maps to u = -4,194,304 + x × 2^17: the square spans the surface
    // (radial: centred, radius 32 pixels).
    GradientFillData& g = *fill->gradient();
    g.inverse = MATRIX::fixed(1 << 25, 0, 0, 1 << 25, radial ? -4194304 : -4194304, radial ? -4194304 : 0);
    if (!radial) g.inverse._fixed.d = 0;
    fill->setup(&scene.context);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, kSize * aa, kSize * aa), fill, 1), fill,
                           nullptr, nullptr);
    paintBits(scene.context);

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    // Our samples sit at pixel corners, cairo's at pixel centres.
    cairo_pattern_t* p = radial ? cairo_pattern_create_radial(32.5, 32.5, 0, 32.5, 32.5, 32)
                                : cairo_pattern_create_linear(0.5, 0, kSize + 0.5, 0);
    for (int i = 0; i < stops.count; ++i) {
        const uint32_t c = stops.colors[i];
        cairo_pattern_add_color_stop_rgb(p, stops.ratios[i] / 255.0, ((c >> 16) & 0xFF) / 255.0,
                                         ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    int worst = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint32_t ours = scene.pixel(x, y), theirs = data[y * stride + x];
            for (int shift = 0; shift < 32; shift += 8)
                worst =
                    std::max(worst, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
        }
    }
    // A 256-step ramp over the square: one step of the steepest stop pair
    // (255 over 128 entries, 2 per entry), and 1 for rounding and dither.
    EXPECT_LE(worst, 3) << (radial ? "radial" : "linear") << " factor " << aa;
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST(GradientFill, AgreesWithCairoAtFactors1_4And16) {
    for (int32_t aa : {1, 4, 16}) {
        compareWithCairo(false, aa);
        compareWithCairo(true, aa);
    }
}

} // namespace
} // namespace player
