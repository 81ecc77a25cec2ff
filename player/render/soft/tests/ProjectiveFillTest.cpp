#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "RasterFixture.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapSampling.h"
#include "player/render/soft/fills/ProjectiveFill.h"
#include "player/render/soft/raster/PaintBits.h"

namespace player {
namespace {

uint32_t columnColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 40 + 10) << 16 | uint32_t(y * 30 + 5) << 8 | uint32_t(x * 7 + y);
}

struct Projective {
    Projective(int32_t format = kBitmapArgb32, int32_t w = 4, int32_t h = 4, bool smooth = false)
        : scene(16, 4, 1, 13) {
        if (format == kBitmap8Bit) {
            BitmapPalette palette;
            palette.count = 1;
            palette.colors[0] = 0xFFFFFFFF;
            EXPECT_TRUE(store.allocateBits(format, w, h, &palette, false, true));
        } else {
            EXPECT_TRUE(store.allocateBits(format, w, h, nullptr, false, true));
        }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* row = store.bits() + int64_t(y) * store.rowBytes();
                if (format == kBitmapArgb32)
                    reinterpret_cast<uint32_t*>(row)[x] = columnColour(x, y);
                else if (format == kBitmap1555)
                    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(x << 10 | y << 5 | (x + y));
            }
        scene.context.bitmapFlags = smooth ? 1 : 0;
        scene.fills.push_back(std::make_unique<RColor>());
        fill = scene.fills.back().get();
        fill->setProjective(nullptr, &store, 0);
        d = fill->projectiveData();
    }
    // U = a·X + c, V = b·Y + e, W = 1 unless given.
    void project(float a, float c, float b, float e, float m20 = 0, float m22 = 1) {
        float m[3][4] = {{a, 0, c, 0}, {0, b, e, 0}, {m20, 0, m22, 0}};
        std::memcpy(d->projection, m, sizeof m);
    }
    std::vector<uint32_t> row(int32_t x0, int32_t x1, int32_t y = 0) {
        if (!fill->isSetUp()) fill->setup(&scene.context);
        scene.context.pixelRow = y;
        std::vector<WidePixel> out(size_t(x1 - x0), WidePixel{9, 9, 9, 9});
        ProjectiveFill::buildRow(fill, x0, x1, out.data());
        std::vector<uint32_t> words;
        for (const WidePixel& p : out) words.push_back(p.toArgb());
        return words;
    }
    // The store outlives the scene, whose fills hold it locked until they go.
    SBitmapCore store;
    RasterScene scene;
    RColor* fill;
    ProjectiveFillData* d;
};

TEST(ProjectiveFill, LimitsSelectTheModeAndRepeatTakesTheFraction) {
    struct Case {
        int32_t limitU, limitV;
        bool repeat;
    };
    for (const Case& c :
         {Case{3, 3, true}, Case{32766, 0, true}, Case{32767, 3, false}, Case{-1, 3, false}}) {
        Projective p;
        p.d->limitU = c.limitU;
        p.d->limitV = c.limitV;
        p.fill->setup(&p.scene.context);
        EXPECT_EQ(p.d->repeat, c.repeat) << c.limitU;
    }
    // Repeat over a 4-wide bitmap (limit 3): U/W = 1.25 samples as 0.25,
    // column (0x4000 × 3 + 0x7FFF) >> 16 = 1.
    Projective p;
    p.d->limitU = p.d->limitV = 3;
    p.project(0, 0x14000, 0, 0);
    const std::vector<uint32_t> far = p.row(0, 2);
    Projective q;
    q.d->limitU = q.d->limitV = 3;
    q.project(0, 0x4000, 0, 0);
    EXPECT_EQ(far, q.row(0, 2));
    EXPECT_EQ(far[0], columnColour(1, 0));
}

TEST(ProjectiveFill, ClampModeHoldsToTheEdgesAndAnAffineProjectionRoundsNearest) {
    Projective p;
    p.d->limitU = 3 * 65536 - 1;
    p.d->limitV = 3 * 65536 - 1;
    // U = 0.75 px per device pixel from −2 px: (U + 0x7FFF) >> 16 per pixel.
    p.project(0.75f * 65536, -2.0f * 65536, 0, 1.25f * 65536);
    const std::vector<uint32_t> row = p.row(0, 12);
    for (int32_t x = 0; x < 12; ++x) {
        const int64_t u = std::clamp<int64_t>(int64_t(0.75 * 65536 * x - 2 * 65536), 0, 3 * 65536 - 1);
        EXPECT_EQ(row[size_t(x)], columnColour(int32_t((u + 0x7FFF) >> 16), 1)) << x;
    }
    EXPECT_EQ(row[0], columnColour(0, 1)) << "negative U: column 0";
    EXPECT_EQ(row[11], columnColour(3, 1)) << "beyond: the last column";
}

