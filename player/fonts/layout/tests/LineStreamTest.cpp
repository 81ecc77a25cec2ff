// The line glyph stream (recording, playback, visual order, caret
// clusters) and the XML dump written from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/LineStream.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/tests/LayoutFontSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

constexpr int32_t kPx = 2048;

// A buffer of mapped glyphs with codes, 10 px advances and caret extents.
GlyphBuffer* glyphLine(CountingAllocator* heap, const std::u32string& text, int32_t baseLevel = 0) {
    GlyphBuffer* b = test::bufferOf(heap, text, baseLevel);
    analyseText(b, 0, b->length);
    for (int32_t i = 0; i < b->length; ++i) {
        GlyphEntry& e = b->entry(i);
        e.flags = (e.flags & ~7u) | kGlyphMapped;
        e.xAdvance = e.extentAfter = 10 * kPx;
        e.fontSize = 12 * kPx;
        e.format[0] = 0xFFFF0000;
    }
    return b;
}

struct Played {
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> xs;
    std::vector<std::vector<int32_t>> clusters;
    std::vector<int32_t> flags;
    int32_t graphics = 0;
};

LineCallbacks recording(Played* p) {
    LineCallbacks cb;
    cb.self = p;
    cb.glyph = [](void* self, void*, uint32_t glyph, int32_t, const uint32_t*, int32_t x, int32_t, int32_t) {
        static_cast<Played*>(self)->glyphs.push_back(glyph);
        static_cast<Played*>(self)->xs.push_back(x);
    };
    cb.graphic = [](void* self, uint32_t, const uint32_t*, int32_t, int32_t, int32_t) {
        ++static_cast<Played*>(self)->graphics;
    };
    cb.flag = [](void* self, int32_t which) { static_cast<Played*>(self)->flags.push_back(which); };
    cb.cluster = [](void* self, int32_t l, int32_t c, int32_t r, int32_t s, int32_t e, int32_t, int32_t,
                    int32_t) {
        static_cast<Played*>(self)->clusters.push_back({l, c, r, s, e});
    };
    return cb;
}

TEST(LineStream, GlyphCodesAndRegistersWrittenOnce) {
    CountingAllocator heap;
    GlyphBuffer* b = glyphLine(&heap, U"abc");
    b->entry(0).code = 236;
    b->entry(1).code = 237;
    b->entry(2).code = 5;
    int face = 0;
    for (int32_t i = 0; i < 3; ++i) b->entry(i).font = &face;
    const uint32_t words[2] = {7, 9};
    LineStream* s = buildLineStream(b, 0, 3, 3, words);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lineWords[1], 9u);
    std::vector<int> ops(s->ops, s->ops + s->opCount);
    int fonts = 0, sizes = 0, wide = 0, short236 = 0;
    for (int op : ops) {
        fonts += op == 1;
        sizes += op == 2;
        wide += op == 18;
        short236 += op == 255;
    }
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(wide, 1);
    EXPECT_EQ(short236, 1);
    EXPECT_EQ(ops.back(), 0);
    // 236 takes one operand (x), 237 two (glyph, x): find them in order.
    Played p;
    playLineStream(s, recording(&p));
    EXPECT_EQ(p.glyphs, (std::vector<uint32_t>{236, 237, 5}));
    EXPECT_EQ(p.xs, (std::vector<int32_t>{0, 10 * kPx, 20 * kPx}));
    EXPECT_EQ(p.flags, (std::vector<int32_t>{0}));
    ASSERT_EQ(p.clusters.size(), 3u);
    EXPECT_EQ(p.clusters[1], (std::vector<int32_t>{10 * kPx, 15 * kPx, 20 * kPx, 1, 2}));

    // Playback with only some callbacks, or none, still reads every operand.
    Played only;
    LineCallbacks glyphsOnly;
    glyphsOnly.self = &only;
    glyphsOnly.glyph = recording(&only).glyph;
    playLineStream(s, glyphsOnly);
    EXPECT_EQ(only.xs, p.xs);
    playLineStream(s, LineCallbacks{});
    freeLineStream(&heap, s);
    b->destroy();
    EXPECT_EQ(heap.live, 0);
}

TEST(LineStream, RightToLeftLineDrawsTrailingSpacesAtItsLeftEnd) {
    CountingAllocator heap;
    GlyphBuffer* b = glyphLine(&heap, U"\u05D0\u05D1  ", 1);
    Played p;
    emitLine(b, 0, 2, 4, recording(&p));
    ASSERT_EQ(p.glyphs.size(), 4u);
    // The spaces first, left of the origin; then bet, then alef on the right.
    EXPECT_EQ(p.glyphs, (std::vector<uint32_t>{0x20, 0x20, 0x5D1, 0x5D0}));
    EXPECT_EQ(p.xs, (std::vector<int32_t>{-20 * kPx, -10 * kPx, 0, 10 * kPx}));
    b->destroy();
}

