// The shaping pipeline and the script shapers over the shaping micro fonts:
// substitute spaces, variation sequences, runs by script, kerning, the
// ligature conditions, the trim classes, fallback faces, Arabic joining,
// the Thai presentation forms, the Tibetan mark order.
#include <gtest/gtest.h>

#include <functional>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutFontSupport.h"

namespace fonts {
namespace {

using test::TestFace;

constexpr int32_t kPixel = 2048;

struct ShapeFont : TestFace {
    explicit ShapeFont(const std::string& name) : TestFace(test::layoutFontPath(name + ".ttf")) {}
};

// The text analysed, every entry in `face` at `pixels`, then `adjust`, then shaped.
GlyphBuffer* shaped(ShapeFont& f, const std::u32string& text, int32_t pixels = 20,
                    const std::function<void(GlyphBuffer*)>& adjust = {},
                    FallbackRegistry* registry = nullptr) {
    GlyphBuffer* b = test::bufferOf(&f.allocator, text);
    if (!b) return nullptr;
    analyseText(b, 0, b->length);
    for (int32_t i = 0; i < b->length; ++i) {
        b->entry(i).font = f.face;
        b->entry(i).fontSize = pixels * kPixel;
    }
    if (adjust) adjust(b);
    shapeRuns(b, 0, b->length, registry, 0);
    return b;
}

uint32_t glyphOf(ShapeFont& f, uint32_t c) {
    int32_t err = 0;
    return faceGlyphForChar(&err, f.face, c);
}

TEST(Shaping, SubstituteSpacesTakeTheirWidthFromTheFontSize) {
    ShapeFont f("shape-latin");
    GlyphBuffer* b = shaped(f, U"A\u2003A\u200BA");
    ASSERT_EQ(b->length, 5);
    EXPECT_EQ(b->kind(1), kGlyphSubstituteSpace);
    EXPECT_EQ(b->code(1), glyphOf(f, 0x20));
    EXPECT_EQ(b->entry(1).xAdvance, 20 * kPixel);
    // The zero width space is folded to a space of no advance before mapping.
    EXPECT_EQ(b->code(3), glyphOf(f, 0x20));
    EXPECT_EQ(b->entry(3).xAdvance, 0);
    // Alone in a mapping of its own it is a substitute space of width 0.
    GlyphBuffer* alone = test::bufferOf(&f.allocator, U"​");
    alone->entry(0).fontSize = 20 * kPixel;
    EXPECT_EQ(mapCluster(alone, 0, 1, f.face), 1);
    EXPECT_EQ(alone->kind(0), kGlyphSubstituteSpace);
    EXPECT_EQ(alone->entry(0).xAdvance, 0);
    alone->destroy();
    // Scaled from 600 units of 1000 at 20 px.
    EXPECT_EQ(b->entry(0).xAdvance, 12 * kPixel);
    b->destroy();
}

FontFace* provideFace(void* owner, FontAllocator*, int32_t*, void*, const void*) {
    return static_cast<FontFace*>(owner);
}

TEST(Shaping, AFontWithoutSpaceLeavesTheSpaceToTheFallbackFaces) {
    ShapeFont own("shape-no-space"), other("shape-latin");
    int32_t err = 0;
    FallbackRegistry* registry = FallbackRegistry::create(&own.allocator, &err, other.face, provideFace);
    ASSERT_NE(registry, nullptr);
    static int value;
    registry->addDefault(&value, &err);
    GlyphBuffer* b = shaped(own, U"A\u2003", 10, {}, registry);
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->entry(0).font, own.face);
    EXPECT_EQ(b->entry(1).font, other.face);
    EXPECT_EQ(b->kind(1), kGlyphSubstituteSpace);
    EXPECT_NE(b->entry(1).flags & kEntryFallbackMapped, 0u);
    EXPECT_EQ(b->entry(1).xAdvance, 10 * kPixel);
    b->destroy();
    // Without a registry the space stays in its own font, as glyph 0.
    b = shaped(own, U"A\u2003", 10);
    EXPECT_EQ(b->kind(1), kGlyphMapped);
    EXPECT_EQ(b->code(1), 0u);
    b->destroy();
    registry->destroy(nullptr);
}

TEST(Shaping, AVariationSequenceIsOneEntry) {
    ShapeFont with("shape-latin"), without("shape-gpos-kern");
    GlyphBuffer* b = shaped(with, U"A\uFE00V");
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), 3u); // A.alt
    b->destroy();
    b = shaped(without, U"A\uFE00V");
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), glyphOf(without, 'A'));
    b->destroy();
}

