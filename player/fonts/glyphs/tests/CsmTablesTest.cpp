// The advanced anti-aliasing tables: the built-in set, finding a table,
// bracketing a size, the font's table with its fallbacks and deriving the
// cutoffs a glyph is rendered with.
#include <gtest/gtest.h>

#include "GlyphFrontFixture.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/CsmTableSet.h"

namespace player {
namespace {

TEST(CsmTables, BuiltInSetHoldsTheFortyNineTablesInPixels) {
    CsmTableSet set;
    set.addBuiltInTables();
    ASSERT_EQ(set.size(), 49u);
    EXPECT_EQ(set.at(0)->name, "default");
    EXPECT_EQ(set.at(48)->name, "Windgdings");
    // "Arial" (italic) is list D: three dark entries then four light ones.
    const CsmFontTable* italic = set.find("Arial", 2);
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(italic, set.find("Arial", 0));
    ASSERT_EQ(italic->entries.size(), 7u);
    EXPECT_FLOAT_EQ(italic->entries[0].fontSize, 6 * (4.0f / 3.0f));
    EXPECT_EQ(italic->entries[0].colorType, 0);
    EXPECT_FLOAT_EQ(italic->entries[0].insideCutoff, 0.316f);
    EXPECT_FLOAT_EQ(italic->entries[0].outsideCutoff, -0.416f);
    EXPECT_EQ(italic->entries[3].colorType, 1);
    EXPECT_FLOAT_EQ(italic->entries[6].insideCutoff, 0.55f);
    // Filled once: a second fill adds nothing.
    set.addBuiltInTables();
    EXPECT_EQ(set.size(), 49u);
}

TEST(CsmTables, BracketsPickTheNearestEntriesOfTheColourType) {
    CsmFontTable t("T", 0);
    for (float s : {9.0f, 12.0f, 20.0f}) t.add(CsmEntry{s, 0, s / 100, -s / 100, 1, 0, 0});
    t.add(CsmEntry{3.0f, 1, 0.1f, -0.1f, 1, 0, 0});
    const CsmEntry* lo = nullptr;
    const CsmEntry* hi = nullptr;
    struct Case {
        float size;
        float lower, upper; // 0: none
    };
    for (Case c : {Case{12, 12, 20}, Case{10, 9, 12}, Case{5, 0, 9}, Case{25, 20, 0}}) {
        t.bracket(c.size, 0, lo, hi);
        EXPECT_EQ(lo ? lo->fontSize : 0, c.lower) << c.size;
        EXPECT_EQ(hi ? hi->fontSize : 0, c.upper) << c.size;
    }
    // A size of exactly 12 takes the 12 entry's cutoffs.
    t.bracket(12, 0, lo, hi);
    CsmEntry e;
    e.derive(0, 0, 12, lo, hi);
    EXPECT_FLOAT_EQ(e.adjustedInside, 0.12f);
    EXPECT_FLOAT_EQ(e.adjustedOutside, -0.12f);
    // Below the smallest entry only the upper one is found and used.
    t.bracket(5, 0, lo, hi);
    e.derive(0, 0, 5, lo, hi);
    EXPECT_FLOAT_EQ(e.fontSize, 9);
    EXPECT_FLOAT_EQ(e.adjustedInside, 0.09f);
    // Between 9 and 12 the cutoffs are interpolated.
    t.bracket(10.5f, 0, lo, hi);
    e.derive(0, 0, 10.5f, lo, hi);
    EXPECT_FLOAT_EQ(e.adjustedInside, 0.105f);
    // Equal sizes: the last of the lower ones, the first of the upper ones.
    CsmFontTable twins("T", 0);
    twins.add(CsmEntry{6, 1, 0.1f, -0.1f, 1, 0, 0});
    twins.add(CsmEntry{6, 1, 0.2f, -0.2f, 1, 0, 0});
    twins.add(CsmEntry{9, 1, 0.3f, -0.3f, 1, 0, 0});
    twins.add(CsmEntry{9, 1, 0.4f, -0.4f, 1, 0, 0});
    twins.bracket(7, 1, lo, hi);
    EXPECT_FLOAT_EQ(lo->insideCutoff, 0.2f);
    EXPECT_FLOAT_EQ(hi->insideCutoff, 0.3f);
}

TEST(CsmTables, SharpnessAndThicknessAreClampedBeforeTheyMoveTheCutoffs) {
    const CsmEntry base{16, 0, 0.5f, -0.5f, 1, 0, 0};
    CsmEntry a, b;
    a.derive(1000, 0, 10, &base, nullptr);
    b.derive(400, 0, 10, &base, nullptr);
    EXPECT_FLOAT_EQ(a.adjustedInside, b.adjustedInside);
    EXPECT_FLOAT_EQ(a.adjustedInside, 0.5f - 10 * 0.02f);
    EXPECT_FLOAT_EQ(a.adjustedOutside, -0.5f + 10 * 0.02f);
    a.derive(0, -500, 10, &base, nullptr);
    EXPECT_FLOAT_EQ(a.adjustedInside, 0.5f + 10 * 0.02f);
    EXPECT_FLOAT_EQ(a.adjustedOutside, -0.5f + 10 * 0.02f);
}

TEST(CsmTables, FindFallsBackToTheBoldItalicTableAndSettingABoldTableRefillsIt) {
    CsmTableSet set;
    CsmFontTable* boldItalic = set.reset("Face", 3);
    boldItalic->add(CsmEntry{});
    EXPECT_EQ(set.find("Face", 1), boldItalic);
    EXPECT_EQ(set.find("Face", 0), nullptr);
    // Setting a bold table for the name replaces the bold-italic entries.
    CsmFontTable* bold = set.reset("Face", 1);
    EXPECT_EQ(bold, boldItalic);
    EXPECT_TRUE(bold->entries.empty());
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set.find("face", 3), nullptr) << "names compare byte for byte";
}

TEST(CsmTables, FontTableFallbacks) {
    Cinnabar renderer;
    GlyphTestContent content;
    ShapeFont font(content, {{'A', GlyphShape::box(0, -700, 600, 700)}});
    // A font with no table and no zone data: "Courier New".
    EXPECT_EQ(renderer.findFontTable(&content, "Nowhere Sans", &font.record),
              renderer.csmTables.find("Courier New", 0));
    // Hints 1 and 2 and others.
    content.hint = 1;
    EXPECT_EQ(renderer.findFontTable(&content, "Nowhere Sans", &font.record)->name, "Arial");
    content.hint = 2;
    EXPECT_EQ(renderer.findFontTable(&content, "Nowhere Sans", &font.record)->name, "Arial Black");
    content.hint = 3;
    EXPECT_EQ(renderer.findFontTable(&content, "Nowhere Sans", &font.record)->name, "default");
    // The content file's own table wins over the built-in one; bold and
    // italic flags choose style 3.
    CsmFontTable* own = content.tables.reset("Georgia", 3);
    font.record.fontFlags = 0x03;
    EXPECT_EQ(renderer.findFontTable(&content, "Georgia", &font.record), own);
    // Italic alone finds the file's bold-italic table first too.
    font.record.fontFlags = 0x02;
    EXPECT_EQ(renderer.findFontTable(&content, "Georgia", &font.record), own);
    font.record.fontFlags = 0;
    EXPECT_EQ(renderer.findFontTable(&content, "Georgia", &font.record),
              renderer.csmTables.find("Georgia", 0));
    EXPECT_EQ(renderer.findFontTable(&content, "Times New Roman", &font.record)->entries.size(), 7u);
    font.record.fontFlags = 0x02;
    EXPECT_EQ(renderer.findFontTable(&content, "Times New Roman", &font.record),
              renderer.csmTables.find("Times New Roman", 2));
    // An engine font always takes the built-in "Arial", even when script set
    // a table under its own name.
    SquareEngine engine;
    CharacterRecord engineRecord = engineFont(engine, content);
    content.tables.reset("Arial", 0)->add(CsmEntry{});
    EXPECT_EQ(renderer.findFontTable(&content, "Georgia", &engineRecord),
              renderer.csmTables.find("Arial", 0));
}

TEST(CsmTables, BracketForTextUsesTheRenderersTableWhenTheContentOverrides) {
    CsmTableSet builtIn;
    builtIn.addBuiltInTables();
    CsmFontTable own("Arial", 0);
    own.add(CsmEntry{12, 0, 0.9f, -0.9f, 1, 0, 0});
    const CsmEntry* lo = nullptr;
    const CsmEntry* hi = nullptr;
    own.bracketForText(&builtIn, true, false, 12, 0, lo, hi);
    EXPECT_FLOAT_EQ(lo->insideCutoff, 0.9f);
    own.bracketForText(&builtIn, true, true, 12, 0, lo, hi);
    EXPECT_NE(lo->insideCutoff, 0.9f);
    // Nothing of the colour type in the content file's table: the
    // renderer's table of the name answers for a node.
    own.bracketForText(&builtIn, true, false, 12, 1, lo, hi);
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->colorType, 1);
    own.bracketForText(&builtIn, false, false, 12, 1, lo, hi);
    EXPECT_EQ(lo, nullptr);
    EXPECT_EQ(hi, nullptr);
}

TEST(CsmTables, ColourTypeByLuminance) {
    EXPECT_EQ(csmColorType(0xFF000000), 0);
    EXPECT_EQ(csmColorType(0xFFFFFFFF), 1);
    // 30 x 255 + 59 x 200 = 19,450: still dark; 59 x 255 + 30 x 255 = 22,695 light.
    EXPECT_EQ(csmColorType(0xFFFFC800), 0);
    EXPECT_EQ(csmColorType(0xFFFFFF00), 1);
}

} // namespace
} // namespace player
