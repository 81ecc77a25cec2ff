// The analysis passes on small buffers: levels, clusters, words, scripts,
// kerning, rotation and control folding.
#include "player/fonts/layout/TextAnalysis.h"

#include <gtest/gtest.h>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts {
namespace {

using test::bufferOf;
using test::CountingAllocator;

class TextAnalysisTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (GlyphBuffer* b : buffers_) b->destroy();
        EXPECT_EQ(allocator_.live, 0);
    }
    GlyphBuffer* analysed(const std::u32string& text, int32_t level = 0) {
        GlyphBuffer* b = bufferOf(&allocator_, text, level);
        buffers_.push_back(b);
        analyseText(b, 0, b->length);
        return b;
    }
    static std::vector<int32_t> levels(const GlyphBuffer* b) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < b->length; ++i) out.push_back(b->resolvedLevel(i));
        return out;
    }
    static std::vector<int32_t> clusterStarts(const GlyphBuffer* b) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i <= b->length; ++i) {
            if (b->clusterStart(i)) out.push_back(i);
        }
        return out;
    }
    CountingAllocator allocator_;
    std::vector<GlyphBuffer*> buffers_;
};

TEST_F(TextAnalysisTest, BidiLevels) {
    // All Latin: no levels at base level 0, level 2 on an odd paragraph.
    EXPECT_EQ(levels(analysed(U"abc")), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(levels(analysed(U"abc", 1)), (std::vector<int32_t>{2, 2, 2}));
    // A digit after an Arabic letter is an Arabic number: level 2.
    GlyphBuffer* arabic = analysed(U"\u0627 1", 1);
    EXPECT_EQ(levels(arabic), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(arabic->baseLevelOf(0), 1);
    // Hebrew in a Latin paragraph.
    EXPECT_EQ(levels(analysed(U"ab \u05D0\u05D1 cd")), (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 0, 0}));
    // An override forces the type.
    EXPECT_EQ(levels(analysed(U"\u202Eab\u202C")), (std::vector<int32_t>{0, 1, 1, 1}));
}

TEST_F(TextAnalysisTest, FortyNestedEmbeddingsStopAtSixtyOne) {
    std::u32string text(40, U'\u202B');
    text += U"a";
    text += std::u32string(40, U'\u202C');
    text += U"b";
    GlyphBuffer* b = analysed(text);
    // The letter sits at 61 (then 62 for L on an odd level), and the 40
    // pops bring the level back to the paragraph's.
    EXPECT_EQ(b->resolvedLevel(40), 62);
    EXPECT_EQ(b->resolvedLevel(81), 0);
    // 31 pushes reach 61; the other 9 only overflow and are undone first.
    std::u32string partial(40, U'\u202B');
    partial += U"a";
    partial += std::u32string(9, U'\u202C');
    partial += U"\u05D0";
    GlyphBuffer* p = analysed(partial);
    EXPECT_EQ(p->resolvedLevel(50), 61);
    std::u32string deeper(40, U'\u202B');
    deeper += std::u32string(10, U'\u202C');
    deeper += U"\u05D0";
    GlyphBuffer* d = analysed(deeper);
    EXPECT_EQ(d->resolvedLevel(50), 59);
}

TEST_F(TextAnalysisTest, ClustersKeepConjunctsAndMarks) {
    EXPECT_EQ(clusterStarts(analysed(U"\u0915\u094D\u0937")), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(clusterStarts(analysed(U"\u0915\u094Da")), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(clusterStarts(analysed(U"e\u0301x\r\n\u1100\u1161\u11A8")),
              (std::vector<int32_t>{0, 2, 3, 5, 8}));
    // A Thai prepend vowel holds on to the consonant after it.
    EXPECT_EQ(clusterStarts(analysed(U"\u0E40\u0E01")), (std::vector<int32_t>{0, 2}));
    GlyphBuffer* b = analysed(U"e\u0301");
    EXPECT_FALSE(b->boundary(1).word1 & kBoundaryCaret);
}

TEST_F(TextAnalysisTest, WordsAndScripts) {
    GlyphBuffer* b = analysed(U"can't stop 3.5");
    std::vector<int32_t> words;
    for (int32_t i = 0; i < b->length; ++i) {
        if (b->wordStart(i)) words.push_back(i);
    }
    EXPECT_EQ(words, (std::vector<int32_t>{0, 5, 6, 10, 11}));

    // Digits and punctuation alone are Latin; a mark takes its base's script.
    GlyphBuffer* digits = analysed(U"12.5!");
    for (int32_t i = 0; i < digits->length; ++i) EXPECT_EQ(digits->script(i), kScriptLatin);
    GlyphBuffer* mixed = analysed(U"1 \u0410\u0301 b");
    EXPECT_EQ(mixed->script(0), 13); // the first decided script (Cyrillic)
    EXPECT_EQ(mixed->script(3), 13);
    EXPECT_EQ(mixed->script(4), 13);
    EXPECT_EQ(mixed->script(5), kScriptLatin);
}

TEST_F(TextAnalysisTest, AutomaticKerningIsOffNextToCjk) {
    GlyphBuffer* b = analysed(U"ab\u4E00c");
    EXPECT_EQ(b->kerning(1), 1);
    EXPECT_EQ(b->kerning(2), 0);
    EXPECT_EQ(b->kerning(3), 0); // after a Han character
}

TEST_F(TextAnalysisTest, AutoRotationTurnsWideCharactersOnly) {
    GlyphBuffer* b = analysed(U"a\u4E00");
    b->setRotation(0, 4);
    b->setRotation(1, 4);
    applyAutoRotation(b, 0, b->length, 1, 0);
    EXPECT_EQ(b->rotation(0), 0);
    EXPECT_EQ(b->rotation(1), 1);
}

TEST_F(TextAnalysisTest, ControlsFoldAndJoinersSetLigatureMasks) {
    // A zero width non-joiner between letters merges into the first one
    // (the line breaker marks no break before it) and blocks ligatures.
    GlyphBuffer* b = analysed(U"f\u200Ci");
    b->setBreakOpportunity(1, 1);
    int32_t end = foldControlsAndMirror(b, 0, b->length, 15, 0);
    EXPECT_EQ(end, 2);
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), static_cast<uint32_t>('f'));
    EXPECT_EQ(b->ligatureMask(1), 0);

    // Tabs and line ends become spaces; brackets mirror on odd levels.
    GlyphBuffer* c = analysed(U"\u05D0(\t", 1);
    foldControlsAndMirror(c, 0, c->length, 15, 0);
    EXPECT_EQ(c->code(1), static_cast<uint32_t>(')'));
    EXPECT_EQ(c->code(2), 0x20u);
    // A control that cannot merge shows as a zero-width space.
    GlyphBuffer* d = analysed(U"\u200Bx");
    foldControlsAndMirror(d, 0, d->length, 15, 0);
    EXPECT_EQ(d->code(0), 0x20u);
    EXPECT_TRUE(d->entry(0).flags & kEntryInvisible);
}

TEST_F(TextAnalysisTest, ParagraphsAndGroups) {
    GlyphBuffer* b = analysed(U"ab\r\ncd\u2029e");
    EXPECT_EQ(paragraphEnd(b, 0, b->length), 4);
    EXPECT_EQ(paragraphEnd(b, 4, b->length), 7);
    EXPECT_EQ(paragraphEnd(b, 7, b->length), 8);
    allocator_.options = 1; // the engine's option 3: one paragraph
    EXPECT_EQ(paragraphEnd(b, 0, b->length), b->length);
    allocator_.options = 0;

    // A group's content is analysed inside it and counts for the
    // left-to-right test.
    GlyphBuffer* g = bufferOf(&allocator_, U"x\u05D0\u05D1y");
    buffers_.push_back(g);
    EXPECT_FALSE(isLeftToRightOnly(g, 0, g->length));
    g->makeGroup(1, 3);
    EXPECT_FALSE(isLeftToRightOnly(g, 0, g->length));
    analyseText(g, 0, g->length);
    EXPECT_EQ(g->group(1)->resolvedLevel(0), 1);
    EXPECT_TRUE(g->group(1)->clusterStart(1));
    EXPECT_EQ(g->group(1)->script(0), kScriptHebrew);
}

TEST_F(TextAnalysisTest, BidiArraysThatCannotBeHadLeaveLevelsAtZero) {
    GlyphBuffer* b = bufferOf(&allocator_, U"\u05D0\u05D1", 1);
    buffers_.push_back(b);
    allocator_.failAfter = 0;
    analyseText(b, 0, b->length);
    allocator_.failAfter = -1;
    EXPECT_EQ(fontErrorModule(b->error), 31);
    EXPECT_EQ(fontErrorKind(b->error), FontErrOutOfMemory);
    EXPECT_EQ(b->resolvedLevel(0), 0);
    EXPECT_TRUE(b->clusterStart(1)); // the other passes still ran
}

} // namespace
} // namespace fonts
