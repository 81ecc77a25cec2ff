#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowKernels.h"

namespace player {
namespace {

uint32_t randomPremultiplied(std::mt19937& rng) {
    const uint32_t pick = rng() % 4;
    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
    auto lane = [&] { return a ? rng() % (a + 1) : 0; };
    return a << 24 | lane() << 16 | lane() << 8 | lane();
}

// The per-pixel source-over definition.
uint32_t overOne(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((s >> shift) & 0xFF) + ((((d >> shift) & 0xFF) * (256 - a)) >> 8)) & 0xFF) << shift;
    return out;
}

TEST(BlendRowVector, EqualsTheScalarBlendOnRandomRows) {
    std::mt19937 rng(17);
    for (int32_t count : {0, 1, 7, 8, 9, 16, 33, 100}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint32_t> src(static_cast<size_t>(count)), dst(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                src[size_t(i)] = randomPremultiplied(rng);
                dst[size_t(i)] = randomPremultiplied(rng);
            }
            std::vector<uint32_t> scalar = dst, vector = dst;
            blendRowScalar({scalar.data(), src.data(), count});
            blendRowVector({vector.data(), src.data(), count});
            ASSERT_EQ(scalar, vector) << "count " << count;
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(scalar[size_t(i)], overOne(src[size_t(i)], dst[size_t(i)]));
        }
    }
}

TEST(BlendRowVector, EightMixedAlphasBlendLikeOnePixel) {
    const uint32_t src[9] = {0x80402010, 0x00000000, 0xFF112233, 0x80808080, 0x00000000,
                             0xFFFFFFFF, 0x40102030, 0x80000000, 0x7F7F7F7F};
    uint32_t dst[9], expected[9];
    for (int i = 0; i < 9; ++i) {
        dst[i] = 0xFF806040u + uint32_t(i);
        expected[i] = overOne(src[i], dst[i]);
    }
    blendRowVector({dst, src, 9});
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

TEST(CopyOpaqueRowVector, ForcesAlphaAtEveryAlignment) {
    std::mt19937 rng(23);
    alignas(16) uint32_t src[80], scalar[80], vector[80];
    for (uint32_t& s : src) s = rng();
    for (int start = 0; start < 4; ++start) {
        for (int32_t count : {0, 1, 3, 16, 17, 35, 64}) {
            std::fill(std::begin(scalar), std::end(scalar), 0x12345678u);
            std::fill(std::begin(vector), std::end(vector), 0x12345678u);
            copyOpaqueRowScalar({scalar + start, src, count});
            copyOpaqueRowVector({vector + start, src, count});
            ASSERT_TRUE(std::equal(std::begin(scalar), std::end(scalar), std::begin(vector)))
                << start << " " << count;
            for (int32_t i = 0; i < count; ++i) ASSERT_EQ(vector[start + i], src[i] | 0xFF000000u);
            if (start + count < 80) {
                EXPECT_EQ(vector[start + count], 0x12345678u);
            }
        }
    }
}

TEST(CopyRowTable, WidensAndCopiesByFormat) {
    const uint16_t src16[2] = {0x7FFF, uint16_t(1 << 10 | 2)};
    uint32_t out32[2] = {};
    copyRowTable[2][0]({out32, src16, 2});
    EXPECT_EQ(out32[0], 0xFFFFFFFFu);
    EXPECT_EQ(out32[1], 0xFF0F0017u);
    uint16_t out16[2] = {};
    copyRowTable[0][0]({out16, src16, 2});
    EXPECT_EQ(out16[1], src16[1]);
    const uint32_t src32[2] = {0x00102030, 0x80402010};
    copyRowTable[1][1]({out32, src32, 2});
    EXPECT_EQ(out32[0], 0x00102030u);
    copyRowTable[2][1]({out32, src32, 2});
    EXPECT_EQ(out32[0], 0xFF102030u);
    uint32_t blended[2] = {0xFF000000, 0xFF000000};
    copyRowTable[2][2]({blended, src32, 2});
    EXPECT_EQ(blended[0], 0xFF000000u);
    EXPECT_EQ(blended[1], overOne(0x80402010, 0xFF000000));
    uint16_t dithered = 0;
    const uint32_t eight = 0xFF080808;
    copyRowTable[0][1]({&dithered, &eight, 1, 0, 1});
    EXPECT_EQ(dithered, 0x0421);
}

TEST(ConcatMatrixVector, FixedProductsRoundOnceAndTranslationsSaturate) {
    MATRIX out;
    const MATRIX half = MATRIX::fixed(32768, 0, 0, 32768, 7, 0),
                 three = MATRIX::fixed(196608, 0, 0, 196608, 0, 0);
    EXPECT_EQ(concatMatrixVector(half, three, out), 0);
    EXPECT_EQ(out._fixed.a, 98304);
    EXPECT_EQ(out._fixed.d, 98304);
    EXPECT_EQ(out.tx, 21);
    EXPECT_EQ(out.isFloat, 0u);
    struct Case {
        int32_t mtx, ntx;
        int32_t expected;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN},
        {INT_MAX, -1, INT_MAX - 1},
    };
    const MATRIX unit = MATRIX::fixed(0x10000, 0, 0, 0x10000);
    for (const Case& c : cases) {
        MATRIX m = unit, n = unit;
        m.tx = m.ty = c.mtx;
        n.tx = n.ty = c.ntx;
        concatMatrixVector(m, n, out);
        EXPECT_EQ(out.tx, c.expected) << c.mtx << " + " << c.ntx;
        EXPECT_EQ(out.ty, c.expected);
    }
}