TEST(Shaping, LatinAndArabicAreTwoRunsWithTwoShapers) {
    ShapeFont f("shape-latin");
    // The digit between the Arabic letters takes their script.
    GlyphBuffer* b = shaped(f, U"AV \u0644\u0627 \u0628\u0661\u0628");
    ASSERT_EQ(b->length, 9);
    EXPECT_EQ(b->script(0), kScriptLatin);
    EXPECT_EQ(b->script(3), kScriptArabic);
    EXPECT_EQ(b->script(7), kScriptArabic);
    EXPECT_EQ(shaperOfScript(b->script(0)), 0);
    EXPECT_EQ(shaperOfScript(b->script(3)), 1);
    // Only the Arabic run went through the joining pass.
    EXPECT_EQ(shapingClass(b, 0), 0);
    EXPECT_EQ(shapingClass(b, 3), 1);
    EXPECT_EQ(shapingClass(b, 4), 3);
    EXPECT_EQ(scriptOpenTypeTag(kScriptArabic), openTypeTag("arab"));
    EXPECT_EQ(scriptOpenTypeTag(34), openTypeTag("lao "));
    EXPECT_EQ(scriptOpenTypeTag(3), kTagDflt);
    EXPECT_EQ(scriptOpenTypeTag(100), kTagDflt);
    b->destroy();
}

TEST(Shaping, KerningTablesAndAutomaticKerning) {
    // The kern table applies to Latin; a font with GPOS kern lookups never uses it.
    ShapeFont table("shape-latin"), gpos("shape-gpos-kern"), cjk("shape-cjk");
    GlyphBuffer* b = shaped(table, U"AV", 1);
    EXPECT_EQ(b->entry(0).xAdvance, mulDivRound(600 - 60, kPixel, 1000));
    b->destroy();
    b = shaped(gpos, U"AV", 1);
    EXPECT_EQ(b->entry(0).xAdvance, mulDivRound(600 - 100, kPixel, 1000));
    b->destroy();
    // CJK with automatic kerning gets none; kerning switched on gets the table's.
    b = shaped(cjk, U"\u4E00\u4E8C", 1);
    EXPECT_EQ(b->kerning(1), 0);
    EXPECT_EQ(b->entry(0).xAdvance, kPixel);
    b->destroy();
    b = shaped(cjk, U"\u4E00\u4E8C", 1, [](GlyphBuffer* g) { g->setKerning(1, 1); });
    EXPECT_EQ(b->entry(0).xAdvance, mulDivRound(900, kPixel, 1000));
    b->destroy();
}

TEST(Shaping, LigaturesFollowTheLigatureMask) {
    ShapeFont f("shape-latin");
    const uint32_t fi = 7;
    GlyphBuffer* b = shaped(f, U"fi");
    ASSERT_EQ(b->length, 1);
    EXPECT_EQ(b->code(0), fi);
    b->destroy();
    // Ligature level minimum: bit 1 absent.
    b = shaped(f, U"fi", 20, [](GlyphBuffer* g) { g->setLigatureMask(1, 1); });
    ASSERT_EQ(b->length, 2);
    EXPECT_NE(b->code(0), fi);
    b->destroy();
    b = shaped(f, U"f\u200Ci");
    for (int32_t i = 0; i < b->length; ++i) EXPECT_NE(b->code(i), fi);
    b->destroy();
}

