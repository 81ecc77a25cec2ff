#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "BandPool.h"
#include "RasterFixture.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFill.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/fills/BitmapSampling.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

// A distinct opaque colour per pixel.
uint32_t colourAt(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 37 + 11) << 16 | uint32_t(y * 53 + 7) << 8 | uint32_t((x ^ y) * 29);
}

// A 32-bit store filled with colourAt, or with the given words.
void fillArgb(SBitmapCore& store, int32_t w, int32_t h, bool levels = false,
              const std::vector<uint32_t>* words = nullptr) {
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, w, h, nullptr, false, !levels));
    for (int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(store.bits() + int64_t(y) * store.rowBytes());
        for (int32_t x = 0; x < w; ++x) row[x] = words ? (*words)[size_t(y * w + x)] : colourAt(x, y);
    }
}

struct Kernel {
    explicit Kernel(SBitmapCore& store) {
        state.source = &store;
        state.fill = &fill;
    }
    std::vector<WidePixel> run(SampleFunction f, SamplePoint p, int32_t count) {
        std::vector<WidePixel> out(size_t(count), WidePixel{1, 2, 3, 4});
        f(&state, p, count, out.data());
        end = p;
        return out;
    }
    RColor fill{true};
    BitmapSampler state;
    SamplePoint end;
};

WidePixel wide(uint32_t argb) {
    return WidePixel::fromArgb(argb);
}

TEST(BitmapKernels, BilinearWeightsAndTheRepeatedNeighbours) {
    SBitmapCore store;
    fillArgb(store, 4, 2);
    Kernel k(store);
    k.state.du = 0;
    // On a pixel: the pixel itself.
    EXPECT_EQ(k.run(sampleArgbBilinear, {2 << 16, 1 << 16}, 1)[0], wide(colourAt(2, 1)));
    // Half offsets weigh 64 each: the truncated mean of the four.
    const WidePixel mean = k.run(sampleArgbBilinear, {(1 << 16) + 0x8000, 0x8000}, 1)[0];
    auto lane = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int shift) {
        return uint16_t((64 * ((a >> shift) & 0xFF) + 64 * ((b >> shift) & 0xFF) +
                         64 * ((c >> shift) & 0xFF) + 64 * ((d >> shift) & 0xFF)) >>
                        8);
    };
    const uint32_t q[4] = {colourAt(1, 0), colourAt(2, 0), colourAt(1, 1), colourAt(2, 1)};
    EXPECT_EQ(mean, (WidePixel{lane(q[0], q[1], q[2], q[3], 0), lane(q[0], q[1], q[2], q[3], 8),
                               lane(q[0], q[1], q[2], q[3], 16), 255}));
    // The last column blends with column 0, the last row with row 0.
    const WidePixel right = k.run(sampleArgbBilinear, {(3 << 16) + 0x8000, 1 << 16}, 1)[0];
    const uint32_t r0 = colourAt(3, 1), r1 = colourAt(0, 1);
    EXPECT_EQ(right.r, uint16_t((128 * ((r0 >> 16) & 0xFF) + 128 * ((r1 >> 16) & 0xFF)) >> 8));
    const WidePixel down = k.run(sampleArgbBilinear, {0, (1 << 16) + 0x8000}, 1)[0];
    const uint32_t d0 = colourAt(0, 1), d1 = colourAt(0, 0);
    EXPECT_EQ(down.g, uint16_t((128 * ((d0 >> 8) & 0xFF) + 128 * ((d1 >> 8) & 0xFF)) >> 8));
    // The packed-word form agrees with the wide one and advances alike.
    k.state.du = 0x6000;
    k.state.dv = 0x1000;
    const std::vector<WidePixel> w = k.run(bilinearArgbToWide, {0x1234, 0x800}, 9);
    const SamplePoint wideEnd = k.end;
    uint32_t words[9];
    SamplePoint p{0x1234, 0x800};
    bilinearArgbToArgb(&k.state, p, 9, words);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(words[i], w[size_t(i)].toArgb()) << i;
    EXPECT_EQ(p.u, wideEnd.u);
    EXPECT_EQ(p.u, 0x1234 + 9 * 0x6000);
    EXPECT_EQ(p.v, 0x800 + 9 * 0x1000);
    // At random positions over translucent pixels the kernels give the
    // weighted sum written out here, the repeated neighbours included.
    std::mt19937 rng(5);
    std::vector<uint32_t> translucent(8);
    for (uint32_t& w : translucent) {
        const uint32_t a = rng() % 256;
        w = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
    }
    SBitmapCore mixed;
    fillArgb(mixed, 4, 2, false, &translucent);
    Kernel m(mixed);
    for (int i = 0; i < 200; ++i) {
        const int32_t u = int32_t(rng() % (4 << 16)), v = int32_t(rng() % (2 << 16));
        const int32_t x = u >> 16, y = v >> 16, x1 = (x + 1) % 4, y1 = (y + 1) % 2;
        const uint32_t fx = uint32_t(u >> 8) & 0xFF, fy = uint32_t(v >> 8) & 0xFF;
        const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w10 = (fx * (256 - fy)) >> 8,
                       w01 = ((256 - fx) * fy) >> 8, w11 = 256 - w00 - w10 - w01;
        const uint32_t c00 = translucent[size_t(y * 4 + x)], c10 = translucent[size_t(y * 4 + x1)],
                       c01 = translucent[size_t(y1 * 4 + x)], c11 = translucent[size_t(y1 * 4 + x1)];
        uint32_t want = 0;
        for (int shift = 0; shift < 32; shift += 8)
            want |= ((w00 * ((c00 >> shift) & 0xFF) + w10 * ((c10 >> shift) & 0xFF) +
                      w01 * ((c01 >> shift) & 0xFF) + w11 * ((c11 >> shift) & 0xFF)) >>
                     8)
                    << shift;
        EXPECT_EQ(m.run(sampleArgbBilinear, {u, v}, 1)[0], wide(want)) << u << "," << v;
        uint32_t word = 0;
        SamplePoint at{u, v};
        bilinearArgbToArgb(&m.state, at, 1, &word);
        EXPECT_EQ(word, want);
    }
}

