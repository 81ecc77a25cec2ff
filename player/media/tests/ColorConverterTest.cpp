// The colour converter: the packed table evaluation against the per-channel
// arithmetic, BT.601 reference colours, the frame blitters at odd sizes
// against libswscale, alpha, the 16-bit layouts and the RGB to YUV padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "player/media/ColorConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace player {
namespace {

struct Channels {
    int r, g, b;
};

// The per-channel arithmetic the tables stand for: trunc toward zero, then
// an arithmetic shift right by 8, the sums clamped to 0..255.
Channels directEvaluation(int matrix, bool full, int y, int cb, int cr) {
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) kr = 0.2126, kb = 0.0722;
    if (matrix == 2) kr = 0.212, kb = 0.087;
    if (matrix == 3) kr = 0.3, kb = 0.11;
    const double kg = 1 - kr - kb;
    double crR = 2 - 2 * kr, cbB = 2 - 2 * kb, crG = kr * (2 - 2 * kr) / kg, cbG = kb * (2 - 2 * kb) / kg;
    double offset = 0, scale = 1;
    if (!full) {
        offset = 16, scale = 1.1643835616438356;
        const double f = 1.1383928571428572;
        crR *= f, cbB *= f, crG *= f, cbG *= f;
    }
    auto floor256 = [](double v) { return int(v) >> 8; };
    const int yl = floor256(scale * 256 * (std::clamp(y, 16, 235) - offset) + 128);
    const int u = std::clamp(cb - 128, -112, 112), v = std::clamp(cr - 128, -112, 112);
    const int bCb = floor256(cbB * 256 * u + 128), gCb = floor256(-cbG * 256 * u + 128);
    const int rCr = floor256(crR * 256 * v + 128), gCr = floor256(-crG * 256 * v + 128);
    auto c = [](int x) { return std::clamp(x, 0, 255); };
    return {c(yl + rCr), c(yl + gCb + gCr), c(yl + bCb)};
}