TEST(Shaping, FullWidthPunctuationIsTrimmedByItsClass) {
    ShapeFont f("shape-latin");
    struct Case {
        uint32_t trim;
        int32_t advance, placement;
    } cases[] = {{2, 10, 0}, {1, 10, -5}, {0, 10, -10}, {3, 20, 0}};
    for (const Case& c : cases) {
        GlyphBuffer* b = shaped(f, U"\uFF0C", 20, [&](GlyphBuffer* g) {
            g->entry(0).flags2 = (g->entry(0).flags2 & ~3u) | c.trim;
        });
        EXPECT_EQ(b->entry(0).xAdvance, c.advance * kPixel) << c.trim;
        EXPECT_EQ(b->attributes(0).xPlacement, c.placement * kPixel) << c.trim;
        b->destroy();
    }
}

TEST(Shaping, FeatureMaskSelectsFeatures) {
    ShapeFont f("shape-latin");
    GlyphBuffer* b = test::bufferOf(&f.allocator, U"ab");
    FeatureMask mask = computeFeatureMask(b, 0, 2);
    // Defaults: common ligatures on, uncommon off, kerning automatic.
    EXPECT_TRUE(maskHas(mask, 8, 1));
    EXPECT_FALSE(maskHas(mask, 9, 1));
    EXPECT_FALSE(maskHas(mask, 6, 1));
    EXPECT_TRUE(maskHas(mask, 6, 2));
    EXPECT_FALSE(maskHas(mask, 3, 1));
    b->entry(1).flags2 |= 1u << 6; // digit case 1
    mask = computeFeatureMask(b, 0, 2);
    EXPECT_TRUE(maskHas(mask, 3, 1));
    const uint32_t tags[] = {openTypeTag("lnum"), openTypeTag("dlig"), openTypeTag("ccmp")};
    const FeatureCondition conditions[] = {{nullptr, 1, 3, 1}, {nullptr, 4, 9, 1}, {nullptr, 0, 0, 0}};
    uint32_t out[3];
    FeatureCondition outConditions[3];
    selectFeatures(mask, out, outConditions, tags, conditions, 3);
    EXPECT_EQ(out[0], tags[0]);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], tags[2]);
    b->destroy();
}

// ---- the script shapers

GlyphBuffer* analysed(FontAllocator* allocator, const std::u32string& text) {
    GlyphBuffer* b = test::bufferOf(allocator, text);
    if (b) analyseText(b, 0, b->length);
    return b;
}

TEST(ScriptShapers, ArabicJoiningClasses) {
    test::CountingAllocator allocator;
    struct Case {
        std::u32string text;
        std::vector<int32_t> classes;
    } cases[] = {
        {U"\u0644\u0627", {1, 3}},          // lam alef
        {U"\u0627\u0644", {0, 0}},          // alef lam
        {U"\u0628\u064E\u0628", {1, 4, 3}}, // a transparent mark keeps the join
        {U"\u0628\u0628\u0628", {1, 2, 3}}, {U"\u0628", {0}},
    };
    for (const Case& c : cases) {
        GlyphBuffer* b = analysed(&allocator, c.text);
        markArabicJoining(b, 0, b->length);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < b->length; ++i) got.push_back(shapingClass(b, i));
        EXPECT_EQ(got, c.classes);
        b->destroy();
    }
    // A graphic between two letters breaks the join.
    GlyphBuffer* b = analysed(&allocator, U"\u0628x\u0628");
    b->entry(1).flags = (b->entry(1).flags & ~7u) | kGlyphGraphic;
    markArabicJoining(b, 0, b->length);
    EXPECT_EQ(shapingClass(b, 0), 0);
    EXPECT_EQ(shapingClass(b, 2), 0);
    // Marks get the zero-advance bit, letters lose it.
    b->entry(1).flags = (b->entry(1).flags & ~7u) | kGlyphUnmapped;
    b->entry(0).flags |= kEntryInvisible;
    b->entry(1).code = 0x064E;
    markZeroAdvanceMarks(b, 0, 3);
    EXPECT_EQ(b->entry(0).flags & kEntryInvisible, 0u);
    EXPECT_NE(b->entry(1).flags & kEntryInvisible, 0u);
    b->destroy();
}

