#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "BandPool.h"
#include "GlyphFixture.h"
#include "player/foundation/CriticalSection.h"
#include "player/render/soft/glyph/GlyphGamma.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {
namespace {

int32_t gWideBuilds = 0;

GlyphBitmap* fullMask(TestGlyphSource& source, uint32_t glyph, int32_t w, int32_t h, uint8_t k) {
    return source.addMask(glyph, w, h, [k](int32_t, int32_t) { return k; });
}

TEST(GlyphMask, PlainCompositionTable) {
    struct Case {
        uint8_t coverage;
        uint32_t color;
        WidePixel start;
        WidePixel expected;
    };
    const Case cases[] = {
        {255, 0xFF000000, kWhite, {1, 1, 1, 255}},         // 255 + ((255 × (0 − 254)) >> 8)
        {0, 0xFF000000, kWhite, kWhite},                   // no coverage, no change
        {255, 0xFF0000FF, {0, 0, 0, 0}, {254, 0, 0, 254}}, // over transparency
        {128, 0x80800000, {0, 0, 0, 0}, {0, 0, 64, 64}},   // half of a half-alpha red
    };
    for (const Case& c : cases) {
        GlyphScene g(RColor::kGlyphMask);
        g.add(glyphAt(1, *fullMask(g.source, 1, 3, 1, c.coverage), 4, 0, c.color));
        const auto row = g.paint(0, 0, 10, c.start);
        EXPECT_EQ(row[5], c.expected) << int(c.coverage) << " " << std::hex << c.color;
        EXPECT_EQ(row[3], c.start);
        EXPECT_EQ(row[7], c.start);
    }
}

// Coverage 10 × (column + 1) on image row r + 1 from the bottom: a span
// starting inside the glyph takes the image from column x0 − left, and the
// glyph's last row uses memory row 0.
TEST(GlyphMask, CutAtTheSpanStartAndTheLastRowFromMemoryRowZero) {
    GlyphScene g(RColor::kGlyphMask);
    const GlyphBitmap* image =
        g.source.addMask(1, 8, 4, [](int32_t x, int32_t r) { return uint8_t(10 * (x + 1) + 100 * (3 - r)); });
    g.add(glyphAt(1, *image, 10, 20, 0xFF000000));
    const WidePixel zero{0, 0, 0, 0};
    // Black at coverage k over transparency: alpha k × 255 >> 8.
    const auto row = g.paint(23, 13, 30, zero);
    EXPECT_EQ(image->maskRow(0)[3], 40);
    EXPECT_EQ(row[0].a, (40 * 255) >> 8);
    EXPECT_EQ(row[4].a, (80 * 255) >> 8);
    EXPECT_EQ(row[5], zero);
    const auto top = g.paint(20, 13, 30, zero);
    EXPECT_EQ(image->maskRow(3)[3], 84); // (40 + 300) & 0xFF
    EXPECT_EQ(top[0].a, (84 * 255) >> 8);
    for (int32_t y : {19, 24}) {
        for (const WidePixel& p : g.paint(y, 0, 30, zero)) EXPECT_EQ(p, zero) << y;
    }
}

TEST(GlyphMask, GammaGlyphsComposeInLinearLightOnOpaquePixelsAndLiftTranslucentOnes) {
    const int32_t encode127 = int32_t(std::floor(255.0 * std::pow(127 / 255.0, 1.0 / 1.8) + 0.5));
    const GlyphGammaTables& t = glyphGammaTables();
    EXPECT_EQ(t.encode[127], encode127);
    GlyphScene g(RColor::kGlyphMask);
    GlyphEntry e = glyphAt(1, *fullMask(g.source, 1, 2, 1, 128), 0, 0, 0xFF000000);
    e.gamma = 1;
    e.contrast = 7;
    g.add(e);
    WidePixel row[3] = {kWhite, {128, 128, 128, 128}, kWhite};
    g.paintOnto(0, 0, 2, row);
    EXPECT_EQ(row[0], (WidePixel{uint16_t(encode127), uint16_t(encode127), uint16_t(encode127), 255}));
    // A translucent pixel: coverage through curve 7 (162 at 128), then plain.
    const int32_t k = contrastCurve(t, 7)[128];
    EXPECT_EQ(k, 162);
    const int32_t lane = 128 + ((k * (0 - ((255 * 128) >> 8))) >> 8);
    const int32_t alpha = 128 + ((k * (255 - ((255 * 128) >> 8))) >> 8);
    EXPECT_EQ(row[1], (WidePixel{uint16_t(lane), uint16_t(lane), uint16_t(lane), uint16_t(alpha)}));
    EXPECT_EQ(row[2], kWhite);
}

TEST(GlyphMask, ContrastCurvesAreMonotonicThroughTheirAnchors) {
    const GlyphGammaTables& t = glyphGammaTables();
    const int32_t mid[7] = {82, 90, 120, 136, 145, 154, 162};
    const uint8_t first[8] = {0, 1, 1, 2, 2, 3, 3, 4};
    const uint8_t last[8] = {0, 7, 11, 14, 17, 19, 22, 24};
    for (int32_t n = 1; n <= 7; ++n) {
        const uint8_t* c = contrastCurve(t, n);
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[255], 255);
        EXPECT_EQ(c[128], mid[n - 1]);
        for (int32_t i = 1; i < 256; ++i) ASSERT_LE(c[i - 1], c[i]) << n << " at " << i;
        if (n > 1) {
            for (int32_t i = 0; i < 256; ++i) EXPECT_GE(c[i], contrastCurve(t, n - 1)[i]) << n << " at " << i;
        }
    }
    EXPECT_TRUE(std::equal(first, first + 8, contrastCurve(t, 1)));
    EXPECT_TRUE(std::equal(last, last + 8, contrastCurve(t, 7)));
}

