#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

// A random premultiplied wide pixel, with alphas 0 and 255 common.
WidePixel randomPremultiplied(std::mt19937& rng) {
    const uint32_t pick = rng() % 4;
    const uint16_t a = pick == 0 ? 0 : pick == 1 ? 255 : uint16_t(rng() % 256);
    auto lane = [&] { return uint16_t(a ? rng() % (a + 1u) : 0); };
    return {lane(), lane(), lane(), a};
}

RowTarget targetOver(void* row, int32_t format, int32_t y = 0, int32_t xOffset = 0) {
    RowTarget t;
    t.row = static_cast<uint8_t*>(row);
    t.format = format;
    t.y = y;
    t.xOffset = xOffset;
    return t;
}

TEST(StoreRow16, PacksTheTopFiveBitsWithoutDither) {
    uint16_t row[2] = {0xFFFF, 0xFFFF};
    RowTarget t = targetOver(row, 0);
    const WidePixel px[2] = {{255, 255, 255, 255}, {8, 8, 8, 255}};
    storeRow16(t, 0, 2, px, true);
    EXPECT_EQ(row[0], 0x7FFF);
    EXPECT_EQ(row[1], 0x0421);
}

TEST(StoreRow16, DitherAddsTheMatrixValueWithSaturation) {
    struct Case {
        uint16_t lane;
        int32_t x, y;
        uint16_t expected;
    } cases[] = {
        {250, 0, 0, 0x7FFF}, // 250 + 7 saturates to 255 → 31
        {1, 0, 0, 0x0421},   // 1 + 7 = 8 → 1
        {1, 1, 0, 0},        // matrix value 0
        {2, 2, 2, 0x0421},   // (2 mod 4, 2 mod 4) = 7
        {4, 1, 3, 0x0421},   // 4 + 6 = 10 → 1
        {4, 2, 3, 0},        // 4 + 1 = 5 → 0
    };
    for (const Case& c : cases) {
        uint16_t row[4] = {};
        RowTarget t = targetOver(row, 0, c.y);
        t.dither = true;
        const WidePixel px{c.lane, c.lane, c.lane, 255};
        storeRow16(t, c.x, c.x + 1, &px, false);
        EXPECT_EQ(row[c.x], c.expected) << "lane " << c.lane << " at " << c.x << "," << c.y;
    }
}

TEST(StoreRow16, AbuttingRunsDitherAsOne) {
    std::mt19937 rng(7);
    std::vector<WidePixel> px(37);
    for (WidePixel& p : px) p = randomPremultiplied(rng);
    for (int32_t xOffset : {0, 3, -5}) {
        for (int32_t y = 0; y < 4; ++y) {
            std::vector<uint16_t> whole(64), split(64);
            RowTarget a = targetOver(whole.data() + 8, 0, y, xOffset),
                      b = targetOver(split.data() + 8, 0, y, xOffset);
            a.dither = b.dither = true;
            storeRow16(a, 3, 40, px.data(), false);
            storeRow16(b, 3, 14, px.data(), false);
            storeRow16(b, 14, 40, px.data() + 11, false);
            EXPECT_EQ(whole, split) << "offset " << xOffset << " row " << y;
        }
    }
}

TEST(PaintSolid, SixteenBitPatternsMatchTheDitheredStoreAndSplitRunsAgree) {
    const uint32_t color = 0xFF7B3D11;
    SolidSpan fill;
    fill.setColor(color, true);
    for (int32_t y = 0; y < 4; ++y) {
        std::vector<uint16_t> painted(40), split(40), stored(40);
        RowTarget t = targetOver(painted.data(), 0, y, 1), s = targetOver(split.data(), 0, y, 1),
                  r = targetOver(stored.data(), 0, y, 1);
        r.dither = true;
        fill.target = &t;
        paintSolid16(fill, 1, 38, false);
        fill.target = &s;
        paintSolid16(fill, 1, 6, false);
        paintSolid16(fill, 6, 7, false);
        paintSolid16(fill, 7, 38, false);
        std::vector<WidePixel> px(37, WidePixel::fromArgb(color));
        storeRow16(r, 1, 38, px.data(), false);
        EXPECT_EQ(painted, stored) << "row " << y;
        EXPECT_EQ(painted, split) << "row " << y;
    }
}