TEST(ConcatMatrixVector, MixedFormsGiveFloatAndLeaveTheCallersIdentityFixed) {
    const MATRIX identity = MATRIX::identity(false);
    MATRIX scaled = MATRIX::floating(2.0f, 0, 0, 0.5f, 10, 20);
    MATRIX translate = MATRIX::fixed(0x10000, 0, 0, 0x10000, 3, 5);
    MATRIX out;
    EXPECT_EQ(concatMatrixVector(identity, scaled, out), 1);
    EXPECT_EQ(identity.isFloat, 0u);
    EXPECT_EQ(identity._fixed.a, 0x10000);
    EXPECT_EQ(out.isFloat, 1u);
    EXPECT_FLOAT_EQ(out._fp.a, 2.0f);
    EXPECT_EQ(out.tx, 10);
    // A point through the translation first, then the scale.
    EXPECT_EQ(concatMatrixVector(translate, scaled, out), 1);
    EXPECT_EQ(translate.isFloat, 0u);
    EXPECT_EQ(out.tx, 16);
    EXPECT_EQ(out.ty, 22); // 20 + round(2.5) ties to even
    // MATRIX::concat under the vector switch keeps the operands' forms too.
    {
        const bool was = useVectorKernels();
        setUseVectorKernels(true);
        MATRIX shared = MATRIX::identity(false);
        MATRIX::concat(shared, scaled, out);
        EXPECT_EQ(shared.isFloat, 0u);
        setUseVectorKernels(was);
    }
}

TEST(ConcatMatrixVector, FloatProductsUseTheRowVectorConvention) {
    const MATRIX m = MATRIX::floating(1, 2, 3, 4, 1, 1), n = MATRIX::floating(5, 6, 7, 8, 0, 0);
    MATRIX out;
    ASSERT_EQ(concatMatrixVector(m, n, out), 1);
    EXPECT_FLOAT_EQ(out._fp.a, 1 * 5 + 2 * 7);
    EXPECT_FLOAT_EQ(out._fp.b, 1 * 6 + 2 * 8);
    EXPECT_FLOAT_EQ(out._fp.c, 3 * 5 + 4 * 7);
    EXPECT_FLOAT_EQ(out._fp.d, 3 * 6 + 4 * 8);
    EXPECT_EQ(out.tx, 12); // 1·5 + 1·7
    EXPECT_EQ(out.ty, 14);
}

} // namespace
} // namespace player
