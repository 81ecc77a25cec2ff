// Line layout, text queries and scrolling, auto size, the device matrix and
// the scroll notification of fields of played content files, for content
// versions 6 to 9. The tests place the fields' text through the model;
// every glyph of the fixture's font is 200 twips wide at the fields' size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "tests/qvf/EditTextFields.h"
#include "tests/qvf/FieldWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::SRECT;
using player::richtext::ECharFormat;
using player::richtext::EParaFormat;
using player::richtext::RichEdit;

// Fields by depth: 1 word-wrapped, 2 single-line input, 3 read-only
// word-wrapped and 4 word-wrapped input (both 400 twips high), 5 and 6
// read-only from left 100 without and with word wrap, 7 as 5 with the
// definition's auto-size flag.
std::string layoutManifest(int version) {
    std::string glyphs;
    // The code table is sorted: the space first.
    for (char c : std::string(" abcdefghijklmnopqrstuvwxyz")) {
        if (!glyphs.empty()) glyphs += ",";
        glyphs += R"({"code":)" + std::to_string(int(c)) +
                  R"(,"advance":1024,"path":[["M",0,-100],["L",100,0],["L",0,0]]})";
    }
    std::string tags =
        R"({"type":"font","id":1,"form":2,"name":"Mono","ascent":800,"descent":224,"glyphs":[)" + glyphs +
        "]}";
    const char* fields[] = {
        R"("multiline":true,"wordWrap":true,"bounds":[0,2000,0,2000])",
        R"("bounds":[0,2000,0,400])",
        R"("readOnly":true,"multiline":true,"wordWrap":true,"bounds":[0,2000,0,400])",
        R"("multiline":true,"wordWrap":true,"bounds":[0,2000,0,400])",
        R"("readOnly":true,"bounds":[100,3000,0,400])",
        R"("readOnly":true,"multiline":true,"wordWrap":true,"bounds":[100,3000,0,400])",
        R"("readOnly":true,"autoSize":true,"bounds":[100,3000,0,400])",
    };
    for (int i = 0; i < 7; ++i)
        tags += R"(,{"type":"editText","id":)" + std::to_string(11 + i) +
                R"(,"useOutlines":true,"fontId":1,"fontHeight":200,)" + fields[i] +
                R"(},{"type":"place","depth":)" + std::to_string(i + 1) + R"(,"id":)" +
                std::to_string(11 + i) + "}";
    return R"({"version":)" + std::to_string(version) + R"(,"tags":[)" + tags + R"(,{"type":"showFrame"}]})";
}

// The field's player, recording the scroll notifications it is told of.
struct RecordingHost : qvfcases::FieldHost {
    using FieldHost::FieldHost;
    void fieldScrolled(player::SObject*, bool legacy) override { scrolls.push_back(legacy); }
    std::vector<bool> scrolls;
};

class TextLayout : public qvfcases::FieldWorldTest<RecordingHost> {
protected:
    void play(int version) {
        drop();
        world = std::make_unique<timelinetest::TimelineWorld>(
            gc, qvfbuild::buildFromManifest(layoutManifest(version), "."));
        host = std::make_unique<RecordingHost>(*world);
        qvfcases::useRealFields(*world, *host);
        world->advance();
    }
    RichEdit* field(int32_t depth) {
        player::SObject* node = world->childAt(depth);
        return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
    // Text typed at the end in the default formats, then laid out.
    static void type(RichEdit& f, const std::u16string& text) {
        f.selectionBegin = f.selectionEnd = f.textLength;
        ASSERT_TRUE(f.insertText(text));
        f.relayout(0, 0);
    }
    static std::vector<std::u16string> lines(const RichEdit& f) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < f.lineCount(); ++i) {
            const auto* l = f.line(i);
            out.emplace_back(reinterpret_cast<const char16_t*>(l->chars()), 0);
            for (int32_t k = 0; k < l->charCount(); ++k) out.back().push_back(char16_t(l->chars()[k].code));
        }
        return out;
    }
};

using Lines = std::vector<std::u16string>;