// Random glyphs on one row: painting it in pieces with rising x0 (the
// resume cursor) equals one call over the whole row, for both kinds.
TEST(GlyphMask, SpansWithRisingStartsEqualOneSpan) {
    std::mt19937 rng(11);
    for (uint8_t kind : {RColor::kGlyphMask, RColor::kGlyphRun}) {
        for (int trial = 0; trial < 20; ++trial) {
            auto build = [&](GlyphScene& g, uint32_t seed) {
                std::mt19937 r(seed);
                for (uint32_t i = 0; i < 12; ++i) {
                    const int32_t w = 1 + int32_t(r() % 9);
                    auto cover = [seed, i](int32_t x, int32_t row, int32_t ch) {
                        return uint8_t((x * 37 + row * 11 + ch * 5 + seed + i * 13) % 3 == 0
                                           ? 0
                                           : (x * 91 + i * 29 + ch) % 256);
                    };
                    if (kind == RColor::kGlyphMask)
                        g.source.addMask(i, w, 3, [&](int32_t x, int32_t row) { return cover(x, row, 0); });
                    else
                        g.source.addWords(i, w, 3, cover, i % 2 == 0);
                }
                for (uint32_t i = 0; i < 12; ++i) {
                    GlyphEntry e;
                    e.description.glyph = i;
                    e.left = int32_t(r() % 60) - 5;
                    e.top = int32_t(r() % 3) - 1;
                    e.right = e.left + 9;
                    e.bottom = e.top + 3;
                    e.color = 0xFF000000 | (r() & 0xFFFFFF);
                    e.subpixel = i % 2;
                    e.phase = uint8_t(r() % 3);
                    e.gamma = uint8_t(r() % 2);
                    g.add(e);
                }
            };
            const uint32_t seed = rng();
            GlyphScene whole(kind), pieces(kind);
            build(whole, seed);
            build(pieces, seed);
            const auto one = whole.paint(1, 0, 64, kWhite);
            std::vector<WidePixel> split(64, kWhite);
            for (int32_t x = 0; x < 64;) {
                const int32_t end = std::min(64, x + 1 + int32_t(rng() % 12));
                pieces.paintOnto(1, x, end, split.data() + x);
                x = end;
            }
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(split[x], one[x]) << int(kind) << " trial " << trial << " x " << x;
        }
    }
}

