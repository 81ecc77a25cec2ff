#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/RowConvert1555.h"

namespace player {
namespace {

// The per-pixel definition: saturating dither add, then the top five bits.
uint16_t expected1555(uint32_t s, int32_t x, int32_t y) {
    const uint32_t d = kDither1555[y & 3][x & 3];
    auto ch = [&](int shift) { return std::min<uint32_t>(((s >> shift) & 0xFF) + d, 255) >> 3; };
    return uint16_t(ch(16) << 10 | ch(8) << 5 | ch(0));
}

uint16_t convertOne(uint32_t s, int32_t x, int32_t y) {
    uint16_t out = 0xFFFF;
    convertRowTo1555({&out, &s, 1, y, x});
    return out;
}

TEST(ConvertRowTo1555, StatedPixels) {
    struct Case {
        uint32_t src;
        int32_t x, y;
        uint16_t expected;
    } cases[] = {
        {0xFF080808, 0, 0, 0x0421}, {0xFF080808, 1, 0, 0x0421}, {0xFF010101, 0, 0, 0x0421},
        {0xFF010101, 1, 0, 0x0000}, {0x00FFFFFF, 2, 1, 0x7FFF}, {0xFF000000, 0, 0, 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(convertOne(c.src, c.x, c.y), c.expected) << std::hex << c.src;
    // Opaque white stores 0x7FFF for every dither value.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(convertOne(0xFFFFFFFF, x, y), 0x7FFF);
}

TEST(ConvertRowTo1555, EveryChannelValueAndPhaseMatchesTheDefinition) {
    // Each byte value in each channel against each dither value: covers the
    // saturating byte add completely.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t s = 0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
                ASSERT_EQ(convertOne(s, x, y), expected1555(s, x, y)) << v << " at " << x << "," << y;
            }
        }
    }
}

TEST(ConvertRowTo1555, RowsOfEveryAlignmentAndLength) {
    std::mt19937 rng(5);
    std::vector<uint32_t> src(64);
    for (uint32_t& s : src) s = rng();
    for (int start = 0; start < 2; ++start) {
        for (int32_t count : {0, 1, 2, 3, 4, 5, 8, 13, 31}) {
            for (int32_t x = 0; x < 4; ++x) {
                std::vector<uint16_t> dst(80, 0xABCD);
                convertRowTo1555({dst.data() + 8 + start, src.data(), count, 6, x});
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(dst[size_t(8 + start + i)], expected1555(src[size_t(i)], x + i, 6))
                        << "start " << start << " count " << count << " x " << x << " i " << i;
                // Nothing outside the row is written.
                EXPECT_EQ(dst[size_t(7 + start)], 0xABCD);
                EXPECT_EQ(dst[size_t(8 + start + count)], 0xABCD);
            }
        }
    }
}

TEST(BlendRowTo1555, TransparentKeepsAndTranslucentBlendsTheUnwidenedDestination) {
    uint16_t dst[4] = {0x1234, 0x7FFF, 0x7FFF, 0x0421};
    const uint32_t src[4] = {0x00000000, 0x80404040, 0xFF102030, 0x01000000};
    blendRowTo1555({dst, src, 4, 1, 0});
    EXPECT_EQ(dst[0], 0x1234);
    // Destination 31 → 248, × 128 / 256 = 124, + 64 = 188, dither (1, 1) = 6 → 194 >> 3 = 24.
    EXPECT_EQ(dst[1], uint16_t(24 << 10 | 24 << 5 | 24));
    EXPECT_EQ(dst[2], expected1555(0xFF102030, 2, 1));
    // 8 × 255 / 256 = 7, + 0 + dither 3 = 10 → 1.
    EXPECT_EQ(dst[3], 0x0421);
    blendRowTo1555({dst, src, 0, 0, 0});
    EXPECT_EQ(dst[0], 0x1234);
}

} // namespace
} // namespace player