TEST_F(TextLayout, WrappingByVersion) {
    struct Case {
        const char* what;
        std::u16string text;
        Lines before8, from8;
    };
    const Case cases[] = {
        {"a word wider than the field breaks between characters",
         u"abcdefghijklmno",
         {u"abcdefghij", u"klmno"},
         {u"abcdefghij", u"klmno"}},
        {"a space at the end of a wrapped line stays on it",
         u"abcd efgh ijkl",
         {u"abcd efgh ", u"ijkl"},
         {u"abcd efgh ", u"ijkl"}},
        {"a long word after a short one goes whole to the next line",
         u"ab cdefghijklm",
         {u"ab ", u"cdefghijkl", u"m"},
         {u"ab ", u"cdefghijkl", u"m"}},
        {"text ending with CR has an empty last line", u"ab\r", {u"ab\r", u""}, {u"ab\r", u""}},
        {"a CR after a full line begins the next before version 8",
         u"abcdefghij\rk",
         {u"abcdefghij", u"\r", u"k"},
         {u"abcdefghij\r", u"k"}},
        {"paragraph ends split lines", u"ab\rcd\ref", {u"ab\r", u"cd\r", u"ef"}, {u"ab\r", u"cd\r", u"ef"}},
    };
    for (int version : {6, 7, 8, 9}) {
        for (const Case& c : cases) {
            play(version);
            RichEdit* f = field(1);
            ASSERT_TRUE(f);
            type(*f, c.text);
            EXPECT_EQ(lines(*f), version < 8 ? c.before8 : c.from8) << c.what << " at version " << version;
            for (int32_t i = 0; i + 1 < f->lineCount(); ++i)
                EXPECT_GT(f->line(i)->charCount(), 0) << c.what << ": no empty line inside the text";
        }
    }
}

TEST_F(TextLayout, AlignmentIndentsAndTabs) {
    for (int version : {6, 7, 8, 9}) {
        const bool current = version >= 8;
        // Justify: the paragraph's last line stays left; from version 8 the
        // slack goes to the character after the space.
        play(version);
        RichEdit* f = field(1);
        ASSERT_TRUE(f);
        f->defaultParaFormat.align = EParaFormat::kJustify;
        type(*f, u"abcd efgh ijkl");
        EXPECT_EQ(f->xOfChar(1, 0, nullptr, false), 0) << version;
        EXPECT_EQ(f->xOfChar(0, 5, nullptr, false), current ? 1000 + 200 : 1000) << version;

        // Right: the line ends one unit before the right edge less the
        // margin; from version 8 trailing spaces hang outside.
        play(version);
        f = field(1);
        f->defaultParaFormat.align = EParaFormat::kRight;
        f->defaultParaFormat.rightMargin = 100;
        type(*f, u"ab");
        double end = 0;
        f->xOfChar(0, 0, &end, false);
        EXPECT_EQ(end, 2000 - 100 - 1) << version;
        play(version);
        f = field(1);
        f->defaultParaFormat.align = EParaFormat::kRight;
        type(*f, u"abcd efgh ijkl");
        EXPECT_EQ(f->xOfChar(0, 0, nullptr, false), current ? 199 : 0) << version;
        EXPECT_EQ(f->measure(0, 0, 0, false, false), current ? 199 : 0) << version;

        // Center: half the slack, rounded down.
        play(version);
        f = field(1);
        f->defaultParaFormat.align = EParaFormat::kCenter;
        type(*f, u"abc");
        EXPECT_EQ(f->xOfChar(0, 0, nullptr, false), 700) << version;

        // A negative first indent: left of xmin before 8, ignored from 8.
        play(version);
        f = field(1);
        f->defaultParaFormat.indent = -200;
        type(*f, u"ab");
        EXPECT_EQ(f->lineStartX(0), current ? 0 : -200) << version;

        // Tabs without stops: the next multiple of 4 × midHeight (99).
        play(version);
        f = field(2);
        type(*f, u"a\tb");
        EXPECT_EQ(f->xOfChar(0, 2, nullptr, true), 396) << version;
        EXPECT_EQ(f->measure(0, 0, 2, false, true), 396) << version;
        // Stops at 50 and 100 pixels: from 60 pixels to 100, none beyond.
        play(version);
        f = field(2);
        f->setBounds(SRECT{0, 4000, 0, 400});
        const int32_t stops[] = {50, 100};
        f->defaultParaFormat.setTabStops(stops, 2);
        type(*f, u"abcdef\tg");
        EXPECT_EQ(f->xOfChar(0, 7, nullptr, true), 2000) << version;
        play(version);
        f = field(2);
        f->setBounds(SRECT{0, 4000, 0, 400});
        f->defaultParaFormat.setTabStops(stops, 2);
        type(*f, u"abcdefghijk\tl");
        EXPECT_EQ(f->xOfChar(0, 12, nullptr, true), 2200) << version;
        // Positions from the cached runs agree with measuring.
        EXPECT_EQ(f->charAtX(0, 2200, true), 12) << version;
        EXPECT_EQ(f->charAtX(0, 2250, true), 13) << version;
    }
}