TEST(ScriptShapers, ThaiPresentationFormsWithoutGsub) {
    ShapeFont f("shape-thai");
    struct Case {
        std::u32string text;
        std::vector<uint32_t> characters; // what each glyph is the font's glyph of
    } cases[] = {
        {U"\u0E1B\u0E48", {0x0E1B, 0xF705}}, {U"\u0E1B\u0E34\u0E48", {0x0E1B, 0xF701, 0xF713}},
        {U"\u0E0D\u0E38", {0xF70F, 0x0E38}}, {U"\u0E01\u0E48", {0x0E01, 0xF70A}},
        {U"\u0E9B\u0EC8", {0x0E9B, 0x0EC8}}, // Lao is left as it is
    };
    for (const Case& c : cases) {
        GlyphBuffer* b = shaped(f, c.text);
        ASSERT_EQ(b->length, static_cast<int32_t>(c.characters.size()));
        for (int32_t i = 0; i < b->length; ++i)
            EXPECT_EQ(b->code(i), glyphOf(f, c.characters[i])) << i << " of " << test::utf8(c.text);
        b->destroy();
    }
}

TEST(ScriptShapers, SaraAmSplitsBeforeItsToneMarks) {
    test::CountingAllocator allocator;
    GlyphBuffer* b = analysed(&allocator, U"\u0E01\u0E48\u0E33");
    int32_t end = splitSaraAm(b, 0, b->length);
    EXPECT_EQ(end, 4);
    ASSERT_EQ(b->length, 4);
    EXPECT_EQ(b->code(0), 0x0E01u);
    EXPECT_EQ(b->code(1), 0x0E4Du);
    EXPECT_EQ(b->code(2), 0x0E48u);
    EXPECT_EQ(b->code(3), 0x0E32u);
    EXPECT_EQ(shapingClass(b, 2), 0x48);
    b->destroy();
}

TEST(ScriptShapers, TibetanMarksAreOrdered) {
    test::CountingAllocator allocator;
    struct Case {
        std::u32string text, want;
    } cases[] = {
        {U"\u0F40\u0F74\u0F71", U"\u0F40\u0F71\u0F74"},
        {U"\u0F74\u0F71", U"\u0F74\u0F71"},             // two entries: never reordered
        {U"\u0F40\u0F73", U"\u0F40\u0F71\u0F72"},       // decomposed
        {U"\u0F40\u0F77", U"\u0F40\u0FB2\u0F71\u0F80"}, // decomposed and ordered
    };
    for (const Case& c : cases) {
        GlyphBuffer* b = analysed(&allocator, c.text);
        int32_t end = orderTibetanMarks(b, 0, b->length);
        std::u32string got;
        for (int32_t i = 0; i < end; ++i) got.push_back(static_cast<char32_t>(b->code(i)));
        EXPECT_EQ(test::utf8(got), test::utf8(c.want));
        b->destroy();
    }
}

// ---- the Indic shaper

std::string glyphNames(ShapeFont& f, GlyphBuffer* b,
                       const std::vector<std::pair<uint32_t, std::string>>& names) {
    std::string out;
    for (int32_t i = 0; i < b->length; ++i) {
        std::string name = "?" + std::to_string(b->code(i));
        for (const auto& [glyph, n] : names)
            if (glyph == b->code(i)) name = n;
        out += (i ? " " : "") + name;
    }
    (void)f;
    return out;
}