// Glyph masks over random premultiplied pixels against pixman's OVER of a
// solid source through the same A8 masks.
TEST(GlyphMask, PlainMasksAgreeWithPixmanOver) {
    constexpr int32_t kW = 96, kH = 24;
    std::mt19937 rng(3);
    GlyphScene g(RColor::kGlyphMask, kW, kH);
    std::vector<uint32_t> dst(kW * kH);
    for (uint32_t& p : dst) {
        const uint32_t a = rng() & 0xFF;
        p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
    }
    std::vector<uint32_t> expected = dst;
    pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, expected.data(), kW * 4);
    for (uint32_t i = 0; i < 24; ++i) {
        const int32_t w = 4 + int32_t(rng() % 8), h = 4 + int32_t(rng() % 8);
        const int32_t left = int32_t(i % 8) * 12, top = int32_t(i / 8) * 12 - 4;
        std::vector<uint8_t> cover(size_t(w) * h);
        for (uint8_t& c : cover) c = rng() % 3 ? uint8_t(rng()) : (rng() % 2 ? 255 : 0);
        const GlyphBitmap* image =
            g.source.addMask(i, w, h, [&](int32_t x, int32_t r) { return cover[size_t(r) * w + x]; });
        const uint32_t a = rng() & 0xFF;
        uint32_t color = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        g.add(glyphAt(i, *image, left, top, color));
        const int32_t stride = (w + 3) & ~3;
        std::vector<uint8_t> a8(size_t(stride) * h);
        for (int32_t r = 0; r < h; ++r) std::copy_n(&cover[size_t(r) * w], w, &a8[size_t(r) * stride]);
        pixman_image_t* mi =
            pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(a8.data()), stride);
        pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &color, 4);
        pixman_image_set_repeat(si, PIXMAN_REPEAT_NORMAL);
        pixman_image_composite32(PIXMAN_OP_OVER, si, mi, di, 0, 0, 0, 0, left, top, w, h);
        pixman_image_unref(si);
        pixman_image_unref(mi);
    }
    pixman_image_unref(di);
    int32_t worst = 0, beyondOne = 0, lanes = 0;
    for (int32_t y = 0; y < kH; ++y) {
        std::vector<WidePixel> row(kW);
        unpackArgbRow(row.data(), &dst[size_t(y) * kW], kW);
        g.paintOnto(y, 0, kW, row.data());
        for (int32_t x = 0; x < kW; ++x) {
            const WidePixel e = WidePixel::fromArgb(expected[size_t(y) * kW + x]);
            const WidePixel& p = row[x];
            for (int32_t d :
                 {std::abs(p.b - e.b), std::abs(p.g - e.g), std::abs(p.r - e.r), std::abs(p.a - e.a)}) {
                worst = std::max(worst, d);
                beyondOne += d > 1;
                ++lanes;
            }
        }
    }
    // Coverage k / 256 and the truncated α × P / 256 against pixman's exact
    // division by 255: over every colour, pixel and coverage the lanes
    // differ by at most 3, and by more than 1 in about 1 % of them.
    EXPECT_LE(worst, 3);
    EXPECT_LE(beyondOne * 50, lanes);
}

// The vector composition against the per-lane formula: every coverage,
// random premultiplied colours and pixels, odd and even glyph widths.
TEST(GlyphMask, VectorCompositionEqualsTheLaneFormula) {
    std::mt19937 rng(29);
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t w = 1 + int32_t(rng() % 40);
        std::vector<uint8_t> coverage(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) coverage[x] = uint8_t(trial < 2 ? (x * 7 + trial) : rng());
        const uint32_t a = trial == 0 ? 255 : rng() & 0xFF;
        const uint32_t color = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        std::vector<WidePixel> start(static_cast<size_t>(w) + 4);
        for (WidePixel& p : start) {
            const uint16_t pa = uint16_t(rng() & 0xFF);
            p = {uint16_t(rng() % (pa + 1)), uint16_t(rng() % (pa + 1)), uint16_t(rng() % (pa + 1)), pa};
        }
        std::vector<WidePixel> rows[2];
        for (int32_t vector = 0; vector < 2; ++vector) {
            GlyphScene g(RColor::kGlyphMask);
            g.add(glyphAt(1, *g.source.addMask(1, w, 1, [&](int32_t x, int32_t) { return coverage[x]; }), 2,
                          0, color));
            setRasterVectorFlag(vector == 1);
            rows[vector] = start;
            g.paintOnto(0, 0, w + 4, rows[vector].data());
        }
        setRasterVectorFlag(true);
        ASSERT_EQ(rows[0], rows[1]) << "trial " << trial;
    }
}

