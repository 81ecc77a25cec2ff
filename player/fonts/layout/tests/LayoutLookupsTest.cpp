// The OpenType layout lookups over the micro fonts of make-layout-fonts.py:
// every case of cases.tsv against hb-shape, then the engine's own rules
// (lookup order, feature sharing, language systems, skipping, component
// numbering, nesting bounds, the backtrack order of quirk fonts).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "player/fonts/layout/tests/LayoutFontSupport.h"

namespace fonts {
namespace {

using test::ShapedGlyph;
using test::shapeText;
using test::TestFace;

constexpr uint32_t kLatn = fontTag('l', 'a', 't', 'n');
constexpr uint32_t kHebr = fontTag('h', 'e', 'b', 'r');

std::u32string fromHex(const std::string& codes) {
    std::u32string text;
    std::stringstream in(codes);
    std::string hex;
    while (in >> hex) text.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    return text;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::stringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// Every micro font shaped with its features gives the reference shaper's
// glyphs, clusters, advances and offsets.
TEST(LayoutOracle, MicroFontsShapeAsTheReferenceShaper) {
    std::ifstream in(std::string(LAYOUT_FONT_DIR) + "/cases.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    int compared = 0;
    std::set<std::string> fontsSeen;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f = splitTabs(line);
        ASSERT_EQ(f.size(), 5u) << line;
        const std::string& font = f[0];
        bool rtl = f[3] == "rtl";
        std::u32string text = fromHex(f[4]);
        TestFace face(test::layoutFontPath(font + ".ttf"));
        ASSERT_NE(face.face, nullptr) << font;
        auto mine = shapeText(face, text, f[1], f[2], rtl, rtl ? kHebr : kLatn);
        std::string features = f[1] + (f[1].empty() || f[2].empty() ? "" : ",") + f[2];
        auto reference = test::referenceShape(test::layoutFontPath(font + ".ttf"), text, features, rtl);
        EXPECT_EQ(test::describe(mine.glyphs), test::describe(reference)) << font << " " << f[4];
        EXPECT_EQ(mine.error, 0) << font << " " << std::hex << mine.error;
        fontsSeen.insert(font);
        ++compared;
    }
    EXPECT_GE(compared, 60);
    EXPECT_GE(fontsSeen.size(), 23u);
}

// ---- the lookup engine

struct LookupFont : TestFace {
    explicit LookupFont(const std::string& name) : TestFace(test::layoutFontPath(name + ".ttf")) {}
};

TEST(LayoutLookups, LookupsRunInLookupListOrderAndSharedLookupsRunOnce) {
    LookupFont f("order");
    ASSERT_NE(f.face, nullptr);
    int32_t err = 0;
    TableStream* gsub = faceGsubTable(f.face);
    LayoutFeatureSet* set = buildFeatureSet(&f.allocator, &err, gsub, kLatn, kTagDfltLanguage, false);
    ASSERT_NE(set, nullptr);
    // liga (lookup 5) requested before ccmp (lookup 2): 2 runs first, a -> b -> c.
    const uint32_t ligaCcmp[] = {fontTag('l', 'i', 'g', 'a'), fontTag('c', 'c', 'm', 'p')};
    LayoutLookupList* list = buildLookupList(&f.allocator, &err, gsub, set, ligaCcmp, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_LT(list->offsets[0], list->offsets[1]);
    EXPECT_EQ(list->positions[0], 1);
    EXPECT_EQ(list->positions[1], 0);
    destroyLookupList(list);
    auto r = shapeText(f, U"a", "liga,ccmp", "", false);
    ASSERT_EQ(r.glyphs.size(), 1u);
    EXPECT_EQ(r.glyphs[0].glyph, 3u); // c
    // calt and clig share lookup 3: one group with both positions.
    const uint32_t shared[] = {fontTag('c', 'a', 'l', 't'), 0, fontTag('c', 'l', 'i', 'g')};
    list = buildLookupList(&f.allocator, &err, gsub, set, shared, 3);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->offsets[0], list->offsets[1]);
    EXPECT_EQ(list->positions[0], 0);
    EXPECT_EQ(list->positions[1], 2);
    destroyLookupList(list);
    destroyFeatureSet(set);
    EXPECT_EQ(err, 0);

    struct Recorder : LayoutFilter {
        int calls = 0;
        std::vector<int32_t> positions;
    } recorder;
    recorder.filter = [](LayoutFilter* self, GlyphBuffer*, const int32_t*, int32_t, const int32_t* positions,
                         int32_t count) -> int32_t {
        auto* r = static_cast<Recorder*>(self);
        ++r->calls;
        r->positions.assign(positions, positions + count);
        return 1;
    };
    GlyphBuffer* b = test::mappedBuffer(f, U"d", false);
    faceApplyLayoutFeatures(f.face, kTagGsub, kLatn, kTagDfltLanguage, shared, 3, b, 0, 1, 0, 1, &recorder);
    EXPECT_EQ(b->code(0), 5u); // d -> e once
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.positions, (std::vector<int32_t>{0, 2}));
    // A refusing filter stops the substitution.
    recorder.filter = [](LayoutFilter*, GlyphBuffer*, const int32_t*, int32_t, const int32_t*,
                         int32_t) -> int32_t { return 0; };
    b->entry(0).code = 4;
    faceApplyLayoutFeatures(f.face, kTagGsub, kLatn, kTagDfltLanguage, shared, 3, b, 0, 1, 0, 1, &recorder);
    EXPECT_EQ(b->code(0), 4u);
    b->destroy();
}

TEST(LayoutLookups, LanguageAndScriptFallBack) {
    LookupFont f("langsys");
    ASSERT_NE(f.face, nullptr);
    struct Case {
        uint32_t script, language, glyph;
    } cases[] = {
        {kLatn, fontTag('T', 'R', 'K', ' '), 10},           // z: the language's own LangSys
        {kLatn, fontTag('D', 'E', 'U', ' '), 9},            // y: the script's default LangSys
        {kLatn, kTagDfltLanguage, 9},                       // y
        {fontTag('c', 'y', 'r', 'l'), kTagDfltLanguage, 8}, // x: the script missing, DFLT
    };
    for (const Case& c : cases) {
        auto r = shapeText(f, U"a", "ccmp", "", false, c.script, c.language);
        ASSERT_EQ(r.glyphs.size(), 1u);
        EXPECT_EQ(r.glyphs[0].glyph, c.glyph) << std::hex << c.script << " " << c.language;
    }
    int32_t err = 0;
    EXPECT_EQ(faceHasLayoutScript(&err, f.face, true, kLatn), 1);
    EXPECT_EQ(faceHasLayoutScript(&err, f.face, true, fontTag('c', 'y', 'r', 'l')), 0); // no DFLT fallback
    const uint32_t ccmp[] = {fontTag('c', 'c', 'm', 'p')}, liga[] = {fontTag('l', 'i', 'g', 'a')};
    EXPECT_EQ(faceHasLayoutLookups(f.face, &err, kTagGsub, kLatn, kTagDfltLanguage, ccmp, 1), 1);
    EXPECT_EQ(faceHasLayoutLookups(f.face, &err, kTagGsub, kLatn, kTagDfltLanguage, liga, 1), 0);
    EXPECT_EQ(faceHasLayoutLookups(f.face, &err, kTagGpos, kLatn, kTagDfltLanguage, ccmp, 1), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(faceHasLayoutLookups(f.face, &err, fontTag('k', 'e', 'r', 'n'), kLatn, 0, ccmp, 1), 0);
    EXPECT_EQ(err, 0x03690603);
    err = 0;
    EXPECT_EQ(faceHasLayoutLookups(f.face, &err, kTagGsub, kLatn, 0, ccmp, 0), 0);
    EXPECT_EQ(err, 0x03690603);
}

TEST(LayoutLookups, UnlistedVrt2ServesVerticalRequestsOnly) {
    LookupFont f("vrt2-unlisted");
    ASSERT_NE(f.face, nullptr);
    ASSERT_NE(f.face->glyphLocator, nullptr);
    EXPECT_EQ(shapeText(f, U"a", "vert,vrt2", "", false).glyphs[0].glyph, 8u);
    EXPECT_EQ(shapeText(f, U"a", "vrt2", "", false).glyphs[0].glyph, 1u);
}

TEST(LayoutLookups, GdefClassCacheHoldsTheFirstRange) {
    LookupFont f("gsub-ligature");
    ASSERT_NE(f.face, nullptr);
    ASSERT_NE(f.face->gdefClassCache, nullptr);
    EXPECT_EQ(f.face->gdefClassCache->start, 1u);
    EXPECT_EQ(f.face->gdefClassCache->end, 11u);
    EXPECT_EQ(f.face->gdefClassCache->glyphClass, 1u);
    int32_t err = 0;
    TableStream* gdef = faceGdefTable(f.face);
    // Answers with and without the cache agree.
    for (uint32_t g = 0; g < 18; ++g)
        EXPECT_EQ(glyphClass(gdef, f.face->gdefClassCache, &err, g), glyphClass(gdef, nullptr, &err, g)) << g;
    EXPECT_EQ(glyphClass(gdef, nullptr, &err, 12), 2u);
    EXPECT_EQ(glyphClass(gdef, nullptr, &err, 14), 3u);
    EXPECT_EQ(err, 0);
}

TEST(LayoutLookups, MarkAttachmentLookupsAreSkippedWithoutMarks) {
    LookupFont f("gpos-mark-base");
    ASSERT_NE(f.face, nullptr);
    int32_t spent[2] = {0, 0};
    const std::u32string texts[2] = {U"ab", U"a\u0301"};
    for (int t = 0; t < 2; ++t) {
        GlyphBuffer* b = test::mappedBuffer(f, texts[t], false);
        int32_t err = 0;
        const uint32_t mark[] = {fontTag('m', 'a', 'r', 'k')};
        TableStream* gpos = faceGposTable(f.face);
        LayoutFeatureSet* set = buildFeatureSet(&f.allocator, &err, gpos, kLatn, kTagDfltLanguage, false);
        LayoutLookupList* list = buildLookupList(&f.allocator, &err, gpos, set, mark, 1);
        LayoutBudget budget{1000, false, 1000, 0};
        LayoutContext c{};
        c.buffer = b;
        c.tableTag = kTagGpos;
        c.table = gpos;
        c.err = &err;
        c.gdef = faceGdefTable(f.face);
        c.contextEnd = c.rangeEnd = b->length;
        c.allocator = &f.allocator;
        c.budget = &budget;
        runLookups(&c, list);
        spent[t] = static_cast<int32_t>(budget.tried);
        destroyLookupList(list);
        destroyFeatureSet(set);
        b->destroy();
        EXPECT_EQ(err, 0);
    }
    EXPECT_EQ(spent[0], 0);
    EXPECT_GT(spent[1], 0);
}

TEST(LayoutLookups, IgnoreMarksPairsTheBasesAroundAMark) {
    LookupFont f("gpos-pair-ignore-marks");
    auto r = shapeText(f, U"a\u0301b", "", "kern", false);
    ASSERT_EQ(r.glyphs.size(), 3u);
    EXPECT_EQ(r.glyphs[0].xAdvance, 450);
    EXPECT_EQ(r.glyphs[2].xAdvance, 520);
}

TEST(LayoutLookups, ReverseChainingIsUnsupportedAndChangesNothing) {
    LookupFont f("gsub-reverse");
    auto r = shapeText(f, U"abc", "calt", "", false);
    EXPECT_EQ(test::describe(r.glyphs), "[1=0+500|2=1+520|3=2+540]");
    EXPECT_EQ(r.error, 0x08161404);
}

TEST(LayoutLookups, MultipleSubstitutionRaisesTheRangeEnd) {
    LookupFont f("gsub-multiple");
    auto r = shapeText(f, U"a", "ccmp", "", false);
    EXPECT_EQ(r.gsubEnd, 3);
    EXPECT_EQ(test::describe(r.glyphs), "[8=0+600|9=0+610|10=0+620]");
    r = shapeText(f, U"bab", "ccmp", "", false);
    EXPECT_EQ(r.gsubEnd, 5);
}

TEST(LayoutLookups, LigatureCarets) {
    LookupFont f("carets");
    int32_t err = 0;
    int32_t carets[4] = {-1, -1, -1, -1};
    EXPECT_EQ(faceLigatureCarets(&err, f.face, 12, carets, 1), 2);
    EXPECT_EQ(carets[0], -1);
    EXPECT_EQ(faceLigatureCarets(&err, f.face, 12, carets, 4), 2);
    EXPECT_EQ(carets[0], 300);
    EXPECT_EQ(carets[1], 600);
    EXPECT_EQ(faceLigatureCarets(&err, f.face, 13, carets, 4), 0);
    EXPECT_EQ(err, 0);
    LookupFont plain("gsub-ligature");
    EXPECT_EQ(faceLigatureCarets(&err, plain.face, 12, carets, 4), 0);
}

// ---- the subtables

TEST(LayoutSubtables, SingleDeltaWrapsModulo65536) {
    LookupFont f("gsub-single-1");
    auto r = shapeText(f, U"e", "ccmp", "", false);
    ASSERT_EQ(r.glyphs.size(), 1u);
    EXPECT_EQ(r.glyphs[0].glyph, 4u); // 5 + 0xFFFF
}

TEST(LayoutSubtables, LigatureOverASkippedMarkKeepsTheMarkBehind) {
    LookupFont f("gsub-ligature");
    GlyphBuffer* b = test::mappedBuffer(f, U"f\u0301fi", false);
    const uint32_t liga[] = {fontTag('l', 'i', 'g', 'a')};
    int32_t end =
        faceApplyLayoutFeatures(f.face, kTagGsub, kLatn, kTagDfltLanguage, liga, 1, b, 0, 4, 0, 4, nullptr);
    EXPECT_EQ(end, 2);
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), 12u);
    EXPECT_EQ(b->code(1), 14u);
    EXPECT_EQ(b->ligatureComponent(1), 0);
    EXPECT_EQ(b->ligatureComponentCount(0), 3);
    b->destroy();
    // A mark after the second component belongs to component 1.
    b = test::mappedBuffer(f, U"ff\u0301i", false);
    end = faceApplyLayoutFeatures(f.face, kTagGsub, kLatn, kTagDfltLanguage, liga, 1, b, 0, 4, 0, 4, nullptr);
    EXPECT_EQ(end, 2);
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), 12u);
    EXPECT_EQ(b->ligatureComponent(1), 1);
    EXPECT_EQ(b->ligatureComponentCount(0), 3);
    b->destroy();
}