TEST(LineStream, EntriesMarkedRemovedAreLeftOutInEitherOrder) {
    // Entry 1 is merged away; the rest keep their visual order, whether
    // the line is walked in place (left to right) or reordered.
    struct Case {
        std::u32string text;
        int32_t baseLevel;
        std::vector<uint32_t> glyphs;
    };
    const Case cases[] = {
        {U"abcd", 0, {'a', 'c', 'd'}},
        {U"\u05D0\u05D1\u05D2\u05D3", 1, {0x5D3, 0x5D2, 0x5D0}},
    };
    for (const Case& c : cases) {
        CountingAllocator heap;
        GlyphBuffer* b = glyphLine(&heap, c.text, c.baseLevel);
        b->entry(1).flags |= kEntryRemoved;
        Played emitted, played;
        emitLine(b, 0, 4, 4, recording(&emitted));
        LineStream* s = buildLineStream(b, 0, 4, 4, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(playLineStream(s, recording(&played)));
        for (const Played* p : {&emitted, &played}) {
            EXPECT_EQ(p->glyphs, c.glyphs) << c.baseLevel;
            EXPECT_EQ(p->xs, (std::vector<int32_t>{0, 10 * kPx, 20 * kPx})) << c.baseLevel;
        }
        freeLineStream(&heap, s);
        b->destroy();
        EXPECT_EQ(heap.live, 0);
    }
}

TEST(LineStream, LigatureCaretsSplitTheClusters) {
    test::TestFace f(test::layoutFontPath("carets.ttf"));
    ASSERT_NE(f.face, nullptr);
    for (const bool withFont : {true, false}) {
        GlyphBuffer* b = test::mappedBuffer(f, U"ffi", false);
        const uint32_t liga = fontTag('l', 'i', 'g', 'a');
        int32_t end = faceApplyLayoutFeatures(f.face, kTagGsub, fontTag('l', 'a', 't', 'n'), kTagDfltLanguage,
                                              &liga, 1, b, 0, b->length, 0, b->length, nullptr);
        ASSERT_EQ(end, 1);
        ASSERT_EQ(b->componentCount(0), 2);
        b->entry(0).font = withFont ? f.face : nullptr;
        b->entry(0).fontSize = faceUnitsPerEm(nullptr, f.face); // one unit a 21.11 step
        b->entry(0).xAdvance = b->entry(0).extentAfter = 850;
        Played p;
        emitLine(b, 0, 1, 1, recording(&p));
        ASSERT_EQ(p.clusters.size(), 3u) << withFont;
        const std::vector<int32_t> edges =
            withFont ? std::vector<int32_t>{0, 300, 600, 850} : std::vector<int32_t>{0, 283, 566, 850};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(p.clusters[k][0], edges[k]) << withFont << k;
            EXPECT_EQ(p.clusters[k][2], edges[k + 1]) << withFont << k;
            EXPECT_EQ(p.clusters[k][3], static_cast<int32_t>(k)); // text offsets of the components
        }
        b->destroy();
    }
}

TEST(LineStream, UnmappedCharacterIsAnErrorAndOutOfMemoryFreesTheStream) {
    CountingAllocator heap;
    GlyphBuffer* b = glyphLine(&heap, U"ab");
    b->entry(1).flags &= ~7u;
    Played p;
    emitLine(b, 0, 2, 2, recording(&p));
    EXPECT_EQ(p.glyphs.size(), 1u);
    EXPECT_EQ(b->error, static_cast<int32_t>(FontErrorCode::LineStreamUnmappedCharacter));
    b->destroy();

    // Each of the stream's allocations refused in turn, until none is.
    for (int32_t failAfter = 0;; ++failAfter) {
        ASSERT_LT(failAfter, 64);
        CountingAllocator tight;
        GlyphBuffer* line = glyphLine(&tight, U"abcdefgh");
        tight.failAfter = failAfter;
        const int32_t before = tight.allocations;
        LineStream* s = buildLineStream(line, 0, 8, 8, nullptr);
        tight.failAfter = -1;
        if (s) {
            // The first build that is let through needs no more than it
            // was allowed: no refusal was passed over. The stream, its two
            // arrays, its font and its format copy.
            EXPECT_EQ(tight.allocations - before, failAfter);
            EXPECT_GE(failAfter, 5);
            EXPECT_EQ(line->error, 0);
            freeLineStream(nullptr, s);
            line->destroy();
            EXPECT_EQ(tight.live, 0);
            break;
        }
        EXPECT_EQ(s, nullptr) << failAfter;
        EXPECT_EQ(line->error, static_cast<int32_t>(FontErrorCode::LineStreamNoMemory)) << failAfter;
        line->destroy();
        EXPECT_EQ(tight.live, 0) << failAfter;
    }
}

// ---- the dump

