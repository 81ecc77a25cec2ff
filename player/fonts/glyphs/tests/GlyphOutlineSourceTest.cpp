// Outline records of shape fonts and engine fonts, and the zones copied
// into them.
#include <gtest/gtest.h>

#include "GlyphFrontFixture.h"
#include "player/fonts/glyphs/GlyphOutlineSource.h"

namespace player {
namespace {

using namespace cinnabar;

TEST(GlyphOutlineSource, MovesAndEdgesOfAShapeGlyph) {
    GlyphTestContent content;
    GlyphShape lone;
    lone.move(10, 10).end();
    GlyphShape twice;
    twice.move(10, 10).move(10, 10, false).line(100, 0).line(0, 100).end();
    GlyphShape thrice;
    thrice.move(10, 10).move(10, 10, false).move(10, 10, false).line(100, 0).line(0, 100).end();
    GlyphShape curved;
    curved.move(0, 0).curve(50, -100, 50, 100).line(-100, 0).end();
    ShapeFont font(content, {{'a', lone}, {'b', twice}, {'c', thrice}, {'d', curved}});

    fonts::GlyphOutlineSource a(nullptr, &font.record, 'a');
    EXPECT_FALSE(a.fromShape(&content)) << "a lone move is no glyph";
    struct Case {
        uint16_t code;
        int32_t records, moves;
    };
    for (Case c : {Case{'b', 3, 1}, Case{'c', 4, 2}}) {
        fonts::GlyphOutlineSource s(nullptr, &font.record, c.code);
        ASSERT_TRUE(s.fromShape(&content));
        const CinnabarOutline* o = s.outline();
        EXPECT_EQ(o->recordCount, c.records) << char(c.code);
        EXPECT_EQ(o->contourCount, c.moves) << char(c.code);
        EXPECT_EQ(o->records[0].tag, kPathMove);
        EXPECT_EQ(o->records[c.moves].tag, kPathLine);
        EXPECT_FLOAT_EQ(o->emSize, 1024.0f);
        EXPECT_EQ(o->charCode, c.code);
    }
    fonts::GlyphOutlineSource d(nullptr, &font.record, 'd');
    ASSERT_TRUE(d.fromShape(&content));
    const CinnabarOutline* o = d.outline();
    ASSERT_EQ(o->recordCount, 3);
    EXPECT_EQ(o->records[1].tag, kPathQuad);
    EXPECT_FLOAT_EQ(o->records[1].cx, 50);
    EXPECT_FLOAT_EQ(o->records[1].cy, 100) << "y grows upwards";
    EXPECT_FLOAT_EQ(o->records[1].x, 100);
    EXPECT_FLOAT_EQ(o->records[1].y, 0);
    // The curve's box: it reaches down to font y -50 (record y 50).
    EXPECT_FLOAT_EQ(o->xMin, 0);
    EXPECT_FLOAT_EQ(o->xMax, 100);
    EXPECT_FLOAT_EQ(o->yMin, 0);
    EXPECT_FLOAT_EQ(o->yMax, 50);
    EXPECT_EQ(content.errors, 0);
}

TEST(GlyphOutlineSource, FineGridFontsDivideByTwenty) {
    GlyphTestContent content;
    GlyphShape s;
    s.move(0, 0).line(2048, 4096).line(-2048, 0).end();
    ShapeFont font(content, {{'x', s}}, 75);
    fonts::GlyphOutlineSource src(nullptr, &font.record, 'x');
    ASSERT_TRUE(src.fromShape(&content));
    EXPECT_FLOAT_EQ(src.outline()->records[1].x, 102.4f);
    EXPECT_FLOAT_EQ(src.outline()->records[1].y, -204.8f);
    EXPECT_FLOAT_EQ(src.outline()->yMin, -204.8f);
}

TEST(GlyphOutlineSource, UnmappedCharactersAndMalformedFonts) {
    GlyphTestContent content;
    ShapeFont font(content, {{'A', GlyphShape::box(0, -700, 600, 700)}});
    fonts::GlyphOutlineSource missing(nullptr, &font.record, 'Z');
    EXPECT_FALSE(missing.fromShape(&content));
    EXPECT_EQ(content.errors, 0);
    // A code table offset past the data.
    font.data[2] = 0xFF;
    font.data[3] = 0x7F;
    fonts::GlyphOutlineSource bad(nullptr, &font.record, 'A');
    EXPECT_FALSE(bad.fromShape(&content));
    EXPECT_EQ(content.errors, 1);
    // A glyph whose records run past the data: the code table first, then
    // the shape cut short.
    GlyphShape box = GlyphShape::box(0, -700, 600, 700);
    std::vector<uint8_t> data = {5, 0, 4, 0, 'A'};
    data.insert(data.end(), box.bytes.begin(), box.bytes.begin() + 8);
    font.record.fontData = data.data();
    font.record.fontDataLength = data.size();
    fonts::GlyphOutlineSource truncated(nullptr, &font.record, 'A');
    EXPECT_FALSE(truncated.fromShape(&content));
    EXPECT_EQ(content.errors, 2);
}

TEST(GlyphOutlineSource, EngineFontPathsScaleToTheEm) {
    GlyphTestContent content;
    SquareEngine engine;
    engine.path = {1, 5 << 16, 7 << 16, 2, 6 << 16, 7 << 16, 3, 6 << 16, 8 << 16, 5 << 16, 8 << 16, 9, 2, 0};
    CharacterRecord font = engineFont(engine, content);
    fonts::GlyphOutlineSource src(nullptr, &font, '#');
    ASSERT_TRUE(src.fromEngine(10));
    const CinnabarOutline* o = src.outline();
    ASSERT_EQ(o->recordCount, 3) << "an unknown tag is skipped with its values";
    EXPECT_FLOAT_EQ(o->records[0].x, 512);
    EXPECT_FLOAT_EQ(o->records[0].y, -716.8f);
    EXPECT_EQ(o->records[2].tag, kPathQuad);
    EXPECT_FLOAT_EQ(o->records[2].x, 512);
    EXPECT_FLOAT_EQ(o->records[2].cx, 614.4f);
    EXPECT_EQ(o->contourCount, 1);
    EXPECT_FLOAT_EQ(o->xMin, 512);
    EXPECT_FLOAT_EQ(o->yMin, -819.2f);
    EXPECT_FLOAT_EQ(o->yMax, -716.8f);
    // No glyph for the code, and an empty path.
    fonts::GlyphOutlineSource none(nullptr, &font, '?');
    EXPECT_FALSE(none.fromEngine(10));
    engine.path.clear();
    fonts::GlyphOutlineSource empty(nullptr, &font, '#');
    EXPECT_FALSE(empty.fromEngine(10));
}

TEST(GlyphOutlineSource, ZonesAreCopiedOrCleared) {
    GlyphTestContent content;
    ShapeFont font(content,
                   {{'A', GlyphShape::box(0, -700, 600, 700)}, {'B', GlyphShape::box(0, -700, 600, 700)}});
    content.zones['A'] = {{11, 22, 33, 44}, 3};
    for (uint16_t code : {uint16_t('A'), uint16_t('B')}) {
        fonts::GlyphOutlineSource src(nullptr, &font.record, code);
        ASSERT_TRUE(src.fromShape(&content));
        CinnabarOutline& o = *src.outline();
        o.zoneValues[0] = 99;
        applyZones(&content, &font.record, o);
        EXPECT_EQ(o.zoneValues[0], code == 'A' ? 11 : 0);
        EXPECT_EQ(o.zoneValues[3], code == 'A' ? 44 : 0);
        EXPECT_EQ(o.zoneFlags, code == 'A' ? 3u : 0u);
    }
}

} // namespace
} // namespace player