TEST(IndicShaper, DevanagariRephHalfFormsAndJoiners) {
    ShapeFont f("indic-dev2");
    // Glyph order of make-layout-fonts.py.
    const std::vector<std::pair<uint32_t, std::string>> names = {{1, "ka"},     {2, "ssa"},   {3, "ra"},
                                                                 {4, "virama"}, {5, "isign"}, {6, "ka.half"},
                                                                 {7, "reph"},   {8, "rakar"}};
    struct Case {
        std::u32string text;
        std::string glyphs;
    } cases[] = {
        {U"\u0930\u094D\u0915", "ka reph"}, // the reph moves after the base
        // Before a virama that no half form took, the reph stays first.
        {U"\u0930\u094D\u0937\u094D\u0915", "reph ssa virama ka"},
        {U"\u0930\u094D\u0915\u094D\u0937", "ka.half ssa reph"},
        {U"\u0915\u094D\u0937", "ka.half ssa"},
        {U"\u0915\u094D\u200C\u0937", "ka virama ssa"}, // no half form across a non-joiner
        {U"\u0915\u094D", "ka virama"},                 // a final virama stays explicit
        {U"\u0915\u094D\u0930", "ka rakar"},
        {U"\u0915\u093F", "isign ka"},
    };
    for (const Case& c : cases) {
        GlyphBuffer* b = shaped(f, c.text);
        EXPECT_EQ(glyphNames(f, b, names), c.glyphs) << test::utf8(c.text);
        b->destroy();
    }
}

TEST(IndicShaper, NonJoinerMasksAroundTheVirama) {
    test::CountingAllocator allocator;
    GlyphBuffer* b = analysed(&allocator, U"\u0915\u094D\u200C\u0937");
    int32_t end = analyseIndicSyllables(b, 0, b->length);
    EXPECT_EQ(end, 3);
    ASSERT_EQ(b->length, 3);
    EXPECT_EQ(b->ligatureMask(1), 0);
    EXPECT_EQ(b->ligatureMask(2), 0);
    EXPECT_EQ(shapingClass(b, 0), 1);
    EXPECT_EQ(shapingClass(b, 1), 2);
    b->destroy();
    EXPECT_EQ(indicClass(0x0930), 0x71);
    EXPECT_EQ(indicClass(0x09B0), 0x51);
    EXPECT_EQ(indicClass(0x0B30), 0x51);
    EXPECT_EQ(indicClass(0x0B31), 0x01);
    EXPECT_EQ(indicClass(0x0B15), 0x41);
    EXPECT_EQ(indicClass(0x0905), 0x03);
    EXPECT_EQ(indicClass(0x0966), 0x00);
    EXPECT_EQ(indicClass(0x25CC), 0x01);
}

TEST(IndicShaper, OldScriptTagExchangesTheViramaAndTheForm) {
    ShapeFont f("indic-deva");
    GlyphBuffer* b = shaped(f, U"\u0915\u094D\u0930");
    EXPECT_EQ(glyphNames(f, b, {{1, "ka"}, {8, "rakar"}}), "ka rakar");
    b->destroy();
}

TEST(IndicShaper, BengaliTwoPartVowelIsSplitAndReorderedOnlyWithGsub) {
    ShapeFont with("indic-bng2"), without("indic-bng2-plain");
    const std::vector<std::pair<uint32_t, std::string>> names = {{1, "ka"}, {2, "e"}, {3, "aa"}, {4, "o"}};
    GlyphBuffer* b = shaped(with, U"\u0995\u09CB");
    EXPECT_EQ(glyphNames(with, b, names), "e ka aa");
    b->destroy();
    b = shaped(without, U"\u0995\u09CB");
    EXPECT_EQ(glyphNames(without, b, names), "ka e aa");
    b->destroy();
}

} // namespace
} // namespace fonts
