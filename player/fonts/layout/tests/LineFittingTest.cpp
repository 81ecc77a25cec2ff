// Justification policies and line fitting, driven as a text block drives
// them: a buffer of analysed text with fixed advances, fitted line by line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutFontSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

constexpr Fixed11 kPx = 2048;
constexpr Fixed11 kAdvance = 10 * kPx; // every character is 10 px wide
constexpr Fixed11 kSize = 10 * kPx;    // at a 10 px font

const LocaleRecord* locale(const char* tag) {
    return parseLocale(tag, static_cast<int32_t>(std::strlen(tag)));
}

// A text block's buffer: analysed, every character mapped with one advance.
struct Block {
    CountingAllocator heap;
    GlyphBuffer* buffer = nullptr;
    JustificationPolicy* policy = nullptr;

    Block(const std::u32string& text, const char* language, int32_t mode = kJustifyAllButLast) {
        buffer = test::bufferOf(&heap, text);
        analyseText(buffer, 0, buffer->length);
        for (int32_t i = 0; i < buffer->length; ++i) {
            GlyphEntry& e = buffer->entry(i);
            e.flags = (e.flags & ~7u) | kGlyphMapped;
            e.xAdvance = kAdvance;
            e.fontSize = kSize;
        }
        int32_t err = 0;
        policy = createSpacePolicy(&heap, &err, locale(language));
        setLineJustification(policy, mode);
        prepareLineBreaking(buffer, 0, buffer->length, policy);
    }
    ~Block() {
        releasePolicy(policy);
        buffer->destroy();
        EXPECT_EQ(heap.live, 0);
    }
    int32_t fit(Fixed11 width, LineResult* r, int32_t start = 0, const TabProvider* tabs = nullptr,
                const DecimalProvider* decimal = nullptr) {
        return fitLine(buffer, start, buffer->length, width, true, false, policy, tabs, decimal, nullptr, r);
    }
};

TEST(JustificationPolicy, FrenchSpacesBindToPunctuationEnglishOnesDoNot) {
    Block fr(U"mot : fin", "fr");
    EXPECT_EQ(justificationClass(fr.buffer, 3), kJustifyTightSpace);
    EXPECT_EQ(fr.buffer->breakOpportunity(4), 1); // no break between the space and the colon
    EXPECT_EQ(justificationClass(fr.buffer, 5), kJustifySpace);
    EXPECT_EQ(fr.buffer->breakOpportunity(6), 2);
    Block bang(U"oui !", "fr");
    EXPECT_EQ(justificationClass(bang.buffer, 3), kJustifyBangSpace);
    EXPECT_EQ(bang.buffer->breakOpportunity(4), 1);

    Block en(U"mot : fin", "en");
    EXPECT_EQ(justificationClass(en.buffer, 3), kJustifySpace);
    EXPECT_EQ(justificationClass(en.buffer, 5), kJustifySpace);
    EXPECT_EQ(en.buffer->breakOpportunity(6), 2);
    // Tabs, line ends and other white space.
    Block mixed(U"a\tb\u00A0c\n", "en");
    EXPECT_EQ(justificationClass(mixed.buffer, 1), kJustifyTab);
    EXPECT_EQ(justificationClass(mixed.buffer, 3), kJustifyTightSpace);
    EXPECT_EQ(justificationClass(mixed.buffer, 5), kJustifyLineEnd);
    EXPECT_EQ(mixed.buffer->breakOpportunity(6), 3);
}

