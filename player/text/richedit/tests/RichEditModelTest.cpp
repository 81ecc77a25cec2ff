// The field model on fields made for measuring (no node): lines and
// index mapping, the line's spare room, interning, layout units, style
// locks, whole-text setters and the text buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"
#include "player/text/richedit/WideText.h"

namespace {

using player::richtext::EChar;
using player::richtext::ECharFormat;
using player::richtext::EParaFormat;
using player::richtext::LineLocation;
using player::richtext::RichEdit;

struct Host : player::richtext::RichEditHost {
    bool fieldsUseFloatMatrices() const override { return floats; }
    int32_t fieldsRootContentVersion() const override { return version; }
    void markContentDamaged() override { ++damaged; }
    bool isFieldLeadByte(uint8_t byte) override { return leadBytes && byte >= 0x81 && byte <= 0x9F; }
    bool leadBytes = false;
    bool floats = false;
    int32_t version = 10;
    int damaged = 0;
};

class Model : public ::testing::Test {
protected:
    std::unique_ptr<RichEdit> field(int32_t version = 10, bool floats = false) {
        host.version = version;
        host.floats = floats;
        return std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
    }
    static void type(RichEdit& f, const std::u16string& text) {
        f.selectionBegin = f.selectionEnd = f.textLength;
        ASSERT_TRUE(f.insertText(text));
    }
    Host host;
};

TEST_F(Model, ANewFieldHasOneEmptyLine) {
    auto f = field();
    EXPECT_EQ(f->lineCount(), 1);
    EXPECT_EQ(f->textLength, 0);
    EXPECT_EQ(f->locate(0), (LineLocation{0, 0}));
    EXPECT_EQ(f->indexOf(0, 5), 0);
    EChar c;
    EXPECT_FALSE(f->charAt(0, c));
    EXPECT_EQ(f->charFormatCount(), 0);
    // A measuring field starts with the twips-to-pixels scale in 16.16.
    EXPECT_FALSE(f->deviceMatrix.floatForm());
    EXPECT_EQ(f->deviceMatrix._fixed.a, RichEdit::kFixedTwipScale);
    EXPECT_EQ(f->inverseDeviceMatrix._fixed.d, RichEdit::kFixedPixelScale);
}

TEST_F(Model, LocateAndIndexOfAcrossParagraphEnds) {
    auto f = field();
    type(*f, u"ab\r");
    ASSERT_EQ(f->lineCount(), 1);
    EXPECT_EQ(f->textLength, 3);
    EXPECT_EQ(f->locate(3), (LineLocation{1, 0}));
    EXPECT_EQ(f->indexOf(0, 99), 2);
    EXPECT_EQ(f->indexOf(-1, 4), 0);

    auto g = field();
    type(*g, u"ab");
    EXPECT_EQ(g->locate(2), (LineLocation{0, 2}));
    EXPECT_EQ(g->locate(50), (LineLocation{0, 2}));

    type(*f, u"cd\ref");
    ASSERT_EQ(f->lineCount(), 3);
    EXPECT_EQ(f->wideText(), u"ab\rcd\ref");
    EXPECT_EQ(f->locate(4), (LineLocation{1, 1}));
    EXPECT_EQ(f->indexOf(2, 1), 7);
    EChar c;
    ASSERT_TRUE(f->charAt(5, c));
    EXPECT_EQ(c.code, u'\r');
    EXPECT_FALSE(f->charAt(8, c));
    EXPECT_EQ(f->paragraphLineLength(-1), 2);
    EXPECT_EQ(f->paragraphLineLength(7), -1);
    EXPECT_EQ(f->lineLength(7), 0);
}

TEST_F(Model, DeletingARangeJoinsItsLines) {
    auto f = field();
    type(*f, u"one\rtwo\rthree");
    f->selectionBegin = f->selectionEnd = 12;
    ASSERT_TRUE(f->deleteRange(2, 9));
    EXPECT_EQ(f->wideText(), u"onhree");
    EXPECT_EQ(f->lineCount(), 1);
    EXPECT_EQ(f->textLength, 6);
    EXPECT_EQ(f->selectionEnd, 5);
    EXPECT_FALSE(f->deleteRange(4, 4));
    f->setPlainText("x\ny");
    EXPECT_EQ(f->text(), "x\ny");
    EXPECT_EQ(f->lineCount(), 2);
    f->setPlainText("caf\xC3\xA9");
    EXPECT_EQ(f->wideText(), u"caf\u00E9");
    // Old content's bytes are code-page characters, lead bytes joined
    // with the next.
    auto old = field(5);
    old->setPlainText("caf\xC3\xA9");
    EXPECT_EQ(old->textLength, 5);
    host.leadBytes = true;
    old->setPlainText("A\x82\xA0Z");
    EXPECT_EQ(old->wideText(), (std::u16string{u'A', char16_t(0x82A0), u'Z'}));
}

TEST_F(Model, ALineKeepsSixtyFourSpareCharactersWhenItGrowsOrShrinks) {
    auto f = field();
    player::richtext::ELine* line = f->line(0);
    std::vector<EChar> chars(200, EChar{'a', 0, 0});
    ASSERT_TRUE(line->insertChars(0, chars.data(), 1, false));
    ASSERT_EQ(line->charCapacity(), 1 + 64);
    ASSERT_TRUE(line->insertChars(1, chars.data(), line->charCapacity() - 1, false));
    const int32_t full = line->charCount();
    ASSERT_EQ(full, line->charCapacity());
    ASSERT_TRUE(line->insertChars(0, chars.data(), 10, false));
    EXPECT_EQ(line->charCapacity(), full + 74);
    EXPECT_EQ(f->textLength, full + 10);
    // Overwriting past the end extends the line.
    ASSERT_TRUE(line->insertChars(line->charCount() - 2, chars.data(), 5, true));
    EXPECT_EQ(line->charCount(), full + 13);
    ASSERT_TRUE(line->insertChars(0, chars.data(), 200, false));
    // A deletion that leaves less than half shrinks the array to the rest + 64.
    line->deleteChars(0, line->charCount() - 3);
    EXPECT_EQ(line->charCount(), 3);
    EXPECT_EQ(line->charCapacity(), 3 + 64);
    EXPECT_EQ(f->textLength, 3);
    line->deleteChars(5, 1);
    line->deleteChars(-1, 1);
    EXPECT_EQ(line->charCount(), 3);
    line->deleteChars(1, 99);
    EXPECT_EQ(line->charCount(), 1);
    // Lines give their characters back to the field's length.
    ASSERT_TRUE(f->insertLine(5));
    ASSERT_TRUE(f->line(1)->insertChars(0, chars.data(), 4, false));
    EXPECT_EQ(f->textLength, 5);
    f->removeLines(1, 1);
    EXPECT_EQ(f->textLength, 1);
}

TEST_F(Model, InterningFindsEqualFormatsAndDoublesTheTable) {
    auto f = field();
    std::vector<int32_t> capacities;
    for (int i = 0; i < 8; ++i) {
        ECharFormat format;
        format.size = -20 * (i + 1);
        EXPECT_EQ(f->internCharFormat(format), i);
        EXPECT_EQ(f->internCharFormat(format), i);
        capacities.push_back(f->charFormatCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8, 8, 8, 8}));
    EParaFormat p;
    EXPECT_EQ(f->internParaFormat(p), 0);
    p.growFloats(2);
    EXPECT_EQ(f->internParaFormat(p), 1);
    EXPECT_EQ(f->paraFormatCapacity(), 2);
    f->clearFloatMargins();
    EXPECT_EQ(f->paraFormat(1).floatCount(), 1u);
    // A new colour reaches formats that no character uses any more.
    f->setTextColor(player::SRGB{0xFF102030});
    EXPECT_EQ(f->charFormat(7).color.argb, 0xFF102030u);
    EXPECT_EQ(f->defaultCharFormat.color.argb, 0xFF102030u);
}