TEST(BitmapKernels, FiveBitWideningByTableAndByReplication) {
    EXPECT_EQ(widen555(0x7FFF), (WidePixel{255, 255, 255, 255}));
    EXPECT_EQ(widen555(0), (WidePixel{0, 0, 0, 255}));
    EXPECT_EQ(widen555(12).b, 103);
    EXPECT_EQ(widen555Replicated(12).b, 99);
    EXPECT_EQ(narrowTo555(widen555(0x5A5A & 0x7FFF).toArgb()), 0x5A5A & 0x7FFF);

    // A 1:1 run of five widens the first four by replication, the fifth by
    // table; a scaled run uses the table throughout.
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmap1555, 8, 1, nullptr, false, true));
    for (int x = 0; x < 8; ++x) reinterpret_cast<uint16_t*>(store.bits())[x] = 12;
    Kernel k(store);
    const std::vector<WidePixel> exact = k.run(sample555Nearest, {0, 0}, 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(exact[size_t(i)].b, 99) << i;
    EXPECT_EQ(exact[4].b, 103);
    EXPECT_EQ(k.end.u, 5 << 16);
    k.state.du = 0x8000;
    for (const WidePixel& px : k.run(sample555Nearest, {0, 0}, 8)) EXPECT_EQ(px.b, 103);
}

TEST(BitmapKernels, NearestPaletteAndNothingForFormatsWithoutKernels) {
    BitmapPalette palette;
    palette.count = 2;
    palette.colors[0] = 0x80402010;
    palette.colors[1] = 0xFFFFFFFF;
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmap8Bit, 4, 2, &palette, false, true));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) store.bits()[y * store.rowBytes() + x] = uint8_t((x + y) & 1);
    Kernel k(store);
    k.state.du = 0x10000;
    k.state.dv = 0x8000;
    const std::vector<WidePixel> out = k.run(samplePaletteNearest, {0, 0}, 4);
    // Rows 0, 0, 1, 1 at columns 0..3.
    EXPECT_EQ(out[0], wide(0x80402010));
    EXPECT_EQ(out[1], wide(0xFFFFFFFF));
    EXPECT_EQ(out[2], wide(0xFFFFFFFF));
    EXPECT_EQ(out[3], wide(0x80402010));
    // No kernel: transparent, never what the buffer held.
    for (const WidePixel& px : k.run(sampleNothing, {0, 0}, 3)) EXPECT_EQ(px, (WidePixel{0, 0, 0, 0}));
    EXPECT_EQ(samplerFor(kBitmap4Bit, true), &sampleNothing);
}

TEST(BitmapKernels, AreaAverageOfTransparentPixels) {
    SBitmapCore store;
    std::vector<uint32_t> words(16, 0);
    words[5] = 0xFF00FF00; // (1, 1), outside the footprint below
    fillArgb(store, 4, 4, false, &words);
    Kernel k(store);
    // The footprint's extent is the larger of the row and column steps:
    // two pixels each way, from the row steps.
    k.state.du = 0x8000;
    k.state.dv = 0;
    k.state.dx = 0x20000;
    k.state.dy = 0x20000;
    k.fill.blend = 1;
    // Columns 2..4 wrapped to 2, 3, 0; rows 2..4 likewise: all transparent.
    EXPECT_EQ(k.run(sampleAreaAverage, {2 << 16, 2 << 16}, 1)[0], (WidePixel{0, 0, 0, 0}));
    k.fill.blend = 0;
    // Opaque fill: the clamped nearest pixel, here the transparent (2, 2).
    EXPECT_EQ(k.run(sampleAreaAverage, {2 << 16, 2 << 16}, 1)[0], (WidePixel{0, 0, 0, 0}));
    // An opaque pixel in the footprint is averaged in with its weight.
    reinterpret_cast<uint32_t*>(store.bits() + 2 * store.rowBytes())[3] = 0xFFFFFFFF;
    const WidePixel mixed = k.run(sampleAreaAverage, {2 << 16, 2 << 16}, 1)[0];
    // Only the one pixel counts, weight 255 (first column 255 × first row
    // 255 >> 8): the reciprocal (0x1000000 / 255 × 255 × 255) >> 24 is 254.
    EXPECT_EQ(mixed, (WidePixel{254, 254, 254, 254})) << "transparent pixels of an opaque fill are left out";
    // Without minification it writes nothing; nor at the step of a bitmap
    // placed one to one through an inverse that rounding left a little
    // above one texel (it averaged neighbours into every pixel of it).
    for (int32_t step : {0x10000, 0x10006, 0x10010}) {
        k.state.dx = k.state.dy = step;
        EXPECT_EQ(k.run(sampleAreaAverage, {0, 0}, 1)[0], (WidePixel{1, 2, 3, 4})) << step;
    }
    k.state.dx = k.state.dy = 0x10011;
    EXPECT_NE(k.run(sampleAreaAverage, {0, 0}, 1)[0], (WidePixel{1, 2, 3, 4}));
}