TEST_F(TextLayout, ScrollLimitsAndSizes) {
    for (int version : {6, 7, 8, 9}) {
        play(version);
        RichEdit* one = field(4);
        ASSERT_TRUE(one);
        type(*one, u"ab");
        EXPECT_EQ(one->maxScrollV(), 0);
        EXPECT_EQ(one->scrollV + one->visibleLineCount(), 1);

        // Lines of 199 twips in 400: a read-only field does not count the
        // empty last line, an input field does.
        RichEdit* dynamic = field(3);
        RichEdit* input = field(4);
        type(*dynamic, u"a\rb\rc\r");
        input->deleteRange(0, input->textLength);
        type(*input, u"a\rb\rc\r");
        ASSERT_EQ(dynamic->lineCount(), 4);
        EXPECT_EQ(dynamic->maxScrollV(), 1) << version;
        EXPECT_EQ(input->maxScrollV(), 2) << version;
        EXPECT_EQ(dynamic->textHeight(), 3 * 199) << version;
        EXPECT_EQ(input->textHeight(), 4 * 199) << version;
        input->setScrollV(99);
        EXPECT_EQ(input->scrollV, 2);
        input->setScrollV(0);
        EXPECT_EQ(input->scrollV, 0);
        EXPECT_EQ(input->scrollByLines(5), 2);
        EXPECT_EQ(input->scrollV, 2);
        EXPECT_EQ(input->heightAbove(), 2 * 199);
        // Word wrap: no horizontal scrolling.
        EXPECT_EQ(input->maxScrollH(), 0);
        input->setScrollH(300);
        EXPECT_EQ(input->scrollH, 0);

        // Typing past the right edge of a single-line field scrolls by
        // max(16, a quarter of the width), here 500.
        RichEdit* single = field(2);
        type(*single, u"abcdefghijkl");
        single->selectionBegin = single->selectionEnd = single->textLength;
        EXPECT_EQ(single->textWidth(), 2400);
        EXPECT_EQ(single->maxScrollH(), 900);
        single->scrollToCaret();
        EXPECT_EQ(single->scrollH, 500) << version;
        single->selectionBegin = single->selectionEnd = 0;
        single->scrollToCaret();
        EXPECT_EQ(single->scrollH, 0) << version;
    }
}

