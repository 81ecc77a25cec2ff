// The gamma class tables of engine glyph images and the identity of a
// font's glyph data in the cache keys.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GlyphFrontFixture.h"
#include "player/fonts/glyphs/GlyphImages.h"

namespace player {
namespace {

TEST(GlyphImages, GammaClassTablesRiseThroughTheirMidTones) {
    EXPECT_EQ(gammaClassTable(0), nullptr);
    EXPECT_EQ(gammaClassTable(8), nullptr);
    const int32_t mid[7] = {82, 90, 120, 137, 145, 155, 163};
    for (int32_t c = 1; c <= 7; ++c) {
        const uint8_t* t = gammaClassTable(c);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
        EXPECT_EQ(t[128], mid[c - 1]) << c;
        for (int32_t i = 1; i < 256; ++i) ASSERT_GE(t[i], t[i - 1]) << c << " at " << i;
        if (c > 1) {
            for (int32_t i = 0; i < 256; ++i) ASSERT_GE(t[i], gammaClassTable(c - 1)[i]) << c << " at " << i;
        }
    }
    // Classes 4 to 7 raise every mid-tone, class 1 lowers them.
    for (int32_t i = 1; i < 255; ++i) {
        EXPECT_GE(gammaClassTable(4)[i], i) << i;
        EXPECT_LE(gammaClassTable(1)[i], i) << i;
    }
}

TEST(GlyphImages, ShapeHashCoversTheGlyphShapesOnly) {
    GlyphTestContent content;
    ShapeFont font(content,
                   {{'A', GlyphShape::box(0, -700, 600, 700)}, {'B', GlyphShape::box(0, -500, 300, 500)}});
    const uint32_t h = fontShapeHash(&font.record, &content);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(font.record.shapeHash, h) << "kept in the font";
    ShapeFont same(content,
                   {{'A', GlyphShape::box(0, -700, 600, 700)}, {'B', GlyphShape::box(0, -500, 300, 500)}});
    same.data.back() = 'Z'; // a different code table
    EXPECT_EQ(fontShapeHash(&same.record, &content), h);
    ShapeFont other(content,
                    {{'A', GlyphShape::box(0, -700, 600, 701)}, {'B', GlyphShape::box(0, -500, 300, 500)}});
    EXPECT_NE(fontShapeHash(&other.record, &content), h);
    EXPECT_EQ(content.errors, 0);
    // Offsets that point before the shapes or past the data.
    for (uint8_t bad : {uint8_t(2), uint8_t(0xF0)}) {
        ShapeFont broken(content, {{'A', GlyphShape::box(0, -700, 600, 700)}});
        broken.data[2] = bad;
        EXPECT_EQ(fontShapeHash(&broken.record, &content), 0u);
    }
    EXPECT_EQ(content.errors, 2);
    // Wide offsets with the top bit set.
    ShapeFont wide(content, {{'A', GlyphShape::box(0, -700, 600, 700)}}, 48, true);
    EXPECT_NE(fontShapeHash(&wide.record, &content), 0u);
    ShapeFont negative(content, {{'A', GlyphShape::box(0, -700, 600, 700)}}, 48, true);
    negative.data[7] = 0x80;
    EXPECT_EQ(fontShapeHash(&negative.record, &content), 0u);
    EXPECT_EQ(content.errors, 3);
}

TEST(GlyphImages, DataHashMixesEveryByteAndTheLength) {
    const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint32_t> seen;
    for (size_t n = 0; n <= 7; ++n) seen.push_back(glyphDataHash(bytes, n));
    EXPECT_EQ(seen[0], 0u);
    for (size_t i = 1; i < seen.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    const uint8_t zeros[4] = {0, 0, 0, 0};
    EXPECT_NE(glyphDataHash(zeros, 4), glyphDataHash(zeros, 3));
    SquareEngine engine;
    GlyphTestContent content;
    CharacterRecord a = engineFont(engine, content);
    EXPECT_EQ(fontShapeHash(&a, nullptr), glyphDataHash(a.fontData, a.fontDataLength));
}

} // namespace
} // namespace player