TEST(BitmapKernels, MapDevicePointSaturates) {
    struct Case {
        MATRIX m;
        SamplePoint in;
        SamplePoint out;
    };
    const Case cases[] = {
        {MATRIX::fixed(0x10000, 0, 0, 0x10000, 5 << 16, -3 << 16), {2 << 16, 1 << 16}, {7 << 16, -2 << 16}},
        {MATRIX::fixed(0x20000, 0x8000, 0x10000, 0x10000, 0, 0), {1 << 16, 1 << 16}, {3 << 16, 0x18000}},
        {MATRIX::fixed(0x7FFFFFFF, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN),
         {0x7FFFFFFF, 0x7FFFFFFF},
         {INT32_MAX, INT32_MAX}},
        {MATRIX::fixed(0x7FFFFFFF, INT32_MIN, 0, 0, 0x7FFFFFFF, 0), {0x7FFFFFFF, 0}, {INT32_MAX, INT32_MIN}},
        {MATRIX::fixed(INT32_MIN, 0, 0, 1, 0, 0), {0x7FFFFFFF, 0}, {INT32_MIN, 0}},
    };
    for (const Case& c : cases) {
        SamplePoint out;
        mapDevicePoint(c.m, c.in, out);
        EXPECT_EQ(out.u, c.out.u);
        EXPECT_EQ(out.v, c.out.v);
    }
}

// A bitmap fill prepared for a scene, its row built at y.
struct FillCase {
    explicit FillCase(RasterScene& s) : scene(s) {}
    RColor* make(SBitmapCore* bitmap, uint8_t style, const MATRIX& inverse) {
        scene.fills.push_back(std::make_unique<RColor>());
        RColor* f = scene.fills.back().get();
        f->setBitmap(nullptr, bitmap, style, MATRIX(), inverse);
        f->setup(&scene.context);
        return f;
    }
    std::vector<uint32_t> row(RColor* f, int32_t x0, int32_t x1, int32_t y = 0) {
        scene.context.pixelRow = y;
        std::vector<WidePixel> out(size_t(x1 - x0), WidePixel{9, 9, 9, 9});
        f->buildRow(f, x0, x1, out.data());
        std::vector<uint32_t> words;
        for (const WidePixel& p : out) words.push_back(p.toArgb());
        return words;
    }
    RasterScene& scene;
};

TEST(BitmapFill, SmoothingRulesByMatrixVersionAndStyle) {
    SBitmapCore store;
    fillArgb(store, 8, 8);
    struct Case {
        const char* name;
        int32_t version;
        MATRIX inverse;
        uint8_t style;
        bool smoothed;
    };
    const Case cases[] = {
        {"1:1 integer translation", 8, MATRIX::fixed(0x10000, 0, 0, 0x10000, 3 << 16, 1 << 16), 0, false},
        {"1:1 half pixel, version 8", 8, MATRIX::fixed(0x10000, 0, 0, 0x10000, 0x8000, 0), 0, true},
        {"1:1 half pixel, version 7", 7, MATRIX::fixed(0x10000, 0, 0, 0x10000, 0x8000, 0), 0, false},
        {"vertical scale only", 8, MATRIX::fixed(0x10000, 0, 0, 0x18000, 2 << 16, 0), 0, false},
        {"a within 0xFFF1..0x10010", 8, MATRIX::fixed(0x1000F, 0, 0, 0x10000), 0, false},
        {"a just outside", 8, MATRIX::fixed(0x10011, 0, 0, 0x10000), 0, true},
        {"rotated", 8, MATRIX::fixed(0xF000, 0x1000, -0x1000, 0xF000), 0, true},
        {"hard edges", 8, MATRIX::fixed(0x8000, 0, 0, 0x8000), BitmapFillData::kHardEdges, false},
    };
    for (const Case& c : cases) {
        RasterScene scene(16, 16, 1, c.version);
        scene.context.bitmapFlags = 1;
        RColor* f = FillCase(scene).make(&store, c.style, c.inverse);
        ASSERT_EQ(f->kind, RColor::kBitmap) << c.name;
        EXPECT_EQ(bool(f->bitmapData()->state & BitmapFillData::kSmoothed), c.smoothed) << c.name;
        f->releasePaint();
    }
    // Without the context's smoothing flag nothing smooths.
    RasterScene scene(16, 16, 1, 8);
    RColor* f = FillCase(scene).make(&store, 0, MATRIX::fixed(0x8000, 0x1000, 0, 0x8000));
    EXPECT_FALSE(f->bitmapData()->state & BitmapFillData::kSmoothed);
    EXPECT_EQ(store.lockCount(), 1) << "the prepared fill holds its lock";
    f->releasePaint();
    EXPECT_EQ(store.lockCount(), 0);
}