uint32_t word(Channels c) {
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

TEST(ColorConverter, BothTableFormsEqualTheChannelArithmeticEverywhere) {
    for (int matrix = 0; matrix < 4; ++matrix) {
        for (int full = 0; full < 2; ++full) {
            ColorConverter* c = createColorConverter(matrix, full);
            ASSERT_NE(c, nullptr);
            int64_t mismatches = 0;
            uint32_t firstBad = 0;
            for (int y = 0; y < 256; ++y)
                for (int cb = 0; cb < 256; ++cb)
                    for (int cr = 0; cr < 256; ++cr) {
                        const uint32_t want = word(directEvaluation(matrix, full, y, cb, cr));
                        const uint32_t packed = convertYuvPixel(c, uint8_t(y), uint8_t(cb), uint8_t(cr));
                        const uint32_t byChannel =
                            convertYuvPixelByChannel(c, uint8_t(y), uint8_t(cb), uint8_t(cr));
                        if ((packed != want || byChannel != want) && mismatches++ == 0)
                            firstBad = uint32_t(y << 16 | cb << 8 | cr);
                    }
            EXPECT_EQ(mismatches, 0) << "matrix " << matrix << " full " << full << " first at " << std::hex
                                     << firstBad;
            destroyColorConverter(c);
        }
    }
}

TEST(ColorConverter, Bt601VideoRangeReferenceColours) {
    struct Case {
        int y, cb, cr;
        uint32_t rgb;
    } cases[] = {
        {16, 128, 128, 0x000000}, {235, 128, 128, 0xFFFFFF}, {81, 90, 240, 0xFF0000},
        {145, 54, 34, 0x00FF01},  {41, 240, 110, 0x0000FF},  {126, 128, 128, 0x808080},
        {0, 128, 128, 0x000000},  {255, 128, 128, 0xFFFFFF},
    };
    ColorConverter* c = createColorConverter(kMatrixBt601, 0);
    for (const Case& k : cases)
        EXPECT_EQ(convertYuvPixel(c, uint8_t(k.y), uint8_t(k.cb), uint8_t(k.cr)), 0xFF000000u | k.rgb)
            << k.y << "," << k.cb << "," << k.cr;
    // Values beyond the nominal ranges behave as the range's ends.
    for (int y : {3, 100, 250})
        for (int cb : {0, 16, 80, 240, 255}) {
            const int yc = std::clamp(y, 16, 235), cbc = std::clamp(cb, 16, 240);
            EXPECT_EQ(convertYuvPixel(c, uint8_t(y), uint8_t(cb), 200),
                      convertYuvPixel(c, uint8_t(yc), uint8_t(cbc), 200));
        }
    // A rebuild for the same matrix and range keeps the tables; another
    // matrix changes them.
    const uint32_t before = c->cr[200];
    buildColorTables(c, kMatrixBt601, 0);
    EXPECT_EQ(c->cr[200], before);
    buildColorTables(c, kMatrixBt709, 0);
    EXPECT_NE(c->cr[200], before);
    EXPECT_EQ(c->matrix, kMatrixBt709);
    destroyColorConverter(c);
}

struct Planes {
    int w, h, yStride, cStride;
    std::vector<uint8_t> y, cb, cr, a;
};

// Random planes; the reference form keeps luma in 16..235 and chroma in
// 16..240, the nominal ranges (libswscale does not clamp beyond them).
Planes makePlanes(int w, int h, uint32_t seed, bool nominal) {
    Planes p{w, h, w + 3, (w + 1) / 2 + 5, {}, {}, {}, {}};
    std::mt19937 rng(seed);
    p.y.resize(size_t(p.yStride) * h);
    p.a.resize(size_t(p.yStride) * h);
    p.cb.resize(size_t(p.cStride) * ((h + 1) / 2));
    p.cr.resize(p.cb.size());
    for (auto& v : p.y) v = nominal ? uint8_t(16 + rng() % 220) : uint8_t(rng());
    for (auto& v : p.a) v = uint8_t(rng());
    for (int r = 0; r < (h + 1) / 2; ++r)
        for (int k = 0; k < (w + 1) / 2; ++k) {
            const size_t at = size_t(r) * p.cStride + k;
            p.cb[at] = uint8_t(nominal ? 16 + rng() % 225 : rng());
            p.cr[at] = uint8_t(nominal ? 16 + rng() % 225 : rng());
        }
    return p;
}

TEST(ColorConverter, WholeFramesAtOddSizesConvertEveryPixelBothWaysUp) {
    for (auto [matrix, full] : {std::pair{0, 0}, {1, 1}, {3, 0}}) {
        ColorConverter* c = createColorConverter(matrix, full);
        for (auto [w, h] : {std::pair{3, 3}, {1, 1}, {5, 2}, {2, 7}, {33, 17}, {300, 3}}) {
            Planes p = makePlanes(w, h, uint32_t(w * 31 + h), false);
            for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
                std::vector<uint32_t> out(size_t(w) * h, 0x12345678u);
                RgbImage image{
                    RgbImage::kFormatArgb32, w, h, bottomUp, w * 4, reinterpret_cast<uint8_t*>(out.data())};
                convertYuv420ToRgb32(c, w, h, p.yStride, p.cStride, p.y.data(), p.cb.data(), p.cr.data(),
                                     &image);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const size_t ci = size_t(y / 2) * p.cStride + x / 2;
                        const uint32_t want =
                            convertYuvPixel(c, p.y[size_t(y) * p.yStride + x], p.cb[ci], p.cr[ci]);
                        const int row = bottomUp ? h - 1 - y : y;
                        ASSERT_EQ(out[size_t(row) * w + x], want) << w << "x" << h << " at " << x << "," << y;
                    }
            }
        }
        destroyColorConverter(c);
    }
}