TEST(GlyphMask, BlendKindsComposeTheMaskedColourThroughABuffer) {
    // White through a full mask multiplied onto a colour keeps the colour;
    // composed plainly it would turn the pixel white.
    GlyphScene g(RColor::kGlyphMask);
    g.add(glyphAt(1, *fullMask(g.source, 1, 4, 1, 255), 0, 0, 0xFFFFFFFF));
    g.fill.blend = kBlendMultiply;
    const WidePixel colour{40, 90, 200, 255};
    const auto row = g.paint(0, 0, 6, colour);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_NEAR(row[x].b, 40, 1);
        EXPECT_NEAR(row[x].r, 200, 1);
    }
    EXPECT_EQ(row[5], colour);
}

// Glyph fills inside groups compose as a source of their own: a group
// transform that drops red turns white glyphs on black cyan, a multiply
// group leaves the page's colour (within the few units that coverage 255
// and the group table's unpremultiplying take), at factor 1 and, through the one-pixel
// painters on a half-covered row, at factor 4.
TEST(GlyphMask, GlyphsInsideGroupsGoThroughTheGroup) {
    LevelTransform noRed;
    noRed.transform.rMul = 0;
    noRed.transform.updateFlags();
    struct Case {
        uint8_t groupKind;
        LevelTransform* transform;
        uint32_t background;
        WidePixel expected;
    };
    const Case cases[] = {
        {kBlendLayer, &noRed, 0x000000, {255, 255, 0, 255}},
        {kBlendMultiply, nullptr, 0x28C85A, {0x5A, 0xC8, 0x28, 255}},
    };
    for (const Case& c : cases) {
        for (uint8_t kind : {RColor::kGlyphMask, RColor::kGlyphRun}) {
            for (int32_t aa : {1, 4}) {
                RasterScene sc(24, 24, aa);
                TestGlyphSource source;
                sc.context.setBackground(c.background, false, nullptr, 0);
                if (kind == RColor::kGlyphMask)
                    fullMask(source, 1, 10, 10, 255);
                else
                    source.addWords(1, 10, 10, [](int32_t, int32_t, int32_t) { return 255; });
                sc.fills.push_back(std::make_unique<RColor>());
                RColor* f = sc.fills.back().get();
                f->setType(kind);
                f->setup(&sc.context);
                auto* run = static_cast<GlyphRun*>(f->data);
                run->glyphCache = &source;
                GlyphEntry e;
                e.description.glyph = 1;
                e.left = 5, e.right = 15, e.top = 5, e.bottom = 15;
                e.color = 0xFFFFFFFF;
                run->addGlyph(e, GlyphSettings{});
                LayerRecord group;
                group.depth = 1;
                group.ids[0] = 1;
                group.kinds[0] = c.groupKind;
                group.transforms[0] = c.transform;
                // At factor 4 the shape covers half of pixel row 5.
                sc.context.addShape(
                    sc.edges(RasterScene::rect(0, 5 * aa + aa / 2, 20 * aa, 20 * aa), f, REdge::kRuleEvenOdd),
                    f, nullptr, &group);
                paintBits(sc.context);
                const WidePixel inside = WidePixel::fromArgb(sc.pixel(8, 9));
                EXPECT_NEAR(inside.b, c.expected.b, 3)
                    << int(c.groupKind) << " kind " << int(kind) << " aa " << aa;
                EXPECT_NEAR(inside.g, c.expected.g, 3)
                    << int(c.groupKind) << " kind " << int(kind) << " aa " << aa;
                EXPECT_NEAR(inside.r, c.expected.r, 3)
                    << int(c.groupKind) << " kind " << int(kind) << " aa " << aa;
                if (aa == 4 && c.transform) {
                    const WidePixel half = WidePixel::fromArgb(sc.pixel(8, 5));
                    EXPECT_EQ(half.r, 0) << "kind " << int(kind);
                    EXPECT_NEAR(half.b, 127, 2) << "kind " << int(kind);
                }
                f->releasePaint();
                EXPECT_EQ(source.outstanding, 0);
            }
        }
    }
    releaseLevelTable(noRed);
}