TEST(BitmapFill, MipSelectionHalvesWhileTwoPixelsPerDevicePixel) {
    TestRenderHost levelsHost;
    SBitmapCore even(&levelsHost), odd(&levelsHost);
    fillArgb(even, 8, 8, true);
    fillArgb(odd, 7, 7, true);
    RasterScene scene(8, 8, 1, 7);
    FillCase fc(scene);
    RColor* f = fc.make(&even, 0, MATRIX::fixed(0x40000, 0, 0, 0x40000));
    EXPECT_EQ(f->bitmapData()->mipLevel, 2);
    ASSERT_NE(f->bitmapData()->samplerState.source, nullptr);
    EXPECT_EQ(f->bitmapData()->samplerState.source->width(), 2);
    EXPECT_EQ(f->bitmapData()->samplerState.du, 0x10000);
    // The 2 × 2 level holds the means of 4 × 4 blocks; device pixel 1
    // samples its second column.
    const std::vector<uint32_t> row = fc.row(f, 0, 2);
    const SBitmapCore* level = f->bitmapData()->samplerState.source;
    EXPECT_EQ(row[1], reinterpret_cast<const uint32_t*>(level->data())[1]);
    RColor* g = fc.make(&odd, 0, MATRIX::fixed(0x40000, 0, 0, 0x40000));
    EXPECT_EQ(g->bitmapData()->mipLevel, 0);
    EXPECT_EQ(fc.row(g, 0, 2), (std::vector<uint32_t>{colourAt(0, 0), colourAt(4, 0)}));
    // Preparing again starts from the attached inverse.
    f->releasePaint();
    f->setup(&scene.context);
    EXPECT_EQ(f->bitmapData()->mipLevel, 2);
    EXPECT_EQ(f->bitmapData()->samplerState.du, 0x10000);
}

TEST(BitmapFill, RepeatChunksAtTheRightEdgeAndThePeriodIsOneLess) {
    SBitmapCore store;
    fillArgb(store, 4, 2);
    RasterScene scene(16, 4, 1, 7);
    FillCase fc(scene);
    RColor* f = fc.make(&store, 0, MATRIX());
    std::vector<uint32_t> expected;
    for (int rep = 0; rep < 3; ++rep)
        for (int x = 0; x < 4; ++x) expected.push_back(colourAt(x, 1));
    EXPECT_EQ(fc.row(f, 0, 12, 1), expected);
    EXPECT_EQ(BitmapFill::repeatPeriod(4), 0x3FFFF);
    EXPECT_EQ(BitmapFill::repeatPeriod(40000), 0x7FFDFFFF);
    // Start u = 0x3FFFF wraps to 0.
    RColor* g = fc.make(&store, 0, MATRIX::fixed(0x10000, 0, 0, 0x10000, 0x3FFFF, 0));
    EXPECT_EQ(fc.row(g, 0, 2), (std::vector<uint32_t>{colourAt(0, 0), colourAt(1, 0)}));
    // Negative steps and far translations wrap the same way.
    RColor* h = fc.make(&store, 0, MATRIX::fixed(-0x10000, 0, 0, 0x10000, -(400 << 16) - 0x8000, 0));
    const std::vector<uint32_t> back = fc.row(h, 0, 6);
    for (uint32_t word : back) EXPECT_EQ(word >> 24, 0xFFu) << "every pixel written";
    // u starts at −0.5 pixels less the period's drift: columns 3, 2, 1, 0.
    EXPECT_EQ(back[0], colourAt(3, 0));
    EXPECT_EQ(back[1], colourAt(2, 0));
    EXPECT_EQ(back[4], colourAt(3, 0));
    // A pixel query agrees with the row.
    scene.context.pixelRow = 1;
    f->pixelAt(f, 6);
    EXPECT_EQ(f->color.toArgb(), colourAt(2, 1));
}