TEST_F(Model, TwipsBecomeDeviceUnits) {
    auto f = field(7);
    EXPECT_EQ(f->toDeviceUnits(0, false), 0);
    // 16.16: 3276 * 40,000 >> 16, read as an unsigned value (positive).
    EXPECT_EQ(f->toDeviceUnits(40000, false), 1999);
    EXPECT_EQ(f->toDeviceUnits(65534, true), 3275);
    EXPECT_FALSE(f->deviceMatrix.floatForm());
    // Above 65,534 the float path is taken even in fixed mode.
    EXPECT_EQ(f->toDeviceUnits(70000, false), 3499);
    EXPECT_TRUE(f->deviceMatrix.floatForm());
    EXPECT_EQ(f->toDeviceUnits(-400, true), -20);
    EXPECT_EQ(f->toDeviceUnits(400, false), 19);
    EXPECT_FALSE(f->deviceMatrix.floatForm());
    EXPECT_DOUBLE_EQ(f->deviceToPixels(20), 20.0);

    // Float matrices from version 8: the field starts and stays in float.
    auto g = field(8, true);
    EXPECT_TRUE(g->deviceMatrix.floatForm());
    EXPECT_EQ(g->toDeviceUnits(400, false), 20);
    EXPECT_EQ(g->toDeviceUnits(40000, true), 2000);
}

struct Sheet : player::richtext::StyleSheetImpl {
    bool applyStyle(const std::string& key, ECharFormat& c, EParaFormat& p, int32_t& display) const override {
        keys.push_back(key);
        if (key != ".note" && key != "p") return false;
        c.flags |= ECharFormat::kItalic;
        p.indent = 40;
        display = 2;
        return true;
    }
    mutable std::vector<std::string> keys;
};