TEST(LayoutSubtables, PairWithoutSecondValueLetsTheSecondGlyphStartAPair) {
    LookupFont f("gpos-pair-1");
    auto r = shapeText(f, U"aba", "", "kern", false);
    EXPECT_EQ(test::describe(r.glyphs), "[1=0+450|2=1+500|1=2+500]");
}

TEST(LayoutSubtables, TwoMarksOnOneBase) {
    LookupFont f("gpos-mark-base");
    auto r = shapeText(f, U"a\u0301\u0323", "", "mark", false);
    ASSERT_EQ(r.glyphs.size(), 3u);
    EXPECT_EQ(r.glyphs[1].xOffset, 250 - 100 - 500);
    EXPECT_EQ(r.glyphs[1].yOffset, 700 - 500);
    EXPECT_EQ(r.glyphs[2].xOffset, 260 - 120 - 500);
    EXPECT_EQ(r.glyphs[2].yOffset, -50 + 10);
    EXPECT_EQ(r.glyphs[1].xAdvance, 0);
    EXPECT_EQ(r.glyphs[2].xAdvance, 0);
}

TEST(LayoutSubtables, CursiveChainOverThreeGlyphs) {
    LookupFont f("gpos-cursive");
    GlyphBuffer* b = test::mappedBuffer(f, U"abc", false);
    test::setAdvances(f, b);
    const uint32_t curs[] = {fontTag('c', 'u', 'r', 's')};
    faceApplyLayoutFeatures(f.face, kTagGpos, kLatn, kTagDfltLanguage, curs, 1, b, 0, 3, 0, 3, nullptr);
    EXPECT_FALSE(b->cursiveChain(0));
    EXPECT_TRUE(b->cursiveChain(1));
    EXPECT_TRUE(b->cursiveChain(2));
    EXPECT_TRUE(b->cursiveRoot(0));
    EXPECT_FALSE(b->cursiveRoot(1));
    EXPECT_FALSE(b->cursiveRoot(2));
    // Exit of a (500, 100) meets the entry of b (0, -50); exit of b (520, 200) the entry of c (10, 30).
    EXPECT_EQ(b->entry(0).xAdvance, 500);
    EXPECT_EQ(b->entry(1).xAdvance, 520);
    EXPECT_EQ(b->attributes(2).xPlacement, -10);
    EXPECT_EQ(test::describe(test::glyphsOf(b, false)), "[1=0+500|2=1@0,150+520|3=2@-10,320+530]");
    b->destroy();
}