TEST(ProjectiveFill, DivisionSaturatesAndLimitsAreHeldToTheBitmap) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, reciprocal;
        int32_t out;
    };
    const Case cases[] = {{1e10f, 1, INT32_MAX}, {-1e10f, 1, INT32_MIN}, {nan, 1, 0}, {1, inf, INT32_MAX},
                          {0, inf, 0},           {-1.9f, 1, -1},         {2.9f, 1, 2}};
    for (const Case& c : cases) EXPECT_EQ(ProjectiveFill::projectCoordinate(c.value, c.reciprocal), c.out);
    // 1/W is an exact single-precision division: 3 × 65536 × k over W = 3
    // gives 65536 × k exactly, where a coarse reciprocal would give one less.
    for (int32_t k = 1; k < 200; ++k)
        EXPECT_EQ(ProjectiveFill::projectCoordinate(float(3 * 65536 * k), 1.0f / 3.0f), 65536 * k) << k;

    // W = 0 across the row and creator limits far past the bitmap: every
    // sample stays inside (clamped to the last column and row).
    Projective p(kBitmapArgb32, 4, 4, true);
    p.d->limitU = 0x7FFFFFFF;
    p.d->limitV = 0x7FFFFFFF;
    p.project(65536, 0, 0, 1e9f, 0, 0);
    const std::vector<uint32_t> row = p.row(0, 4);
    EXPECT_EQ(p.d->boundU, 3 << 16);
    EXPECT_EQ(row[1], columnColour(3, 3));
    Projective r;
    r.d->limitU = 30000;
    r.d->limitV = 30000;
    r.fill->setup(&r.scene.context);
    EXPECT_TRUE(r.d->repeat);
    EXPECT_EQ(r.d->boundU, 3);
}

TEST(ProjectiveFill, SmoothingArgbOnlyAndTransparentForOtherFormats) {
    Projective p(kBitmapArgb32, 4, 4, true);
    p.d->limitU = p.d->limitV = 3 * 65536 - 1;
    // Half a pixel right and down of (1, 1).
    p.project(0, 1.5f * 65536, 0, 1.5f * 65536);
    const uint32_t got = p.row(0, 1)[0];
    const uint32_t c[4] = {columnColour(1, 1), columnColour(2, 1), columnColour(1, 2), columnColour(2, 2)};
    for (int shift = 0; shift < 32; shift += 8) {
        auto lerp = [](int32_t a, int32_t b) {
            return a + int32_t((int64_t(2) * (b - a) * (0x8000 >> 1)) >> 16);
        };
        auto byte = [shift](uint32_t w) { return int32_t((w >> shift) & 0xFF); };
        const int32_t left = lerp(byte(c[0]), byte(c[2])), right = lerp(byte(c[1]), byte(c[3]));
        EXPECT_EQ(int32_t((got >> shift) & 0xFF), lerp(left, right)) << shift;
    }
    // 16-bit: nearest with bit replication whatever the smoothing flag.
    Projective q(kBitmap1555, 4, 4, true);
    q.d->limitU = q.d->limitV = 3 * 65536 - 1;
    q.project(0, 1.25f * 65536, 0, 1.25f * 65536);
    EXPECT_EQ(q.row(0, 1)[0], widen555Replicated(uint16_t(1 << 10 | 1 << 5 | 2)).toArgb());
    // A palette bitmap more than one row high: transparent, not stale.
    Projective r(kBitmap8Bit);
    r.d->limitU = r.d->limitV = 3;
    EXPECT_EQ(r.row(0, 3), (std::vector<uint32_t>(3, 0)));
}

TEST(ProjectiveFill, PaintsThroughTheRasterContext) {
    Projective p;
    p.d->limitU = p.d->limitV = 3 * 65536 - 1;
    p.project(0.5f * 65536, 0, 0.5f * 65536, 0);
    p.fill->setup(&p.scene.context);
    p.scene.context.addShape(p.scene.edges(RasterScene::rect(0, 0, 16, 4), p.fill, 1), p.fill, nullptr,
                             nullptr);
    paintBits(p.scene.context);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t u = (x * 0x8000 + 0x7FFF) >> 16, v = (y * 0x8000 + 0x7FFF) >> 16;
            EXPECT_EQ(p.scene.pixel(x, y), columnColour(u, v)) << x << "," << y;
        }
}

} // namespace
} // namespace player
