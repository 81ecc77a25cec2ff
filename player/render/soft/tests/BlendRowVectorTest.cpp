#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "player/render/soft/raster/BlendKinds.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {
namespace {

WidePixel randomPixel(std::mt19937& rng, bool premultiplied) {
    const uint16_t a = uint16_t(rng() % 4 == 0 ? 255 : rng() % 4 == 0 ? 0 : rng() & 0xFF);
    auto lane = [&] { return uint16_t(premultiplied ? rng() % (a + 1u) : rng() & 0xFF); };
    return {lane(), lane(), lane(), a};
}

// The vector kinds against the scalar rows: premultiplied and arbitrary
// lanes, constant and varying sources, odd and even lengths.
TEST(BlendRowVector, EqualsTheScalarKinds) {
    std::mt19937 rng(41);
    for (uint8_t kind :
         {kBlendMultiply, kBlendScreen, kBlendLighten, kBlendDarken, kBlendAdd, kBlendAlpha, kBlendErase}) {
        for (int trial = 0; trial < 300; ++trial) {
            const int32_t n = 1 + int32_t(rng() % 37);
            const bool constant = trial % 3 == 0;
            const bool premultiplied = trial % 5 != 0;
            std::vector<WidePixel> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
            for (auto& p : src) p = randomPixel(rng, premultiplied);
            for (auto& p : dst) p = randomPixel(rng, premultiplied);
            std::vector<WidePixel> scalar = dst, vector = dst;
            setRasterVectorFlag(false);
            blendRow(src.data(), scalar.data(), n, kind, constant, nullptr);
            setRasterVectorFlag(true);
            blendRow(src.data(), vector.data(), n, kind, constant, nullptr);
            ASSERT_EQ(vector, scalar) << "kind " << int(kind) << " n " << n << " constant " << constant;
        }
    }
    EXPECT_FALSE(blendRowVector(nullptr, nullptr, 3, kBlendAdd, false));
    EXPECT_FALSE(blendRowVector(nullptr, nullptr, 8, kBlendOverlay, false));
}

// Every kind of the one list: its code is its position, its vector row (if
// any) equals its scalar row, the row equals the pixel blend, and a kind that
// is not one of the plain, layer or shader kinds has a row function of its
// own (a kind added to the list without one would draw source-over).
TEST(BlendKinds, EveryListedKindHasItsOwnRows) {
    struct Kind {
        int32_t code;
        const char* name;
    };
    const Kind kinds[] = {
#define X(code, name, text) {code, #name},
#include "player/render/soft/raster/BlendKinds.def"
#undef X
    };
    ASSERT_EQ(int32_t(std::size(kinds)), kBlendKindCount);
    std::mt19937 rng(7);
    for (int32_t position = 0; position < kBlendKindCount; ++position) {
        const Kind& k = kinds[position];
        ASSERT_EQ(k.code, position) << k.name;
        const uint8_t kind = uint8_t(k.code);
        const int32_t n = 64;
        std::vector<WidePixel> src(n), dst(n);
        for (auto& p : src) p = randomPixel(rng, true);
        for (auto& p : dst) p = randomPixel(rng, true);
        std::vector<WidePixel> scalar = dst, vector = dst, over = dst;
        setRasterVectorFlag(false);
        blendRow(src.data(), scalar.data(), n, kind, false, nullptr);
        blendRow(src.data(), over.data(), n, kBlendNormal, false, nullptr);
        setRasterVectorFlag(true);
        blendRow(src.data(), vector.data(), n, kind, false, nullptr);
        EXPECT_EQ(vector, scalar) << k.name;
        // (Without its shader the shader kind's row draws source-over, its
        // pixel blend a marker colour.)
        if (kind != kBlendShader) {
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(blendPixel(src[i], dst[i], kind, nullptr), scalar[i]) << k.name << " pixel " << i;
        }
        const bool composesOver = isPlainBlend(kind) || kind == kBlendLayer || kind == kBlendShader;
        EXPECT_EQ(scalar == over, composesOver) << k.name;
    }
}

} // namespace
} // namespace player