// Text of both kinds through the whole paint: a page of glyphs under
// rectangles that cut pixels at factor 4, with a translucent solid on top;
// 1 to 15 bands give the pixels of one thread, and every image fetched is
// given back once.
// Masks composed straight into the stored 32-bit pixels (over an opaque
// background, or over what the surface holds) give the bytes the wide row
// and its store give, at factors 1 and 4, with and without a veil above
// that sends some stacks through the wide row.
void countBuild(RColor*, int32_t, int32_t, WidePixel*) {
    ++gWideBuilds;
}

TEST(GlyphMask, MasksComposedIntoStoredPixelsEqualTheWideRow) {
    constexpr int32_t kW = 80, kH = 40;
    for (int32_t aa : {1, 4})
        for (bool overSurface : {false, true})
            for (bool veiled : {false, true}) {
                auto paint = [&](bool direct) {
                    RasterScene sc(kW, kH, aa);
                    TestGlyphSource source;
                    std::mt19937 rng(5);
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) {
                            const uint32_t a = rng() & 0xFF;
                            reinterpret_cast<uint32_t*>(sc.surface.storageRow(y))[x] =
                                a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 |
                                (rng() % (a + 1));
                        }
                    if (overSurface)
                        sc.context.composite = 1;
                    else
                        sc.context.setBackground(0xF0E0D0, false, nullptr, 0);
                    for (uint32_t i = 0; i < 8; ++i)
                        source.addMask(i, 3 + i, 5 + i % 4, [i](int32_t x, int32_t r) {
                            return uint8_t((x * 70 + r * 40 + i * 13) % 5 == 0 ? 0
                                                                               : (x * 90 + r * 17 + i) % 256);
                        });
                    sc.fills.push_back(std::make_unique<RColor>());
                    RColor* f = sc.fills.back().get();
                    f->setType(RColor::kGlyphMask);
                    f->setup(&sc.context);
                    if (!direct) f->composeRow32 = nullptr;
                    if (direct && !veiled && aa == 1) f->buildRow = countBuild;
                    auto* run = static_cast<GlyphRun*>(f->data);
                    run->glyphCache = &source;
                    for (int32_t n = 0; n < 90; ++n) {
                        GlyphEntry e;
                        e.description.glyph = uint32_t(rng() % 8);
                        e.left = int32_t(rng() % kW) - 5;
                        e.top = int32_t(rng() % kH) - 5;
                        e.right = e.left + 11;
                        e.bottom = e.top + 9;
                        const uint32_t a = n % 4 ? 255 : rng() & 0xFF;
                        e.color =
                            a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
                        e.gamma = uint8_t(n % 3 == 0);
                        e.contrast = uint8_t(1 + n % 7);
                        EXPECT_TRUE(run->addGlyph(e, GlyphSettings{}));
                    }
                    sc.context.addShape(
                        sc.edges(RasterScene::rect(0, 0, kW * aa, kH * aa), f, REdge::kRuleEvenOdd), f,
                        nullptr, nullptr);
                    if (veiled) {
                        RColor* veil = sc.solid(0x60208040);
                        sc.context.addShape(
                            sc.edges(RasterScene::rect(9 * aa + 1, 3 * aa, 40 * aa, 30 * aa + 2), veil,
                                     REdge::kRuleEvenOdd),
                            veil, nullptr, nullptr);
                    }
                    paintBits(sc.context);
                    std::vector<uint32_t> out;
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) out.push_back(sc.pixel(x, y));
                    for (auto& fill : sc.fills) fill->releasePaint();
                    EXPECT_EQ(source.outstanding, 0);
                    return out;
                };
                gWideBuilds = 0;
                const std::vector<uint32_t> direct = paint(true);
                if (!veiled && aa == 1) {
                    EXPECT_EQ(gWideBuilds, 0) << "over the surface " << overSurface;
                }
                const std::vector<uint32_t> wide = paint(false);
                EXPECT_EQ(pixelsDiffer(direct, wide, kW), "")
                    << "factor " << aa << " over the surface " << overSurface << " veiled " << veiled;
            }
}