// A repeat along the row painted into a 32-bit row is written period by
// period at once; it must give the chunked walk's pixels: the period one
// less than the width drifts the texel a wrap, far and negative starts wrap
// first, steps a little off one texel (a scaled view's) and minifying ones
// pick the walk's texels, and the opaque fill's alpha is forced.
TEST(BitmapFill, PaintedRowRepeatsMatchTheChunkedWalk) {
    SBitmapCore store;
    std::vector<uint32_t> words;
    for (int32_t i = 0; i < 15; ++i)
        words.push_back((i % 2 ? 0x80000000u : 0xFF000000u) | colourAt(i % 5, i / 5));
    fillArgb(store, 5, 3, false, &words);
    struct Case {
        const char* name;
        int32_t du, tx, ty;
        int32_t version;
    };
    const Case cases[] = {
        {"aligned", 0x10000, 0, 0, 7},
        {"fraction drifting across a texel", 0x10000, 0xFFF8, 0, 7},
        {"far negative start", 0x10000, -(400 << 16) - 0x8000, -(7 << 16), 7},
        {"far positive start, centred", 0x10000, (9000 << 16) + 0x1234, 2 << 16, 13},
        {"a little over one texel", 0x10006, 0x7FF0, 0, 13},
        {"magnified", 0x9000, 3 << 16, 1 << 16, 7},
        {"minified", 0x1C000, -(5 << 16), 0, 13},
    };
    for (const Case& k : cases) {
        RasterScene scene(200, 4, 1, k.version);
        scene.context.bitmapFlags = 0;
        FillCase fc(scene);
        RColor* f = fc.make(&store, 0, MATRIX::fixed(k.du, 0, 0, 0x10000, k.tx, k.ty));
        ASSERT_EQ(f->bitmapData()->samplerState.du, k.du) << k.name;
        ASSERT_EQ(f->bitmapData()->rowWriter, writeRow32FromArgb) << k.name;
        scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 200, 4), f, 1), f, nullptr, nullptr);
        paintBits(scene.context);
        for (int32_t y = 0; y < 4; ++y) {
            const std::vector<uint32_t> walked = fc.row(f, 0, 200, y);
            for (int32_t x = 0; x < 200; ++x) {
                ASSERT_EQ(scene.pixel(x, y), walked[x] | 0xFF000000u) << k.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(BitmapFill, ClampPaintsTheEdgeColumnsOutside) {
    SBitmapCore store;
    fillArgb(store, 4, 2);
    RasterScene scene(16, 4, 1, 7);
    FillCase fc(scene);
    // Device x maps to u = x − 3.
    RColor* f = fc.make(&store, BitmapFillData::kClamp, MATRIX::fixed(0x10000, 0, 0, 0x10000, -3 << 16, 0));
    EXPECT_EQ(fc.row(f, 0, 10),
              (std::vector<uint32_t>{colourAt(0, 0), colourAt(0, 0), colourAt(0, 0), colourAt(0, 0),
                                     colourAt(1, 0), colourAt(2, 0), colourAt(3, 0), colourAt(3, 0),
                                     colourAt(3, 0), colourAt(3, 0)}));
    // Below the bitmap the last row.
    EXPECT_EQ(fc.row(f, 4, 5, 3)[0], colourAt(1, 1));
}

TEST(BitmapFill, TranslucentUnscaledRowSkipsAndCopies) {
    SBitmapCore store;
    std::vector<uint32_t> words = {0x00000000, 0xFF102030, 0x80400000, 0xFFFFFFFF};
    fillArgb(store, 4, 1, false, &words);
    store.setHasAlpha(true);
    RasterScene scene(8, 2, 1, 7);
    FillCase fc(scene);
    RColor* f = fc.make(&store, 0, MATRIX());
    ASSERT_EQ(f->blend, 1);
    EXPECT_EQ(f->buildRow, &BitmapFill::buildRowArgbUnscaled);
    std::vector<WidePixel> out(4, WidePixel{100, 100, 100, 200});
    scene.context.pixelRow = 0;
    f->buildRow(f, 0, 4, out.data());
    EXPECT_EQ(out[0], (WidePixel{100, 100, 100, 200}));
    EXPECT_EQ(out[1], wide(0xFF102030));
    EXPECT_EQ(out[2], (WidePixel{50, 50, 0x40 + 50, 0x80 + 100}));
    EXPECT_EQ(out[3], wide(0xFFFFFFFF));
    // Past the bitmap's right edge it falls back to the general blend.
    std::vector<WidePixel> wide6(6, WidePixel{0, 0, 0, 0});
    f->buildRow(f, 0, 6, wide6.data());
    EXPECT_EQ(wide6[4], wide(0x00000000)) << "u 4 wraps to column 0";
    EXPECT_EQ(wide6[5], wide(0xFF102030));
}

TEST(BitmapFill, UnusableBitmapPaintsTransparent) {
    SBitmapCore empty;
    RasterScene scene(8, 2, 1, 7);
    RColor* f = FillCase(scene).make(&empty, 0, MATRIX());
    EXPECT_EQ(f->kind, RColor::kSolid);
    EXPECT_EQ(f->color, (WidePixel{0, 0, 0, 0}));
}

TEST(BitmapFill, BitmapRectsStretchTheirBitmapsUnsmoothed) {
    SBitmapCore store;
    fillArgb(store, 4, 2);
    RasterScene scene(20, 10, 1, 7);
    scene.context.bitmapFlags = 1;
    const SRECT rects[] = {{2, 10, 1, 5}, {12, 12, 0, 4}};
    SBitmapCore* bitmaps[] = {&store, &store};
    scene.context.addBitmapRects(rects, bitmaps, 2);
    paintBits(scene.context);
    // Twice the bitmap's size: each bitmap pixel covers 2 × 2 device pixels.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool in = x >= 2 && x < 10 && y >= 1 && y < 5;
            EXPECT_EQ(scene.pixel(x, y), in ? colourAt((x - 2) / 2, (y - 1) / 2) : 0u) << x << "," << y;
        }
    EXPECT_EQ(store.lockCount(), 1) << "the rectangle's fill holds the bitmap";
    scene.context.addBitmapRects(nullptr, nullptr, 0);
    EXPECT_EQ(store.lockCount(), 0);
}

// Rectangles added twice in one frame are both painted: the first call's
// fills stay alive for its shapes until the frame has been painted.
TEST(BitmapFill, BitmapRectsAddedTwiceInAFrameBothPaint) {
    SBitmapCore store;
    fillArgb(store, 1, 1);
    RasterScene scene(12, 4, 1, 13);
    const SRECT first[] = {{0, 4, 0, 4}}, second[] = {{8, 12, 0, 4}};
    SBitmapCore* bitmaps[] = {&store};
    scene.context.addBitmapRects(first, bitmaps, 1);
    scene.context.addBitmapRects(second, bitmaps, 1);
    EXPECT_EQ(store.lockCount(), 2);
    paintBits(scene.context);
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(scene.pixel(x, 2), x < 4 || x >= 8 ? colourAt(0, 0) : 0u) << x;
    // A reset leaves them stale: the next frame's first call lets them go.
    scene.context.reset();
    scene.context.addBitmapRects(second, bitmaps, 1);
    EXPECT_EQ(store.lockCount(), 1);
    scene.context.addBitmapRects(nullptr, nullptr, 0);
    EXPECT_EQ(store.lockCount(), 0);
}

TEST(BitmapFill, BandedPaintsMatchOneThread) {
    SBitmapCore store;
    fillArgb(store, 8, 6);
    auto paint = [&](int32_t bands, bool smooth) {
        RasterScene scene(96, 96, 4, 13);
        BandPool pool(scene);
        scene.context.forcedBands = bands;
        scene.context.bitmapFlags = smooth ? 1 : 0;
        RColor* f =
            FillCase(scene).make(&store, 0, MATRIX::fixed(0x6000, 0x2000, -0x2000, 0x6000, 0x3000, 0));
        scene.context.addShape(
            scene.edges(RasterScene::polygon({{8, 20}, {300, 4}, {380, 370}, {30, 300}}), f, 1), f, nullptr,
            nullptr);
        paintBits(scene.context);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 96; ++y)
            for (int32_t x = 0; x < 96; ++x) out.push_back(scene.pixel(x, y));
        return out;
    };
    for (bool smooth : {false, true}) {
        const std::vector<uint32_t> one = paint(0, smooth);
        for (int32_t bands : {2, 5, 15}) EXPECT_EQ(paint(bands, smooth), one) << bands << " bands";
    }
}