TEST(ColorConverter, InterleavedChromaMatchesPlanar) {
    ColorConverter* c = createColorConverter(kMatrixBt601, 0);
    const int w = 9, h = 5;
    Planes p = makePlanes(w, h, 7, false);
    const int cw = (w + 1) / 2, stride = 2 * cw + 2;
    std::vector<uint8_t> uv(size_t(stride) * ((h + 1) / 2) + 1);
    for (int r = 0; r < (h + 1) / 2; ++r)
        for (int k = 0; k < cw; ++k) {
            uv[size_t(r) * stride + 2 * k] = p.cr[size_t(r) * p.cStride + k];
            uv[size_t(r) * stride + 2 * k + 1] = p.cb[size_t(r) * p.cStride + k];
        }
    std::vector<uint32_t> planar(w * h), mixed(w * h);
    RgbImage a{3, w, h, 0, w * 4, reinterpret_cast<uint8_t*>(planar.data())};
    RgbImage b{3, w, h, 0, w * 4, reinterpret_cast<uint8_t*>(mixed.data())};
    convertYuv420ToRgb32(c, w, h, p.yStride, p.cStride, p.y.data(), p.cb.data(), p.cr.data(), &a);
    convertInterleavedToRgb32(c, w, h, p.yStride, stride, p.y.data(), uv.data() + 1, uv.data(), &b);
    EXPECT_EQ(planar, mixed);
    // The interleaved row reader from an odd column.
    std::vector<uint32_t> row(6);
    convertInterleavedRowToRgb32(c, w, h, p.yStride, stride, p.y.data(), uv.data() + 1, uv.data(), row.data(),
                                 6, 3 << 16, 3 << 16);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), planar.begin() + 3 * w + 3));
    destroyColorConverter(c);
}

TEST(ColorConverter, FramesStayWithinTwoOfLibswscale) {
    // libswscale is given the same picture as 4:4:4 (each chroma sample
    // repeated over its 2 x 2 pixels, as the blitters read it), so that its
    // own chroma siting does not enter the comparison.
    ColorConverter* c = createColorConverter(kMatrixBt601, 0);
    for (auto [w, h] : {std::pair{33, 17}, {101, 71}, {321, 241}}) {
        Planes p = makePlanes(w, h, uint32_t(w + h), true);
        std::vector<uint8_t> u444(size_t(w) * h), v444(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                u444[size_t(y) * w + x] = p.cb[size_t(y / 2) * p.cStride + x / 2];
                v444[size_t(y) * w + x] = p.cr[size_t(y / 2) * p.cStride + x / 2];
            }
        std::vector<uint32_t> ours(size_t(w) * h), theirs(size_t(w) * h);
        RgbImage image{3, w, h, 0, w * 4, reinterpret_cast<uint8_t*>(ours.data())};
        convertYuv420ToRgb32(c, w, h, p.yStride, p.cStride, p.y.data(), p.cb.data(), p.cr.data(), &image);
        SwsContext* sws =
            sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_BGRA,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        const int* table = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(sws, table, 0, table, 1, 0, 1 << 16, 1 << 16);
        const uint8_t* src[4] = {p.y.data(), u444.data(), v444.data(), nullptr};
        const int srcStride[4] = {p.yStride, w, w, 0};
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(theirs.data()), nullptr, nullptr, nullptr};
        const int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        int worst = 0;
        size_t where = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF));
                if (d > worst) worst = d, where = i;
            }
        EXPECT_LE(worst, 2) << w << "x" << h << " at " << where % w << "," << where / w << ": " << std::hex
                            << ours[where] << " against " << theirs[where];
    }
    destroyColorConverter(c);
}

TEST(ColorConverter, AlphaLimitsColourAndZeroAlphaGivesZero) {
    ColorConverter* c = createColorConverter(kMatrixBt601, 0);
    const int w = 3, h = 3;
    std::vector<uint8_t> y(9, 235), cb(4, 128), cr(4, 128), a = {0, 100, 255, 0, 100, 255, 7, 0, 100};
    // Two coloured pixels with zero alpha: still the zero word.
    y[3] = 81;
    std::vector<uint32_t> out(9);
    RgbImage image{3, w, h, 0, w * 4, reinterpret_cast<uint8_t*>(out.data())};
    convertYuv420AlphaToRgb32(c, w, h, w, 2, y.data(), cb.data(), cr.data(), w, a.data(), &image);
    const std::vector<uint32_t> want = {0,           0x64646464u, 0xFFFFFFFFu, 0,          0x64646464u,
                                        0xFFFFFFFFu, 0x07070707u, 0,           0x64646464u};
    EXPECT_EQ(out, want);
    destroyColorConverter(c);
}