TEST(GlyphMask, BandedTextEqualsOneThread) {
    constexpr int32_t kW = 96, kH = 90;
    for (int32_t aa : {1, 4}) {
        auto paint = [&](int32_t bands) {
            RasterScene sc(kW, kH, aa);
            BandPool pool(sc);
            TestGlyphSource source;
            std::vector<uint32_t> out;
            {
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                std::mt19937 rng(17);
                for (uint32_t i = 0; i < 8; ++i) {
                    source.addMask(i, 5 + i, 7 + i % 3, [i](int32_t x, int32_t r) {
                        return uint8_t((x * 50 + r * 30 + i * 7) % 256);
                    });
                    source.addWords(
                        100 + i, 5 + i, 8,
                        [i](int32_t x, int32_t r, int32_t c) {
                            return uint8_t((x + r + c + i) % 4 ? 0 : 180 + c * 20);
                        },
                        i % 2);
                }
                for (uint8_t kind : {RColor::kGlyphMask, RColor::kGlyphRun}) {
                    sc.fills.push_back(std::make_unique<RColor>());
                    RColor* f = sc.fills.back().get();
                    f->setType(kind);
                    f->setup(&sc.context);
                    auto* run = static_cast<GlyphRun*>(f->data);
                    run->glyphCache = &source;
                    for (int32_t n = 0; n < 120; ++n) {
                        const uint32_t id = (kind == RColor::kGlyphRun ? 100 : 0) + uint32_t(rng() % 8);
                        GlyphEntry e;
                        e.description.glyph = id;
                        e.left = int32_t(rng() % kW) - 4;
                        e.top = int32_t(rng() % kH) - 4;
                        e.right = e.left + 13;
                        e.bottom = e.top + 10;
                        e.color = rng() % 2 ? 0xFF000000 | (rng() & 0xFFFFFF) : 0x80402010;
                        e.gamma = uint8_t(n % 3 == 0);
                        e.contrast = uint8_t(1 + n % 7);
                        e.subpixel = uint8_t(n % 2);
                        e.phase = uint8_t(n % 3);
                        EXPECT_TRUE(run->addGlyph(e, GlyphSettings{}));
                    }
                    const int32_t inset = kind == RColor::kGlyphRun ? 1 : 2;
                    sc.context.addShape(
                        sc.edges(RasterScene::rect(inset, inset, kW * aa - inset, kH * aa - 3 * inset), f,
                                 REdge::kRuleEvenOdd),
                        f, nullptr, nullptr);
                }
                RColor* veil = sc.solid(0x60FF0000);
                sc.context.addShape(sc.edges(RasterScene::rect(10 * aa + 1, 5 * aa, 50 * aa, 60 * aa + 2),
                                             veil, REdge::kRuleEvenOdd),
                                    veil, nullptr, nullptr);
                sc.context.forcedBands = bands;
                paintBits(sc.context);
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) out.push_back(sc.pixel(x, y));
                for (auto& f : sc.fills) f->releasePaint();
            }
            EXPECT_EQ(source.outstanding, 0);
            EXPECT_EQ(source.badReleases, 0);
            EXPECT_EQ(source.unlockedCalls, 0);
            return out;
        };
        const std::vector<uint32_t> one = paint(0);
        EXPECT_NE(std::count(one.begin(), one.end(), 0xFFFFFFFFu), int64_t(one.size()));
        for (int32_t bands : {1, 2, 3, 7, 15}) {
            const std::vector<uint32_t> banded = paint(bands);
            EXPECT_EQ(pixelsDiffer(banded, one, kW), "") << "factor " << aa << " bands " << bands;
        }
    }
}

// ---- The GPU path through a recording target