TEST_F(TextLayout, LineParagraphAndPointQueries) {
    for (int version : {8, 9}) {
        play(version);
        RichEdit* f = field(1);
        ASSERT_TRUE(f);
        type(*f, u"ab\rcde");
        EXPECT_EQ(f->getParagraphLength(4), 3);
        EXPECT_EQ(f->getParagraphLength(1), 3);
        EXPECT_EQ(f->getFirstCharInParagraph(5), 3);
        EXPECT_EQ(f->paragraphEnd(0), 2);
        EXPECT_EQ(f->paragraphEnd(4), f->textLength);
        EXPECT_EQ(f->getLineOffset(1), 3);
        EXPECT_EQ(f->getLineOffset(2), -1);
        EXPECT_EQ(f->getLineLength(0), 3);
        EXPECT_EQ(f->getLineIndexOfChar(4), 1);
        EXPECT_EQ(f->getLineIndexOfChar(6), -1);
        std::u16string text;
        ASSERT_TRUE(f->getLineText(0, text));
        EXPECT_EQ(text, u"ab\r");
        EXPECT_FALSE(f->getLineText(7, text));
        // The last index has boundaries only when asked at the end.
        SRECT r;
        EXPECT_FALSE(f->getCharBoundaries(f->textLength, false, r));
        EXPECT_TRUE(f->getCharBoundaries(f->textLength, true, r));
        ASSERT_TRUE(f->getCharBoundaries(1, false, r));
        const int32_t gutter = version >= 9 ? 40 : 0;
        EXPECT_EQ(r, (SRECT{200 + gutter, 400 + gutter, gutter, 199 + gutter}));
        // Points: one pixel outside the field, or left of a centred line.
        EXPECT_EQ(f->getCharIndexAtPoint(102, 5), -1);
        EXPECT_EQ(f->getCharIndexAtPoint(5, -1), -1);
        // 15 pixels lie inside the second character (200 to 400 twips).
        EXPECT_EQ(f->getCharIndexAtPoint(15, 5), 1);
        play(version);
        f = field(1);
        f->defaultParaFormat.align = EParaFormat::kCenter;
        type(*f, u"ab");
        EXPECT_EQ(f->getCharIndexAtPoint(20, 5), -1);
        // The centred line spans 40 to 60 pixels.
        EXPECT_EQ(f->getCharIndexAtPoint(45, 5), 0);
        EXPECT_EQ(f->getCharIndexAtPoint(55, 5), 1);
        EXPECT_EQ(f->getCharIndexAtPoint(62, 5), -1);
        EXPECT_EQ(f->getLineIndexAtPoint(55, 5), 0);
        RichEdit::LineMetricsAnswer m;
        ASSERT_TRUE(f->getLineMetrics(0, m));
        EXPECT_EQ(m.x, 40);
        EXPECT_EQ(m.width, 20);
        EXPECT_EQ(m.height, 9.95);
        EXPECT_FALSE(f->getLineMetrics(3, m));
    }
}

TEST_F(TextLayout, AutoSizeKeepsItsEdgeAndFormsInSixtyFourBits) {
    struct Case {
        int32_t kind;
        int32_t depth;
        SRECT expected;
    };
    // 1,000 twips of text from left 100 with two gutters of 40; a line of
    // 199 twips; the word-wrapped field changes only its bottom.
    const Case cases[] = {
        {1, 5, SRECT{100, 1180, 0, 279}},
        {2, 5, SRECT{1550 - 540, 1550 + 540, 0, 279}},
        {3, 5, SRECT{3000 - 1080, 3000, 0, 279}},
        {1, 6, SRECT{100, 3000, 0, 279}},
    };
    for (const Case& c : cases) {
        play(8);
        RichEdit* f = field(c.depth);
        ASSERT_TRUE(f);
        type(*f, u"abcde");
        f->setAutoSize(c.kind);
        EXPECT_EQ(f->applyAutoSize(), c.expected) << c.kind << " at depth " << c.depth;
        EXPECT_TRUE(f->autoSizeValid);
        SRECT node;
        ASSERT_TRUE(f->fieldBounds(node));
        EXPECT_EQ(node, c.expected);
    }
    // A line taller than the 32-bit range saturates instead of wrapping.
    play(8);
    RichEdit* f = field(5);
    f->defaultParaFormat.leading = 30000;
    type(*f, u"a\rb\rc\rd\re\r");
    for (int32_t i = 0; i < 6; ++i) f->line(i)->metricsValid = false;
    f->setAutoSize(1);
    f->autoBounds.ymin = INT32_MAX - 100000;
    const SRECT& r = f->applyAutoSize();
    EXPECT_EQ(r.ymax, INT32_MAX);
}

TEST_F(TextLayout, TheNodesBoundsAndOriginAreTheFieldsAutoSizeRectangle) {
    play(8);
    player::SObject* node = world->childAt(7);
    ASSERT_TRUE(node && field(7));
    EXPECT_EQ(field(7)->autoSize, 1);
    // An empty read-only field: one line of 199 twips and two gutters of
    // 40 around no width, from the definition's left edge.
    SRECT bounds;
    ASSERT_TRUE(node->kindBounds(false, bounds));
    EXPECT_EQ(bounds, (SRECT{100, 180, 0, 279}));
    SRECT origin;
    ASSERT_TRUE(node->textOrigin(origin));
    EXPECT_EQ(origin, bounds);
    // A field without auto size keeps its definition's rectangle.
    ASSERT_TRUE(world->childAt(5)->kindBounds(false, bounds));
    EXPECT_EQ(bounds, (SRECT{100, 3000, 0, 400}));
}