TEST(BitmapFill, FrameSourcesSampleNearestAndNeverSmooth) {
    SyntheticFrameSource frames(8, 4);
    SBitmapCore store;
    store.setFormat(kBitmapExternal);
    store.setSize(8, 4);
    store.setSource(&frames);
    RasterScene scene(24, 4, 1, 13);
    scene.context.bitmapFlags = 1;
    FillCase fc(scene);
    // Magnified 2×, then rotated: the row walk and the pixel-by-pixel one.
    RColor* f = fc.make(&store, 0, MATRIX::fixed(0x8000, 0, 0, 0x8000, 0x4000, 0));
    EXPECT_EQ(f->bitmapData()->state, 0);
    const std::vector<uint32_t> row = fc.row(f, 0, 20, 2);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(row[size_t(x)], patternPixel((x / 2) % 8, 1)) << x;
    RColor* g = fc.make(&store, 0, MATRIX::fixed(0x10000, 0x10000, 0, 0x10000));
    const std::vector<uint32_t> diagonal = fc.row(g, 0, 3, 0);
    EXPECT_EQ(diagonal, (std::vector<uint32_t>{patternPixel(0, 0), patternPixel(1, 1), patternPixel(2, 2)}));
    f->releasePaint();
    g->releasePaint();
    store.setSource(nullptr);
}

// A synthetic frame source that counts its row conversions.
class CountingFrameSource : public SyntheticFrameSource {
public:
    using SyntheticFrameSource::SyntheticFrameSource;
    bool convertRow32(int32_t u, int32_t v, int32_t count, uint32_t* out) override {
        ++rows32;
        return SyntheticFrameSource::convertRow32(u, v, count, out);
    }
    bool convertRow16(int32_t u, int32_t v, int32_t count, uint16_t* out, int32_t layout) override {
        ++rows16;
        return VideoFrameSource::convertRow16(u, v, count, out, layout);
    }
    int32_t rows32 = 0, rows16 = 0;
};

struct FrameWriterCase {
    explicit FrameWriterCase(int32_t width = 64) : frames(width, 4) {
        store.setFormat(kBitmapExternal);
        store.setSize(width, 4);
        store.setSource(&frames);
        sampler.source = &store;
        sampler.dv = 0;
    }
    ~FrameWriterCase() { store.setSource(nullptr); }
    std::vector<uint32_t> write32(int32_t u, int32_t v, int32_t du, int32_t count) {
        sampler.du = du;
        SamplePoint p{u, v};
        std::vector<uint32_t> out(size_t(count), 0xDEADBEEF);
        writeRow32FromFrame(&sampler, p, count, out.data());
        EXPECT_EQ(p.u, int32_t(int64_t(u) + int64_t(count) * du));
        return out;
    }
    CountingFrameSource frames;
    SBitmapCore store;
    BitmapSampler sampler;
};

uint32_t averageOf(std::initializer_list<uint32_t> pair) {
    const uint32_t p = *pair.begin(), q = *(pair.begin() + 1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((p >> shift) & 0xFF) + ((q >> shift) & 0xFF)) >> 1) << shift;
    return out;
}