struct FakeShape {
    int32_t segments = 0;
};

class CountingSection : public CriticalSection {
public:
    void lock() override { ++held; }
    void unlock() override { --held; }
    int32_t held = 0;
};

class RecordingTarget : public GpuGlyphTarget, GpuGlyphCompositor, MeshBuilder, GlyphOutlineSource {
public:
    GpuGlyphCompositor* glyphCompositor() override { return hasCompositor ? this : nullptr; }
    CriticalSection* criticalSection() override { return &section; }
    MeshBuilder* meshBuilder() override { return this; }
    GlyphOutlineSource* outlineSource() override { return this; }
    void drawShape(GpuShape* shape, const MATRIX& matrix, const ColorTransform& transform,
                   const GPUSolidFill& fill) override {
        drawn.push_back({shape, matrix.tx, fill.color, fill.translucent, transform.flags, section.held});
    }
    void drawGlyphImage(GlyphBitmap& image, GlyphCache*, const SRECT& bounds, uint32_t color) override {
        images.push_back({&image, bounds, color});
    }
    void beginMesh() override { building = std::make_unique<FakeShape>(); }
    void moveTo(float, float) override { ++building->segments; }
    void lineTo(float, float) override { ++building->segments; }
    void curveTo(float, float, float, float) override { ++building->segments; }
    void discardMesh() override {
        building.reset();
        ++discarded;
    }
    GpuShape* finishMesh() override {
        shapes.push_back(std::move(building));
        return reinterpret_cast<GpuShape*>(shapes.back().get());
    }
    GpuMesh* buildTriangles(const float*, int32_t, const int32_t*, int32_t, const float*, int32_t, int32_t,
                            const GPUBitmapFill&) override {
        return nullptr;
    }
    GpuShape* findShape(const void*, uint32_t glyph) override {
        auto it = cache.find(glyph);
        return it == cache.end() ? nullptr : it->second;
    }
    void storeShape(const void*, uint32_t glyph, GpuShape* shape) override { cache[glyph] = shape; }
    bool beginOutline(const void*, uint32_t glyph, float sx, float sy) override {
        scales.push_back(sx * sy);
        streamed = 0;
        endless = glyph == 666;
        return glyph != 404;
    }
    OutlineSegment nextSegment() override {
        OutlineSegment s;
        if (endless || streamed < 3)
            s.code = streamed == 0   ? OutlineSegment::kMove
                     : streamed == 1 ? OutlineSegment::kLine
                                     : OutlineSegment::kCurve;
        ++streamed;
        return s;
    }

    struct Image {
        GlyphBitmap* image;
        SRECT bounds;
        uint32_t color;
    };
    struct Draw {
        GpuShape* shape;
        int32_t tx;
        uint32_t color;
        uint8_t translucent;
        int32_t transformFlags;
        int32_t holds;
    };
    bool hasCompositor = true;
    bool endless = false;
    int32_t discarded = 0;
    int32_t streamed = 0;
    CountingSection section;
    std::vector<Image> images;
    std::vector<Draw> drawn;
    std::vector<float> scales;
    std::unique_ptr<FakeShape> building;
    std::vector<std::unique_ptr<FakeShape>> shapes;
    std::map<uint32_t, GpuShape*> cache;
};