TEST(ColorConverter, SixteenBitLayouts) {
    // Every colour: 565 keeps bit 5 clear, 555 bit 15.
    for (uint32_t rgb = 0; rgb < (1u << 24); rgb += 7) {
        ASSERT_EQ(packRgb16(rgb, kLayout565) & 0x20u, 0u) << std::hex << rgb;
        ASSERT_EQ(packRgb16(rgb, kLayout555) & 0x8000u, 0u) << std::hex << rgb;
    }
    EXPECT_EQ(packRgb16(0xFFFFFF, kLayout565), 0xFFDFu);
    EXPECT_EQ(packRgb16(0x08F810, kLayout555), (1u << 10) | (31u << 5) | 2u);
    // The 16-bit row reader is the 32-bit one narrowed.
    ColorConverter* c = createColorConverter(kMatrixBt601, 0);
    Planes p = makePlanes(80, 4, 3, false);
    std::vector<uint32_t> wide(75);
    std::vector<uint16_t> narrow(75);
    convertYuvRowToRgb32(c, 80, 4, p.yStride, p.cStride, p.y.data(), p.cb.data(), p.cr.data(), wide.data(),
                         75, 5 << 16, 1 << 16);
    convertYuvRowToRgb16(c, 80, 4, p.yStride, p.cStride, p.y.data(), p.cb.data(), p.cr.data(), narrow.data(),
                         75, 5 << 16, 1 << 16, kLayout565);
    for (int i = 0; i < 75; ++i) EXPECT_EQ(narrow[i], packRgb16(wide[i], kLayout565));
    destroyColorConverter(c);
}

TEST(ColorConverter, RgbToYuvPadsOddImagesToSixteen) {
    // 17 x 9, 24-bit, bottom-up: the planes are 32 x 16 and 16 x 8 exactly
    // (AddressSanitizer sees any write past them).
    const int w = 17, h = 9, stride = w * 3 + 1;
    std::vector<uint8_t> pixels(size_t(stride) * h);
    std::mt19937 rng(5);
    for (auto& v : pixels) v = uint8_t(rng());
    RgbImage image{RgbImage::kFormatRgb24, w, h, 1, stride, pixels.data()};
    auto y = std::make_unique<uint8_t[]>(32 * 16);
    auto cb = std::make_unique<uint8_t[]>(16 * 8);
    auto cr = std::make_unique<uint8_t[]>(16 * 8);
    ColorConverter* c = createColorConverter(0, 0);
    convertRgb24ToYuv420(&image, 32, 16, y.get(), cb.get(), cr.get());
    const auto* t = rgbToYuvTables();
    // The image's first row is the last in memory.
    const uint8_t* first = pixels.data() + size_t(h - 1) * stride;
    EXPECT_EQ(y[0], uint8_t(16 + ((t[0][first[2]] + t[1][first[1]] + t[2][first[0]]) >> 8)));
    for (int r = 0; r < 16; ++r)
        for (int x = 17; x < 32; ++x) ASSERT_EQ(y[r * 32 + x], y[r * 32 + 16]) << r << "," << x;
    for (int r = 9; r < 16; ++r)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(y[r * 32 + x], y[8 * 32 + x]) << r << "," << x;
    for (int r = 0; r < 8; ++r)
        for (int k = 9; k < 16; ++k) ASSERT_EQ(cb[r * 16 + k], cb[r * 16 + 8]);
    for (int r = 5; r < 8; ++r)
        for (int k = 0; k < 16; ++k) ASSERT_EQ(cr[r * 16 + k], cr[4 * 16 + k]);
    // Too small a padded size writes nothing.
    std::fill(y.get(), y.get() + 32 * 16, 0xAB);
    convertRgb24ToYuv420(&image, 16, 16, y.get(), cb.get(), cr.get());
    EXPECT_EQ(y[0], 0xAB);
    destroyColorConverter(c);
}

} // namespace
} // namespace player