// Runs one subtable of the font's first lookup of `type` at entry 0.
SubtableResult applyFirstSubtable(TestFace& f, GlyphBuffer* b, uint32_t type, int32_t* err) {
    TableStream* gsub = faceGsubTable(f.face);
    uint32_t list = readU16(gsub, err, 8);
    for (uint32_t i = 0; i < readU16(gsub, err, list); ++i) {
        uint32_t lookup = list + readU16(gsub, err, list + 2 + 2 * i);
        if (readU16(gsub, err, lookup) != type) continue;
        LayoutContext c{};
        c.buffer = b;
        c.tableTag = kTagGsub;
        c.table = gsub;
        c.err = err;
        c.gdef = faceGdefTable(f.face);
        c.contextEnd = c.rangeEnd = b->length;
        c.allocator = &f.allocator;
        c.markSet = 0xFFFF;
        c.subtable = lookup + readU16(gsub, err, lookup + 6);
        return applySubtable(&c, type);
    }
    ADD_FAILURE() << "no lookup of type " << type;
    return {};
}

TEST(LayoutSubtables, NestedRecordPastTheInputIsAnErrorButApplies) {
    LookupFont f("gsub-context-bad-index");
    GlyphBuffer* b = test::mappedBuffer(f, U"abc", false);
    int32_t err = 0;
    SubtableResult r = applyFirstSubtable(f, b, 5, &err);
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(r.next, 3);
    EXPECT_EQ(err, 0x05D61407);
    EXPECT_EQ(b->code(0), 8u); // the first record ran: a -> x
    EXPECT_EQ(b->code(1), 2u); // the second did not
    b->destroy();
}