TEST(JustificationPolicy, RecordsAndSetters) {
    CountingAllocator heap;
    int32_t err = 0;
    JustificationPolicy* p = createSpacePolicy(&heap, &err, locale("en"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lineJustification(p), kJustifyAllButLast);
    const SpacingRule* space = p->classSpacing(p, kJustifySpace);
    EXPECT_EQ(space->minimum, 1024); // spaces stretch from half to one and a half of their width
    EXPECT_EQ(space->maximum, 3072);
    EXPECT_TRUE(p->noLetterSpacing(p));
    EXPECT_TRUE(p->mayHang(p, kJustifySpace));
    EXPECT_EQ(p->pairSpacing(p, kJustifyTab, 0, 0), nullptr);
    setSpaceSpacing(p, 1, 0, 2048, 4096);
    EXPECT_EQ(p->space.maximum, 4096);
    EXPECT_EQ(p->space.shrinkBand, 0);
    setSpaceSpacing(p, 0, 1, 2, 3);
    EXPECT_EQ(p->tightSpace.hangLevel, 1);
    setLetterSpacing(p, 0, 0, 2048);
    EXPECT_FALSE(p->noLetterSpacing(p));
    releasePolicy(p);
    JustificationPolicy* th = createSpacePolicy(&heap, &err, locale("th"));
    EXPECT_EQ(th->letterSpace.maximum, 2048);
    releasePolicy(th);

    JustificationPolicy* ea = createEastAsianPolicy(&heap, &err);
    EXPECT_FALSE(ea->mayHang(ea, 24));
    setIdeographicSpaceHang(ea, 1);
    EXPECT_TRUE(ea->mayHang(ea, 24));
    EXPECT_TRUE(ea->mayHang(ea, 38));
    EXPECT_EQ(eastAsianJustificationClass(0x3002, false), 38);
    EXPECT_EQ(eastAsianJustificationClass(0x4E00, true), 37);
    EXPECT_EQ(eastAsianJustificationClass(U'a', false), 30);
    EXPECT_EQ(eastAsianTrimClass(0x300C, false), 1);
    EXPECT_EQ(eastAsianTrimClass(U'a', false), 3);
    EXPECT_NE(ea->pairSpacing(ea, 37, 37, 0), nullptr);
    EXPECT_EQ(ea->pairSpacing(ea, 10, 37, 0), nullptr); // never spaced after an opening bracket
    releasePolicy(ea);
    EXPECT_EQ(heap.live, 0);

    heap.failAfter = 0;
    EXPECT_EQ(createSpacePolicy(&heap, &err, nullptr), nullptr);
    EXPECT_NE(err, 0);
}

TEST(LineFitting, ThaiLinesJustifyByLetterSpacingUpToAnEm) {
    Block th(U"\u0E01\u0E02\u0E04\u0E07", "th", kJustifyAllLines);
    LineResult r;
    EXPECT_EQ(th.fit(4 * kAdvance + 3 * kSize, &r), 4);
    EXPECT_EQ(lineWidth(th.buffer, 0, 4), 4 * kAdvance + 3 * kSize);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(th.buffer->entry(i).spaceAfter, kSize) << i;
    EXPECT_EQ(th.buffer->entry(3).spaceAfter, 0);
    // English has no letter spacing: the same line stays at its natural width.
    Block en(U"abcd", "en", kJustifyAllLines);
    EXPECT_EQ(en.fit(4 * kAdvance + 3 * kSize, &r), 4);
    EXPECT_EQ(lineWidth(en.buffer, 0, 4), 4 * kAdvance);
}

TEST(LineFitting, ShortLastLineEndsAtTheTextUnjustified) {
    Block b(U"ab cd", "en");
    LineResult r;
    EXPECT_EQ(b.fit(1000 * kPx, &r), 5);
    EXPECT_TRUE(b.buffer->boundary(5).word2 & kBoundaryLineEnd);
    EXPECT_EQ(r.naturalWidth, 5 * kAdvance);
    EXPECT_EQ(r.fitWidth, 5 * kAdvance);
    EXPECT_EQ(lineWidth(b.buffer, 0, 5), 5 * kAdvance);
}

TEST(LineFitting, SpacesStretchShrinkAndHang) {
    // Two lines of "aaa bb  cc": the first ends after the two spaces, which hang.
    Block b(U"aaa bb  cc", "en", kJustifyAllLines);
    LineResult r;
    EXPECT_EQ(b.fit(6 * kAdvance, &r), 8);
    EXPECT_EQ(r.naturalWidth, 6 * kAdvance);
    EXPECT_TRUE(b.buffer->boundary(8).word2 & kBoundaryLineEnd);
    EXPECT_EQ(lineWidth(b.buffer, 0, 6), 6 * kAdvance);
    // A quarter of a space more: the space stretches by it.
    EXPECT_EQ(b.fit(6 * kAdvance + kAdvance / 4, &r), 8);
    EXPECT_EQ(b.buffer->entry(3).spaceAfter, kAdvance / 4);
    // Half a space less still fits: the space shrinks to half.
    EXPECT_EQ(b.fit(6 * kAdvance - kAdvance / 2, &r), 8);
    EXPECT_EQ(b.buffer->entry(3).spaceAfter, -kAdvance / 2);
    EXPECT_EQ(lineWidth(b.buffer, 0, 6), 6 * kAdvance - kAdvance / 2);
    // Too narrow even shrunk: the first word alone.
    EXPECT_EQ(b.fit(5 * kAdvance, &r), 4);
    EXPECT_TRUE(b.buffer->boundary(4).word2 & kBoundaryLineEnd);
}

struct OneStop {
    TabStop stop;
    static bool next(void* self, Fixed11 natural, TabStop* out) {
        auto* s = static_cast<OneStop*>(self);
        if (s->stop.position <= natural) return false;
        *out = s->stop;
        return true;
    }
};

bool isFullStop(void* self, uint32_t offset, uint32_t decimalCharacter) {
    const auto* text = static_cast<const std::u32string*>(self);
    return offset < text->size() && (*text)[offset] == decimalCharacter;
}

TEST(LineFitting, TabStops) {
    // A stop beyond the width: the tab takes the rest of the line.
    {
        Block b(U"a\tb", "en");
        OneStop stop{{500 * kPx, 1, 0}};
        TabProvider tabs{&stop, OneStop::next, false};
        LineResult r;
        EXPECT_EQ(b.fit(100 * kPx, &r, 0, &tabs), 2);
        EXPECT_EQ(b.buffer->entry(1).xAdvance, 100 * kPx - kAdvance);
        EXPECT_EQ(b.buffer->breakOpportunity(2), 2);
    }
    // A decimal tab puts the full stop of 123.45 on the stop.
    {
        const std::u32string text = U"\t123.45";
        Block b(text, "en");
        OneStop stop{{100 * kPx, 3, U'.'}};
        TabProvider tabs{&stop, OneStop::next, false};
        DecimalProvider decimal{const_cast<std::u32string*>(&text), isFullStop};
        LineResult r;
        EXPECT_EQ(b.fit(300 * kPx, &r, 0, &tabs, &decimal), 7);
        EXPECT_EQ(lineWidth(b.buffer, 0, 4), 100 * kPx); // the pen at the full stop
        EXPECT_EQ(r.naturalWidth, 100 * kPx + 3 * kAdvance);
    }
    // End and center alignment.
    for (const auto& [alignment, expected] :
         {std::pair{4, 100 * kPx - 2 * kAdvance}, std::pair{2, 100 * kPx - kAdvance}}) {
        Block b(U"\tab", "en");
        OneStop stop{{100 * kPx, alignment, 0}};
        TabProvider tabs{&stop, OneStop::next, false};
        LineResult r;
        b.fit(300 * kPx, &r, 0, &tabs);
        EXPECT_EQ(b.buffer->entry(0).xAdvance, expected) << alignment;
    }
}

// A provider offering one hyphenated form of the overflowing word.
struct Hyphenation {
    CountingAllocator* heap;
    GlyphBuffer* form = nullptr;
    int32_t begins = 0, produced = 0, released = 0;
    uint32_t textStart = 0, textEnd = 0;
    bool offered = false;
    static bool begin(void* self, uint32_t start, uint32_t end) {
        auto* h = static_cast<Hyphenation*>(self);
        ++h->begins;
        h->textStart = start;
        h->textEnd = end;
        h->offered = false;
        return true;
    }
    static bool next(void* self) {
        auto* h = static_cast<Hyphenation*>(self);
        if (h->offered) return false;
        return h->offered = true;
    }
    static GlyphBuffer* current(void* self, int32_t* first, int32_t* end) {
        auto* h = static_cast<Hyphenation*>(self);
        h->form = test::bufferOf(h->heap, U"def-ghij");
        analyseText(h->form, 0, h->form->length);
        for (int32_t i = 0; i < h->form->length; ++i) {
            h->form->entry(i).flags = (h->form->entry(i).flags & ~7u) | kGlyphMapped;
            h->form->entry(i).xAdvance = kAdvance;
            h->form->entry(i).fontSize = kSize;
        }
        *first = 0;
        *end = h->form->length;
        return h->form;
    }
    static void produce(void* self) { ++static_cast<Hyphenation*>(self)->produced; }
    static void release(void* self) {
        auto* h = static_cast<Hyphenation*>(self);
        ++h->released;
        if (h->form) h->form->destroy();
        h->form = nullptr;
    }
};

TEST(LineFitting, ReplacementFormsShortenTheOverflowingWord) {
    Block b(U"abc defghij", "en");
    Hyphenation h{&b.heap};
    ReplacementProvider provider{&h,
                                 Hyphenation::begin,
                                 Hyphenation::next,
                                 Hyphenation::current,
                                 Hyphenation::produce,
                                 Hyphenation::release,
                                 0};
    LineResult r;
    const int32_t end = fitLine(b.buffer, 0, b.buffer->length, 8 * kAdvance, true, false, b.policy, nullptr,
                                nullptr, &provider, &r);
    EXPECT_EQ(h.begins, 1);
    EXPECT_EQ(h.textStart, 4u);
    EXPECT_EQ(h.textEnd, 11u);
    EXPECT_EQ(h.produced, 1);
    EXPECT_EQ(h.released, 1);
    EXPECT_EQ(end, 8); // "abc def-"
    EXPECT_EQ(b.buffer->code(7), U'-');
    EXPECT_EQ(b.buffer->length, 12);
    EXPECT_EQ(r.bufferEnd, 12);
    EXPECT_EQ(r.naturalWidth, 8 * kAdvance);
    // Fitting the same start again first undoes the form.
    fitLine(b.buffer, 0, b.buffer->length, 20 * kAdvance, true, false, b.policy, nullptr, nullptr, nullptr,
            &r);
    EXPECT_EQ(b.buffer->length, 11);
    EXPECT_EQ(r.lineEnd, 11);
}

TEST(LineFitting, AFormInsideTheTextKeepsTheBreakAfterItAndAFirstWordTakesFormsToo) {
    // The word between two breaks of a longer text: the next line runs on
    // past the form's end, which is no end of the text.
    Block b(U"abc defghij klm", "en");
    Hyphenation h{&b.heap};
    ReplacementProvider provider{&h,
                                 Hyphenation::begin,
                                 Hyphenation::next,
                                 Hyphenation::current,
                                 Hyphenation::produce,
                                 Hyphenation::release,
                                 0};
    LineResult r;
    EXPECT_EQ(fitLine(b.buffer, 0, b.buffer->length, 8 * kAdvance, true, false, b.policy, nullptr, nullptr,
                      &provider, &r),
              8);
    const int32_t afterForm = 12; // the form stands for the word and its space
    EXPECT_EQ(b.buffer->breakOpportunity(afterForm), 2);
    EXPECT_EQ(fitLine(b.buffer, 8, b.buffer->length, 20 * kAdvance, true, false, b.policy, nullptr, nullptr,
                      nullptr, &r),
              b.buffer->length);
    // A first word wider than the line takes a form from the line's start.
    Block word(U"defghij", "en");
    Hyphenation first{&word.heap};
    ReplacementProvider fromStart{&first,
                                  Hyphenation::begin,
                                  Hyphenation::next,
                                  Hyphenation::current,
                                  Hyphenation::produce,
                                  Hyphenation::release,
                                  0};
    EXPECT_EQ(fitLine(word.buffer, 0, word.buffer->length, 5 * kAdvance, false, false, word.policy, nullptr,
                      nullptr, &fromStart, &r),
              4); // "def-"
    EXPECT_EQ(first.textStart, 0u);
    EXPECT_EQ(r.naturalWidth, 4 * kAdvance);
}

TEST(LineFitting, BaselinesOfTextAndGraphics) {
    test::TestFace f(test::layoutFontPath("carets.ttf"));
    ASSERT_NE(f.face, nullptr);
    int32_t values[6];
    computeLineBaselines(f.face, 20 * kPx, 3, false, values);
    EXPECT_EQ(values[3], 0); // the dominant (roman) baseline is the origin
    EXPECT_GT(values[4], 0); // the ascent above it
    EXPECT_LT(values[5], 0); // the descent below
    int32_t err = 0;
    const int32_t em = faceUnitsPerEm(nullptr, f.face);
    EXPECT_EQ(values[4],
              longMulDiv(faceBaseline(&err, f.face, 4, false) - faceBaseline(&err, f.face, 3, false),
                         20 * kPx, em));

    CountingAllocator heap;
    GlyphBuffer* b = test::bufferOf(&heap, U"ab");
    b->setBaselineShift(0, 100, 0x304); // aligned on the ascent, dominant roman
    int32_t box[4] = {0, 10 * kPx, 30 * kPx, -5 * kPx};
    b->entry(1).flags = (b->entry(1).flags & ~7u) | kGlyphGraphic;
    b->entry(1).payload = box;
    const int32_t line[6] = {1, 2, 3, 0, 40 * kPx, -9 * kPx};
    placeOnBaselines(b, 0, 2, line);
    EXPECT_EQ(b->attributes(0).verticalBaselineOffset, 40 * kPx + 100);
    EXPECT_EQ(b->attributes(1).verticalBaselineOffset, 5 * kPx); // minus the box bottom, on roman
    b->entry(1).payload = nullptr;
    b->destroy();
    EXPECT_EQ(heap.live, 0);
}

// Every justified line of a block reaches its target to the unit.
TEST(LineFitting, JustifiedLinesOfABlockMeetTheirTarget) {
    const std::u32string text =
        U"The quick brown fox jumps over the lazy dog while seven wizards quietly hex a jumbled "
        U"pack of boxes; then again, sphinx of black quartz, judge my vow, and a few more words.";
    for (const Fixed11 width : {137 * kPx + 5, 203 * kPx, 311 * kPx + 1023}) {
        Block b(text, "en", kJustifyAllButLast);
        int32_t start = 0, lines = 0;
        while (start < b.buffer->length && lines < 100) {
            LineResult r;
            const int32_t end = b.fit(width, &r, start);
            ASSERT_GT(end, start);
            int32_t drawn = end;
            while (drawn > start && b.policy->mayHang(b.policy, justificationClass(b.buffer, drawn - 1)))
                --drawn;
            bool hasSpace = false;
            for (int32_t i = start; i < drawn; ++i) hasSpace |= b.buffer->code(i) == U' ';
            if (end < b.buffer->length && hasSpace)
                EXPECT_NEAR(lineWidth(b.buffer, start, drawn), width, 1)
                    << "line " << lines << " width " << width;
            else
                EXPECT_LE(lineWidth(b.buffer, start, drawn), std::max(width, r.naturalWidth));
            start = end;
            ++lines;
        }
        EXPECT_EQ(start, b.buffer->length);
        EXPECT_GT(lines, 3);
    }
}

} // namespace
} // namespace fonts