TEST(FrameWriters, ThirtyTwoBitRunsConvertDirectlyPickNearestOrFilterWhenMinifying) {
    FrameWriterCase c;
    // 1:1: the source's conversion straight into the row.
    const std::vector<uint32_t> direct = c.write32(3 << 16, 1 << 16, 0x10000, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(direct[size_t(i)], patternPixel(3 + i, 1)) << i;
    // Magnified: the nearest pixel of the converted span.
    const std::vector<uint32_t> magnified = c.write32(2 << 16, 2 << 16, 0x8000, 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(magnified[size_t(i)], patternPixel(2 + i / 2, 2)) << i;
    // A quarter size: 32 columns for 8 pixels halve twice, the second
    // halving straight into the row.
    const std::vector<uint32_t> quarter = c.write32(0, 1 << 16, 0x40000, 8);
    for (int32_t i = 0; i < 8; ++i) {
        const uint32_t a = averageOf({patternPixel(4 * i, 1), patternPixel(4 * i + 1, 1)}),
                       b = averageOf({patternPixel(4 * i + 2, 1), patternPixel(4 * i + 3, 1)});
        EXPECT_EQ(quarter[size_t(i)], averageOf({a, b})) << i;
    }
    // Three times smaller: one halving (24 columns to 12), then each pixel
    // between its two neighbours by the fraction of u (at 1.5 steps).
    const std::vector<uint32_t> third = c.write32(0, 0, 0x30000, 8);
    for (int32_t i = 0; i < 8; ++i) {
        auto halved = [](int32_t j) {
            return averageOf({patternPixel(2 * j, 0), patternPixel(2 * j + 1, 0)});
        };
        const int32_t at = i * 0x18000;
        const uint32_t s0 = halved(at >> 16), s1 = halved(std::min((at + 0x18000) >> 16, 11));
        const uint32_t f = uint32_t(at & 0xFFFF);
        uint32_t want = 0;
        for (int shift = 0; shift < 32; shift += 8)
            want |= ((((s0 >> shift) & 0xFF) * (0x10000 - f) + ((s1 >> shift) & 0xFF) * f) >> 16) << shift;
        EXPECT_EQ(third[size_t(i)], want) << i;
    }
}

TEST(FrameWriters, TheBandsScratchRowIsReusedAndForgottenOnceHalved) {
    FrameWriterCase c;
    // The same magnified segment twice: one conversion.
    const std::vector<uint32_t> first = c.write32(4 << 16, 1 << 16, 0x8000, 8);
    EXPECT_EQ(c.write32(4 << 16, 1 << 16, 0x8000, 8), first);
    EXPECT_EQ(c.frames.rows32, 1);
    // Another row, or a band of its own, converts again.
    c.write32(4 << 16, 2 << 16, 0x8000, 8);
    EXPECT_EQ(c.frames.rows32, 2);
    RasterContext band(nullptr, nullptr);
    band.bandIndex = 3;
    c.sampler.raster = &band;
    c.write32(4 << 16, 2 << 16, 0x8000, 8);
    EXPECT_EQ(c.frames.rows32, 3);
    c.sampler.raster = nullptr;
    // A minified row halves the scratch row in place: the next identical
    // call converts again and gives the same pixels.
    const std::vector<uint32_t> minified = c.write32(0, 3 << 16, 0x30000, 8);
    EXPECT_EQ(c.write32(0, 3 << 16, 0x30000, 8), minified);
    EXPECT_EQ(c.frames.rows32, 5);
}

TEST(FrameWriters, SixteenBitRowsAndSinglePixelsUseTheSourcesConversions) {
    FrameWriterCase c;
    c.sampler.du = 0x8000;
    SamplePoint p{1 << 16, 2 << 16};
    uint16_t out[6];
    writeRow16FromFrame(&c.sampler, p, 6, out);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], narrowTo555(patternPixel(1 + i / 2, 2))) << i;
    EXPECT_EQ(c.frames.rows16, 1);
    EXPECT_EQ(c.frames.rows32, 1) << "the default 16-bit conversion narrows the 32-bit one";
    // Sampled one pixel at a time along a row: one conversion into the
    // scratch row serves the pixels that follow it.
    c.sampler.du = 0x8000;
    SamplePoint q{5 << 16, 1 << 16};
    for (int32_t i = 0; i < 3; ++i) {
        WidePixel px;
        SamplePoint at{q.u, q.v};
        sampleFrameNearest(&c.sampler, at, 1, &px);
        EXPECT_EQ(px, WidePixel::fromArgb(patternPixel(5, 1))) << i;
    }
    EXPECT_EQ(c.frames.rows32, 2);
    // Rotated: pixel by pixel.
    c.sampler.dv = 0x10000;
    c.sampler.du = 0x10000;
    SamplePoint r{0, 0};
    writeRow16FromFrame(&c.sampler, r, 3, out);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(out[i], narrowTo555(patternPixel(i, i))) << i;
    // A long row 1:1 narrows in fixed chunks of 256 words.
    FrameWriterCase wide(600);
    wide.sampler.du = 0x10000;
    SamplePoint w{0, 1 << 16};
    std::vector<uint16_t> long16(600, 0);
    writeRow16FromFrame(&wide.sampler, w, 600, long16.data());
    for (int32_t i = 0; i < 600; ++i) ASSERT_EQ(long16[size_t(i)], narrowTo555(patternPixel(i, 1))) << i;
    EXPECT_EQ(wide.frames.rows16, 1);
    EXPECT_EQ(wide.frames.rows32, 3);
}