TEST_F(TextLayout, DeviceMatrixMovesAndScales) {
    play(8);
    RichEdit* f = field(1);
    ASSERT_TRUE(f);
    type(*f, u"ab");
    // The first move hands the text area (the rectangle less its gutters)
    // to the layout.
    world->childAt(1)->matrix.tx += 400;
    EXPECT_TRUE(f->updateDeviceMatrix());
    EXPECT_EQ(f->bounds, (SRECT{40, 1960, 40, 1960}));
    f->lineMetrics(0);
    ASSERT_TRUE(f->charFormat(0).flags & ECharFormat::kMetricsCached);
    EXPECT_FALSE(f->updateDeviceMatrix());
    // A move changes the translation only: reported, metrics kept.
    world->childAt(1)->matrix.tx += 400;
    EXPECT_TRUE(f->updateDeviceMatrix());
    EXPECT_EQ(f->deviceMatrix.tx, 800);
    EXPECT_TRUE(f->charFormat(0).flags & ECharFormat::kMetricsCached);
    // A scale invalidates every format's metrics.
    world->childAt(1)->matrix.setScale(0x20000, 0x20000);
    EXPECT_TRUE(f->updateDeviceMatrix());
    EXPECT_FALSE(f->charFormat(0).flags & ECharFormat::kMetricsCached);
    EXPECT_FALSE(f->defaultCharFormat.flags & ECharFormat::kMetricsCached);
}

TEST_F(TextLayout, ScrollNotificationOncePerChange) {
    play(8);
    RichEdit* f = field(3);
    ASSERT_TRUE(f);
    type(*f, u"a\rb\rc\rd\re\rf");
    uint8_t out = 7;
    f->checkScrollChange(0, &out);
    // The first look reports the range (the maximum is 4, not 0).
    EXPECT_EQ(out, 1);
    ASSERT_EQ(host->scrolls.size(), 1u);
    EXPECT_TRUE(host->scrolls[0]);
    f->scrollEventQueued = false;
    f->checkScrollChange(0, &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(host->scrolls.size(), 1u);
    f->setScrollV(3);
    f->checkScrollChange(0, &out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(host->scrolls.size(), 2u);
    f->setScrollV(3);
    f->checkScrollChange(0, &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(host->scrolls.size(), 2u);
    // Content of version 5 and earlier is never told.
    play(5);
    f = field(3);
    type(*f, u"a\rb\rc\rd\re\rf");
    f->setScrollV(3);
    f->checkScrollChange(0, &out);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(host->scrolls.empty());
}

TEST_F(TextLayout, RelayoutOfOneParagraphMeasuresOnlyIt) {
    const std::u16string paragraph = u"abc defg hij klmno pq rstu vw xyz abcd efg hi jklm";
    play(8);
    RichEdit* f = field(1);
    ASSERT_TRUE(f);
    for (int i = 0; i < 5; ++i) type(*f, paragraph + u"\r");
    type(*f, paragraph);
    const int32_t lines = f->lineCount();
    ASSERT_GT(lines, 12);
    f->measureLineRuns(0);
    ASSERT_TRUE(f->line(0)->runsValid);
    // One character more at the end; only the last paragraph is laid out.
    f->selectionBegin = f->selectionEnd = f->textLength;
    ASSERT_TRUE(f->insertText(u"z"));
    const int64_t before = f->measuredRuns;
    f->relayoutParagraphOf(f->textLength - 1);
    const int64_t measured = f->measuredRuns - before;
    EXPECT_TRUE(f->line(0)->runsValid);
    EXPECT_EQ(f->lineCount(), lines);

    // The same paragraph alone in a field measures as many runs.
    RichEdit* alone = field(4);
    type(*alone, paragraph + u"z");
    alone->measuredRuns = 0;
    alone->relayout(0, 0);
    EXPECT_GT(measured, 0);
    EXPECT_EQ(measured, alone->measuredRuns);
}

TEST_F(TextLayout, AFieldWithoutOwnerOrPlayerIsOfVersion22) {
    RichEdit lone(nullptr, nullptr, ECharFormat());
    EXPECT_EQ(lone.contentVersion(), 22);
}

} // namespace