TEST(PaintSolid, ThirtyTwoBitWritesTheColourWordAndForcesAlpha) {
    uint32_t row[6] = {};
    RowTarget t = targetOver(row, 2);
    SolidSpan fill;
    fill.setColor(0x80402010, false);
    fill.target = &t;
    paintSolid32(fill, 1, 3, false);
    paintSolid32(fill, 3, 5, true);
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 0x80402010u);
    EXPECT_EQ(row[2], 0x80402010u);
    EXPECT_EQ(row[3], 0xFF402010u);
    EXPECT_EQ(row[5], 0u);
    // The empty painters leave the row alone.
    paintNothing(&fill, 0, 6, true);
    WidePixel px[6] = {};
    buildNothing(&fill, 0, 6, px);
    EXPECT_EQ(row[1], 0x80402010u);
    EXPECT_EQ(px[0], WidePixel{});
}

TEST(PaintSolid, FillsWriteEveryLengthAndNothingAround) {
    // Every length from none to past the four-store step, at odd and even
    // starts: each word of the run holds the colour, the guards around it
    // are untouched.
    constexpr int32_t kGuard = 3;
    const WidePixel c{1, 2, 3, 4}, g{9, 9, 9, 9};
    for (int32_t start = 0; start < 2; ++start) {
        for (int32_t n = 0; n <= 70; ++n) {
            std::vector<uint32_t> words(size_t(n + 2 * kGuard + start), 0xDEADBEEFu);
            fillPixelWords(words.data() + kGuard + start, n, 0x11223344u);
            std::vector<WidePixel> wide(size_t(n + 2 * kGuard + start), g);
            fillWidePixels(wide.data() + kGuard + start, n, c);
            for (int32_t i = 0; i < int32_t(words.size()); ++i) {
                const bool inside = i >= kGuard + start && i < kGuard + start + n;
                EXPECT_EQ(words[size_t(i)], inside ? 0x11223344u : 0xDEADBEEFu) << n << " at " << i;
                EXPECT_EQ(wide[size_t(i)], inside ? c : g) << n << " at " << i;
            }
        }
    }
}

TEST(PaintSolid, WordCopiesWriteEveryLengthAndNothingAround) {
    // Every length from none to past the four-move step, from any byte
    // offset of the source, with alpha forced and kept: each word of the
    // run is its source word ORed with the mask, the guards are untouched.
    // A row copied onto itself, and rows that overlap by a word either
    // way, give what a copy of one word at a time, first to last, gives.
    constexpr int32_t kGuard = 3;
    std::vector<unsigned char> source(300);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, source.data() + at, 4);
        return w;
    };
    for (uint32_t mask : {0u, 0xFF000000u})
        for (int32_t offset = 0; offset < 4; ++offset)
            for (int32_t n = 0; n <= 70; ++n) {
                std::vector<uint32_t> words(size_t(n + 2 * kGuard), 0xDEADBEEFu);
                copyPixelWords(words.data() + kGuard, source.data() + offset, n, mask);
                for (int32_t i = 0; i < int32_t(words.size()); ++i) {
                    const bool inside = i >= kGuard && i < kGuard + n;
                    EXPECT_EQ(words[size_t(i)],
                              inside ? word(size_t(offset + 4 * (i - kGuard))) | mask : 0xDEADBEEFu)
                        << n << " at " << i << " offset " << offset;
                }
            }
    for (int32_t shift : {0, 1, -1})
        for (int32_t n : {4, 19, 64}) {
            std::vector<uint32_t> row(size_t(n + 4)), expected;
            for (size_t i = 0; i < row.size(); ++i) row[i] = 0x00010203u * uint32_t(i + 1);
            expected = row;
            for (int32_t i = 0; i < n; ++i)
                expected[size_t(2 + i)] = expected[size_t(2 + i + shift)] | 0xFF000000u;
            copyPixelWords(row.data() + 2, row.data() + 2 + shift, n, 0xFF000000u);
            EXPECT_EQ(row, expected) << "shift " << shift << " n " << n;
        }
}