TEST(BitmapFill, SixteenBitDestinationsTakeTheDirectWriters) {
    // A 16-bit bitmap copied unchanged, a 32-bit one narrowed by truncation.
    SBitmapCore s555, argb;
    ASSERT_TRUE(s555.allocateBits(kBitmap1555, 4, 1, nullptr, false, true));
    const uint16_t words[4] = {0x7FFF, 0x0001, 0x1234, 0x4210};
    std::memcpy(s555.bits(), words, sizeof words);
    fillArgb(argb, 4, 1);
    for (SBitmapCore* store : {&s555, &argb}) {
        RasterScene scene(8, 1, 1, 7, 0);
        RColor* f = FillCase(scene).make(store, 0, MATRIX());
        ASSERT_NE(f->bitmapData()->rowWriter, nullptr);
        scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 8, 1), f, 1), f, nullptr, nullptr);
        paintBits(scene.context);
        const auto* row = reinterpret_cast<const uint16_t*>(scene.surface.storageRow(0));
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t expected = store == &s555 ? words[x % 4] : narrowTo555(colourAt(x % 4, 0));
            EXPECT_EQ(row[x] & 0x7FFF, expected) << x;
        }
    }
}

// A bitmap-filled rectangle painted through the raster context, nearest and
// smoothed, repeated and clamped, rotated and minified, against cairo's
// pattern fill of the same bitmap. Content version 13 samples at pixel
// centres, as cairo does.
struct CairoCase {
    const char* name;
    double a, b, c, d, tx, ty; // device to bitmap
    bool smooth, clamp;
};

void compareWithCairo(const CairoCase& k) {
    constexpr int32_t kSize = 48, kW = 8, kH = 6;
    SBitmapCore store;
    fillArgb(store, kW, kH);
    RasterScene scene(kSize, kSize, 1, 13);
    scene.context.bitmapFlags = k.smooth ? 1 : 0;
    const MATRIX inverse = MATRIX::fixed(int32_t(k.a * 65536), int32_t(k.b * 65536), int32_t(k.c * 65536),
                                         int32_t(k.d * 65536), int32_t(k.tx * 65536), int32_t(k.ty * 65536));
    RColor* f = FillCase(scene).make(&store, k.clamp ? BitmapFillData::kClamp : 0, inverse);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, kSize, kSize), f, 1), f, nullptr, nullptr);
    paintBits(scene.context);

    cairo_surface_t* image =
        cairo_image_surface_create_for_data(store.bits(), CAIRO_FORMAT_ARGB32, kW, kH, store.rowBytes());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
    // Cairo's pattern matrix maps user (device) space to pattern space; it
    // samples at pixel centres and interpolates between pixel centres. Ours
    // samples pixel x at inverse(x) plus the fill's origin offsets and
    // interpolates from pixel corners: the translation takes up the
    // difference.
    const BitmapSampler& st = f->bitmapData()->samplerState;
    const double a = inverse._fixed.a / 65536.0, b = inverse._fixed.b / 65536.0;
    const double c = inverse._fixed.c / 65536.0, d = inverse._fixed.d / 65536.0;
    const double half = k.smooth ? 0.5 : 0;
    cairo_matrix_t m;
    cairo_matrix_init(&m, a, b, c, d, inverse.tx / 65536.0 + st.originU / 65536.0 - (a + c) / 2 + half,
                      inverse.ty / 65536.0 + st.originV / 65536.0 - (b + d) / 2 + half);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, k.clamp ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, k.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    int worst = 0, mismatches = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint32_t ours = scene.pixel(x, y), theirs = data[y * stride + x];
            int diff = 0;
            for (int shift = 0; shift < 32; shift += 8)
                diff = std::max(diff, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
            worst = std::max(worst, diff);
            if (diff) ++mismatches;
        }
    }
    if (k.smooth) {
        // Our 8-bit weights against cairo's own interpolation: within 2.
        EXPECT_LE(worst, 2) << k.name;
    } else {
        // Nearest is exact: the cases keep every sample off a pixel boundary,
        // where the two could round a tie differently.
        EXPECT_EQ(mismatches, 0) << k.name << " worst " << worst;
    }
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_surface_destroy(image);
}

TEST(BitmapFill, AgreesWithCairosPatternFills) {
    const CairoCase cases[] = {
        {"nearest repeat, magnified 3x", 1 / 3.0, 0, 0, 1 / 3.0, 0.2, 0.3, false, false},
        {"nearest clamp, shifted", 0.25, 0, 0, 0.25, -2, -1.5, false, true},
        {"nearest repeat, rotated", 0.3, 0.1, -0.1, 0.3, 1, 1, false, false},
        {"nearest repeat, minified", 1.5, 0, 0, 1.5, 0, 0, false, false},
        {"smooth clamp, magnified", 0.25, 0, 0, 0.25, -2, -1.5, true, true},
        {"smooth repeat, rotated", 0.3, 0.1, -0.1, 0.3, 0, 0, true, false},
    };
    for (const CairoCase& c : cases) compareWithCairo(c);
}

} // namespace
} // namespace player
