#include <gtest/gtest.h>

#include <random>
#include <vector>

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

} // namespace
} // namespace player