TEST_F(Model, StyleLocksAndStyles) {
    auto dynamicField = field();
    EXPECT_FALSE(dynamicField->isStyleLocked());
    dynamicField->flags = RichEdit::kReadOnly;
    EXPECT_TRUE(dynamicField->isStyleLocked());

    auto input = field();
    Sheet sheet;
    EXPECT_FALSE(input->applyStyle("P", true, nullptr));
    input->attachStyleSheet(&sheet);
    EXPECT_TRUE(input->isStyleLocked());
    player::richtext::FormatState* top = nullptr;
    player::richtext::pushFormatState(&top, "span", input->defaultCharFormat, input->defaultParaFormat);
    input->formatFromText = true;
    EXPECT_TRUE(input->applyStyle("Note", false, top));
    EXPECT_EQ(top->display, 2);
    EXPECT_FALSE(input->formatFromText);
    EXPECT_EQ(input->defaultParaFormat.indent, 40);
    EXPECT_FALSE(input->applyStyle("Other", false, top));
    EXPECT_EQ(sheet.keys, (std::vector<std::string>{".note", ".other"}));
    player::richtext::popFormatState(&top);
    EXPECT_TRUE(input->isRichTextEditor());
    input->flags |= RichEdit::kPassword;
    EXPECT_FALSE(input->isRichTextEditor());
}

TEST_F(Model, BoundsChangesInvalidateMetrics) {
    auto f = field();
    type(*f, u"a\rb\rc");
    f->scrollV = 7;
    ECharFormat cached;
    cached.flags = ECharFormat::kMetricsCached;
    cached.ascent = 5;
    f->defaultCharFormat.assign(cached);
    EXPECT_TRUE(f->setBounds(player::SRECT{0, 2000, 0, 400}));
    // The cached ascent was dropped (and measured again, as 0, by a device
    // that measures nothing); with lines of no height every line fits, so
    // scrollV clamps to a maximum of 0.
    EXPECT_EQ(f->defaultCharFormat.ascent, 0);
    EXPECT_EQ(f->scrollV, 0);
    EXPECT_FALSE(f->setBounds(player::SRECT{0, 2000, 0, 400}));
    // A move of a version-10 field keeps the metrics.
    EXPECT_FALSE(f->setBounds(player::SRECT{100, 2100, 0, 400}));
    f->flags |= RichEdit::kWordWrap;
    EXPECT_TRUE(f->setBounds(player::SRECT{100, 2100, 0, 400}));
    auto old = field(7);
    EXPECT_TRUE(old->setBounds(player::SRECT{20, 20, 0, 0}));
}

TEST(WideTextBuffers, ConversionsBothWays) {
    using player::richtext::WideText;
    const WideText empty = WideText::fromUtf8("", 0);
    EXPECT_TRUE(empty.units.empty());
    EXPECT_EQ(empty.toString(), u"");
    const WideText t = WideText::fromUtf8("a\xE2\x82\xAC\xF0\x9F\x98\x80", 8);
    EXPECT_EQ(t.length, 4);
    EXPECT_EQ(t.toString(), u"a\u20AC\U0001F600");
    EXPECT_EQ(t.units.back(), 0);
    EXPECT_EQ(player::richtext::wideLength(t.units.data()), 4);
    EXPECT_EQ(player::richtext::wideLength(nullptr), 0);

    auto lead = [](uint8_t b) { return b >= 0x81 && b <= 0x9F; };
    const std::string bytes = "A\x82\xA0Z\x83";
    EXPECT_EQ(player::richtext::doubleByteToCodes(bytes, lead),
              (std::u16string{u'A', char16_t(0x82A0), u'Z'}));
    EXPECT_EQ(player::richtext::codesToDoubleByte(std::u16string{u'A', char16_t(0x82A0)}), "A\x82\xA0");
}

// HTML text from outside: what the field holds for each kind of character
// reference, the text after it always kept.
TEST_F(Model, HtmlCharacterReferencesKeepTheTextAfterThem) {
    struct Case {
        const char* html;
        std::u16string holds;
    };
    const std::vector<Case> cases = {
        {"&#65;&#xe9;&#x4E2D;rest", u"A\u00e9\u4e2drest"},
        {"&#65536;rest", u"\U00010000rest"},
        {"&#x10000;rest", u"\U00010000rest"},
        {"&#x1F600;rest", u"\U0001F600rest"},
        {"&#x110000;rest", u"\uFFFDrest"},
        {"&#4294967361;rest", u"\uFFFDrest"},
        {"x&#0;y", u"x\uFFFDy"},
        {"&#xZZ;rest", u"&#xZZ;rest"},
        {"&#65 rest", u"&#65 rest"},
        {"<b>&#x1F600</b>rest", u"&#x1F600rest"},
    };
    for (const Case& c : cases) {
        auto f = field();
        f->flags |= RichEdit::kHtml;
        f->setHtmlText(c.html, true);
        EXPECT_EQ(f->wideText(), c.holds) << c.html;
        EXPECT_EQ(f->textLength, int32_t(c.holds.size())) << c.html;
    }
}

} // namespace