TEST(TextDump, ValueFormats) {
    const std::pair<int32_t, const char*> cases[] = {
        {3072, "1.50000000000"},   {0, "0.00000000000"},    {-1, "-0.00048828125"},
        {-2048, "-1.00000000000"}, {2048, "1.00000000000"}, {INT32_MIN, "-1048576.00000000000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(formatFixed11(value), text) << value;
    EXPECT_EQ(escapeXml("O'<b>&\""), "O&apos;&lt;b&gt;&amp;&quot;");
}

TEST(TextDump, EmptyLineAndGlyphs) {
    TextDumpWriter w;
    w.init(0);
    w.dumpLine(nullptr, 2048, -1024, 0);
    EXPECT_EQ(w.text, "<line ascent='1.00000000000' descent='-0.50000000000' rotation='0'>\n"
                      "  <elements>\n"
                      "  </elements>\n"
                      "  <clusters>\n"
                      "  </clusters>\n"
                      "</line>\n");

    CountingAllocator heap;
    GlyphBuffer* b = glyphLine(&heap, U"ab");
    b->entry(0).xAdvance = b->entry(0).extentAfter = 3072; // the second glyph at x = 1.5 px
    LineStream* s = buildLineStream(b, 0, 2, 2, nullptr);
    w.init(1);
    w.dumpLine(s, 2048, 0, 3);
    EXPECT_NE(w.text.find("  <line ascent='1.00000000000' descent='0.00000000000' rotation='90'>\n"),
              std::string::npos)
        << w.text;
    // Rotation 3 maps (x, y) to (y, -x): the second glyph's y is 1.5 px.
    EXPECT_NE(
        w.text.find("gid='98' pointSize='12.00000000000' x='0.00000000000' y='1.50000000000' rotation='90' "
                    "color='#FFFF0000'/>"),
        std::string::npos)
        << w.text;
    EXPECT_NE(
        w.text.find("<cluster xLeft='0.00000000000' xCenter='0.75000000000' xRight='1.50000000000' "
                    "cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='n'/>"),
        std::string::npos)
        << w.text;
    freeLineStream(&heap, s);
    b->destroy();
}

// A block with an embedded run: the group's glyph at (2048, 0) inside a
// run turned a quarter prints at (0, -1); the embedded font's name is
// escaped; xmllint reads the document.
TEST(TextDump, EmbeddedRunsAndEscapedNamesAreWellFormed) {
    CountingAllocator heap;
    GlyphBuffer* b = glyphLine(&heap, U"abc");
    b->entry(0).xAdvance = 2048; // inside the run the second glyph stands at x = 1 px
    b->makeGroup(0, 2);
    GlyphBuffer* group = b->group(0);
    ASSERT_NE(group, nullptr);
    b->entry(0).xAdvance = 2048 + 10 * kPx;
    b->setRotation(0, 1);
    int32_t* run = reinterpret_cast<int32_t*>(b->entry(0).format);
    run[0] = 4096;
    run[1] = 1024;
    test::TestFace embedded(test::layoutFontPath("carets.ttf"));
    ASSERT_NE(embedded.face, nullptr);
    for (int32_t i = 0; i < group->length; ++i) group->entry(i).font = embedded.face;
    LineStream* s = buildLineStream(b, 0, 2, 2, nullptr);
    ASSERT_NE(s, nullptr);
    TextDumpWriter w;
    w.hooks.embeddedFont = [](void*, FontFace*, const char** name, bool* bold, bool* italic) {
        *name = "O'<b>";
        *bold = true;
        *italic = false;
        return true;
    };
    w.init(1);
    w.text = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
    w.dumpLine(s, 2048, 0, 0);
    w.dumpLine(s, 2048, 0, 2);
    w.append("</block>\n");
    EXPECT_NE(w.text.find("<embeddedRun x='0.00000000000' y='0.00000000000'>"), std::string::npos) << w.text;
    EXPECT_NE(w.text.find("fontName='O&apos;&lt;b&gt;' isEmbedded='y' isBold='y' isItalic='n'"),
              std::string::npos)
        << w.text;
    EXPECT_NE(w.text.find("x='0.00000000000' y='-1.00000000000' rotation='270'"), std::string::npos)
        << w.text;
    EXPECT_EQ(w.text.find("O'<b>"), std::string::npos);
    // The same face as a device face: its first family name from the name table.
    {
        TextDumpWriter device;
        embedded.source->sourceId = 1;
        device.init(0);
        device.dumpLine(s, 2048, 0, 0);
        embedded.source->sourceId = 0;
        EXPECT_NE(device.text.find("fontName='Layout carets' isEmbedded='n' isBold='n' isItalic='n'"),
                  std::string::npos)
            << device.text;
    }

    const std::string path = ::testing::TempDir() + "text-dump.xml";
    std::ofstream(path) << w.text;
    const std::string command = "xmllint --noout " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (fgets(chunk, sizeof chunk, pipe)) output += chunk;
    EXPECT_EQ(pclose(pipe), 0) << output << w.text;
    std::remove(path.c_str());
    freeLineStream(&heap, s);
    b->destroy();
    EXPECT_EQ(heap.live, 0);
}

} // namespace
} // namespace fonts