TEST(LoadRow, ThirtyTwoBitAlphaAndSixteenBitWidening) {
    uint32_t argb[2] = {0x00102030, 0x80FF0001};
    WidePixel px[2];
    RowTarget t = targetOver(argb, 2);
    t.opaqueLoad = true; // format 2 keeps alpha regardless
    loadRow32(t, 0, 2, px);
    EXPECT_EQ(px[0], (WidePixel{0x30, 0x20, 0x10, 0}));
    EXPECT_EQ(px[1], (WidePixel{1, 0, 255, 128}));
    t.format = 1;
    loadRow32(t, 0, 1, px);
    EXPECT_EQ(px[0].a, 255);
    t.opaqueLoad = false;
    loadRow32(t, 0, 1, px);
    EXPECT_EQ(px[0].a, 0);
    uint16_t row16[2] = {0x7FFF, uint16_t(1 << 10 | 0 << 5 | 2)};
    RowTarget s = targetOver(row16, 0);
    loadRow16(s, 0, 2, px);
    EXPECT_EQ(px[0], (WidePixel{255, 255, 255, 255}));
    EXPECT_EQ(px[1], (WidePixel{23, 0, 15, 255}));
}

TEST(StoreRow32, PacksLanesAndForcesOpaque) {
    uint32_t row[3] = {};
    RowTarget t = targetOver(row, 2, 0, 1);
    const WidePixel px[2] = {{1, 2, 3, 4}, {5, 6, 7, 0}};
    storeRow32(t, 0, 1, px, false);
    storeRow32(t, 1, 2, px + 1, true);
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 0x04030201u);
    EXPECT_EQ(row[2], 0xFF070605u);
}

TEST(StoreRow32, EveryLengthPacksEachPixel) {
    std::mt19937 rng(13);
    std::vector<WidePixel> px(40);
    for (WidePixel& p : px) p = randomPremultiplied(rng);
    for (int32_t count : {0, 1, 2, 5, 7, 15, 16, 33}) {
        for (bool opaque : {false, true}) {
            std::vector<uint32_t> row(48, 0xDEADBEEF);
            RowTarget t = targetOver(row.data(), 2, 0, 2);
            storeRow32(t, 1, 1 + count, px.data(), opaque);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(row[size_t(3 + i)], px[size_t(i)].toArgb() | (opaque ? 0xFF000000u : 0))
                    << count << " " << i;
            EXPECT_EQ(row[2], 0xDEADBEEFu);
            EXPECT_EQ(row[size_t(3 + count)], 0xDEADBEEFu);
        }
    }
}

TEST(BlendSourceOver, GivesTheWorkedExampleAndVectorEqualsScalar) {
    const WidePixel src{64, 64, 64, 128};
    WidePixel dst{200, 100, 0, 255};
    blendSourceOverScalar(&src, &dst, 1);
    EXPECT_EQ(dst, (WidePixel{164, 114, 64, 255}));
    std::mt19937 rng(11);
    for (int32_t count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 31, 256}) {
        std::vector<WidePixel> s(static_cast<size_t>(count)), d(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            s[size_t(i)] = randomPremultiplied(rng);
            d[size_t(i)] = randomPremultiplied(rng);
        }
        std::vector<WidePixel> scalar = d, vector = d;
        blendSourceOverScalar(s.data(), scalar.data(), count);
        blendSourceOverVector(s.data(), vector.data(), count);
        EXPECT_EQ(scalar, vector) << count;
    }
    // Alpha 0 keeps the destination even under colour bits.
    const WidePixel stray[4] = {{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}};
    WidePixel kept[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    blendSourceOverVector(stray, kept, 4);
    EXPECT_EQ(kept[3], (WidePixel{1, 2, 3, 4}));
}