TEST(LayoutSubtables, QuirkFontsMatchTheirBacktrackFarthestFirst) {
    LookupFont plain("gsub-backtrack"), quirk("gsub-backtrack-quirk");
    EXPECT_EQ(isFontCompilerQuirkFont(plain.face), 0);
    EXPECT_EQ(isFontCompilerQuirkFont(quirk.face), 1);
    struct Case {
        const char32_t* text;
        uint32_t plainThird, quirkThird;
    } cases[] = {
        {U"abc", 10, 3}, // nearest first: b then a
        {U"bac", 3, 10}, // stored in text order: b is the farthest
        {U"dec", 10, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shapeText(plain, c.text, "calt", "", false).glyphs[2].glyph, c.plainThird);
        EXPECT_EQ(shapeText(quirk, c.text, "calt", "", false).glyphs[2].glyph, c.quirkThird);
    }
}

// Lookups that reach themselves end at the nesting depth or the subtable
// budget, with the glyph-limit code, and leave a consistent buffer.
TEST(LayoutSubtables, RecursiveContextLookupsAreBounded) {
    struct Case {
        const char* font;
        int32_t code;
    } cases[] = {{"hostile-self", 0x0920140F}, {"hostile-mutual", 0x0920140F}, {"hostile-many", 0x0930140F}};
    for (const Case& c : cases) {
        LookupFont f(c.font);
        ASSERT_NE(f.face, nullptr);
        auto r = shapeText(f, U"aaaab", "calt", "", false);
        EXPECT_EQ(r.error, c.code) << c.font;
        EXPECT_EQ(r.gsubEnd, 5) << c.font;
        EXPECT_EQ(r.glyphs.size(), 5u);
    }
}