TEST(DrawGlyphRunGpu, OneImageDrawPerGlyphAndNoneAboveFiveHundredTwelve) {
    TestGlyphSource source;
    GlyphRun run(nullptr, &source);
    const GlyphBitmap* small = fullMask(source, 1, 20, 30, 200);
    const GlyphBitmap* wide = fullMask(source, 2, 513, 10, 200);
    const GlyphBitmap* tall = fullMask(source, 3, 10, 513, 200);
    const GlyphBitmap* edge = fullMask(source, 4, 512, 512, 200);
    const GlyphBitmap* empty = fullMask(source, 5, 0, 4, 200);
    run.addGlyph(glyphAt(1, *small, 3, 4, 0xFF112233), {});
    run.addGlyph(glyphAt(2, *wide, 0, 0, 0xFF000000), {});
    run.addGlyph(glyphAt(3, *tall, 0, 0, 0xFF000000), {});
    run.addGlyph(glyphAt(4, *edge, 7, 8, 0xFF000000), {});
    run.addGlyph(glyphAt(5, *empty, 0, 0, 0xFF000000), {});
    run.addGlyph(glyphAt(1, *small, 40, 4, 0x80101010), {});
    RecordingTarget target;
    drawGlyphRunGpu(run, target);
    ASSERT_EQ(target.images.size(), 3u);
    EXPECT_EQ(target.images[0].image, small);
    EXPECT_EQ(target.images[0].bounds.xmin, 3);
    EXPECT_EQ(target.images[0].bounds.xmax, 23);
    EXPECT_EQ(target.images[0].bounds.ymax, 34);
    EXPECT_EQ(target.images[0].color, 0xFF112233u);
    EXPECT_EQ(target.images[1].image, edge);
    EXPECT_EQ(target.images[2].color, 0x80101010u);
    EXPECT_EQ(source.unlockedCalls, 0);
    EXPECT_EQ(source.outstanding, 6);

    // A glyph the cache cannot make is asked for once, whatever the draws.
    GlyphRun missing(nullptr, &source);
    GlyphEntry unknown = glyphAt(99, *small, 0, 0, 0xFF000000);
    missing.addGlyph(unknown, {});
    const int32_t fetchesBefore = source.fetches;
    RecordingTarget twice;
    drawGlyphRunGpu(missing, twice);
    drawGlyphRunGpu(missing, twice);
    EXPECT_EQ(source.fetches, fetchesBefore + 1);
    EXPECT_TRUE(twice.images.empty());

    RecordingTarget none;
    none.hasCompositor = false;
    GlyphRun other(nullptr, &source);
    other.addGlyph(glyphAt(1, *small, 0, 0, 0xFF000000), {});
    other.addPlacement({nullptr, 9, 0xFF000000, {}, 0});
    drawGlyphRunGpu(other, none);
    EXPECT_TRUE(none.images.empty());
    EXPECT_TRUE(none.drawn.empty());
}

TEST(DrawGlyphRunGpu, OutlineGlyphsBuildTheirShapeOnceAndDrawUnderTheSection) {
    GlyphRun run;
    MATRIX m{};
    for (int32_t i = 0; i < 3; ++i) {
        m.tx = 100 * i;
        run.addPlacement({nullptr, uint32_t(i == 1 ? 8 : 7), i == 2 ? 0x80FF0000u : 0xFF00FF00u, m, 0});
    }
    RecordingTarget target;
    drawGlyphRunGpu(run, target);
    ASSERT_EQ(target.drawn.size(), 3u);
    EXPECT_EQ(target.shapes.size(), 2u); // glyph 7 built once, then found
    EXPECT_EQ(target.shapes[0]->segments, 3);
    EXPECT_EQ(target.drawn[0].shape, target.drawn[2].shape);
    EXPECT_EQ(target.drawn[2].tx, 200);
    EXPECT_EQ(target.drawn[2].translucent, 1);
    EXPECT_EQ(target.drawn[0].translucent, 0);
    EXPECT_EQ(target.drawn[0].transformFlags, 0);
    EXPECT_EQ(target.scales[0], 1024.0f * 1024.0f);
    for (const auto& d : target.drawn) EXPECT_EQ(d.holds, 1);
    EXPECT_EQ(target.section.held, 0);

    // An outline that never ends and one that cannot start stop the draw;
    // the mesh begun for the endless one is thrown away.
    for (uint32_t bad : {666u, 404u}) {
        GlyphRun broken;
        broken.addPlacement({nullptr, bad, 0xFF000000, {}, 0});
        broken.addPlacement({nullptr, 7, 0xFF000000, {}, 0});
        RecordingTarget t;
        drawGlyphRunGpu(broken, t);
        EXPECT_TRUE(t.drawn.empty()) << bad;
        EXPECT_EQ(t.discarded, bad == 666u ? 1 : 0) << bad;
        EXPECT_EQ(t.building, nullptr) << bad;
    }
}

} // namespace
} // namespace player