TEST(BlendSourceOver, AgreesWithPixmanOverWithinOne) {
    constexpr int kWidth = 512;
    std::mt19937 rng(3);
    std::vector<uint32_t> src(kWidth), dst(kWidth);
    std::vector<WidePixel> s(kWidth), d(kWidth);
    for (int i = 0; i < kWidth; ++i) {
        s[size_t(i)] = randomPremultiplied(rng);
        d[size_t(i)] = randomPremultiplied(rng);
        src[size_t(i)] = s[size_t(i)].toArgb();
        dst[size_t(i)] = d[size_t(i)].toArgb();
    }
    pixman_image_t* srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, src.data(), kWidth * 4);
    pixman_image_t* dstImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, dst.data(), kWidth * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, srcImage, nullptr, dstImage, 0, 0, 0, 0, 0, 0, kWidth, 1);
    pixman_image_unref(srcImage);
    pixman_image_unref(dstImage);
    blendSourceOver(s.data(), d.data(), kWidth);
    for (int i = 0; i < kWidth; ++i) {
        const WidePixel ours = d[size_t(i)], theirs = WidePixel::fromArgb(dst[size_t(i)]);
        EXPECT_LE(std::abs(ours.b - theirs.b), 1) << i;
        EXPECT_LE(std::abs(ours.g - theirs.g), 1) << i;
        EXPECT_LE(std::abs(ours.r - theirs.r), 1) << i;
        EXPECT_LE(std::abs(ours.a - theirs.a), 1) << i;
    }
}

TEST(CompositeRun, BlendsOverTheDestinationOnlyWhenCompositing) {
    TestRenderHost host;
    initRasterTables(host);
    EXPECT_TRUE(host.rasterTablesReady());
    EXPECT_TRUE(rasterVectorFlag());
    EXPECT_GE(rasterBandCap(), 1);
    EXPECT_LE(rasterBandCap(), 15);
    // A run longer than one stack buffer.
    constexpr int kCount = 300;
    std::vector<uint32_t> row(kCount, 0xFF0064C8); // (200, 100, 0) opaque
    std::vector<WidePixel> run(kCount, WidePixel{64, 64, 64, 128});
    RowTarget t = targetOver(row.data(), 2);
    t.compositing = true;
    compositeRun(t, 0, kCount, run.data());
    EXPECT_EQ(row[0], 0xFF4072A4u);
    EXPECT_EQ(row[kCount - 1], 0xFF4072A4u);
    t.compositing = false;
    compositeRun(t, 0, 2, run.data());
    EXPECT_EQ(row[1], 0x80404040u);
    EXPECT_EQ(row[2], 0xFF4072A4u);
}

TEST(RasterTables, ReciprocalsAndOperationsByFormat) {
    EXPECT_EQ(kIntegerReciprocals[0], 0);
    EXPECT_EQ(kIntegerReciprocals[3], 0x1000000 / 3);
    EXPECT_EQ(kIntegerReciprocals[512], 0x8000);
    EXPECT_FLOAT_EQ(kFloatReciprocals[4], 0.25f);
    EXPECT_EQ(kFloatReciprocals[0], 0.0f);
    const RasterTables& tables = rasterTables();
    EXPECT_EQ(tables.rowStore[0], &storeRow16);
    EXPECT_EQ(tables.rowStore[2], &storeRow32);
    EXPECT_EQ(tables.rowLoad[1], &loadRow32);
    EXPECT_EQ(tables.solidPainter[0], &paintSolid16);
}

} // namespace
} // namespace player