// Ligatures made while removals are deferred leave, once compacted, the
// buffer an immediate ligation leaves.
TEST(LayoutLookups, DeferredLigaturesCompactAsImmediateOnes) {
    test::CountingAllocator allocator;
    auto describeBuffer = [](GlyphBuffer* b) {
        std::ostringstream out;
        for (int32_t i = 0; i <= b->length; ++i) {
            out << std::hex << b->boundary(i).word1 << "/" << b->boundary(i).word2;
            if (i < b->length) out << " " << b->code(i) << ":" << b->componentCount(i) << " ";
        }
        return out.str();
    };
    std::string results[2];
    for (int deferred = 0; deferred < 2; ++deferred) {
        GlyphBuffer* b = test::bufferOf(&allocator, U"abcdefg");
        analyseText(b, 0, b->length);
        // The same ligatures, in the indices each mode has: b c, then d f
        // around e, then a with both ligatures (over a marked entry when deferred).
        b->deferRemovals = deferred == 1;
        b->ligate(1, 3, 100);
        const int32_t deferredList[] = {3, 5}, immediateList[] = {2, 4};
        b->ligateList(deferred ? deferredList : immediateList, 2, 101);
        b->ligate(0, deferred ? 4 : 3, 102);
        b->compactRemoved();
        EXPECT_EQ(b->removedCount, 0);
        results[deferred] = describeBuffer(b);
        b->destroy();
    }
    EXPECT_EQ(results[0].empty(), false);
    EXPECT_EQ(results[1], results[0]);
}

// Every allocation failure along a shaping run is reported and leaks nothing.
TEST(LayoutLookups, AllocationFailuresAreReported) {
    for (int32_t failAt = 0; failAt < 40; ++failAt) {
        LookupFont f("gpos-mark-ligature");
        ASSERT_NE(f.face, nullptr);
        GlyphBuffer* b = test::mappedBuffer(f, U"ff\u0301i", false);
        ASSERT_NE(b, nullptr);
        f.allocator.failAfter = failAt;
        const uint32_t liga[] = {fontTag('l', 'i', 'g', 'a')}, mark[] = {fontTag('m', 'a', 'r', 'k')};
        int32_t end = faceApplyLayoutFeatures(f.face, kTagGsub, kLatn, kTagDfltLanguage, liga, 1, b, 0, 4, 0,
                                              4, nullptr);
        EXPECT_EQ(end, b->length);
        faceApplyLayoutFeatures(f.face, kTagGpos, kLatn, kTagDfltLanguage, mark, 1, b, 0, end, 0, end,
                                nullptr);
        if (b->length == 4) {
            EXPECT_NE(b->error, 0) << failAt;
        }
        f.allocator.failAfter = -1;
        b->destroy();
    }
}

} // namespace
} // namespace fonts
