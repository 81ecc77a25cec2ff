// Text format records against the engine: the conversions to and from the
// character and paragraph formats, and reading and applying them over
// ranges of a measuring field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/text/richedit/CssText.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"
#include "player/text/richedit/TextFormatRecord.h"

namespace {

using player::richtext::ECharFormat;
using player::richtext::EParaFormat;
using player::richtext::RichEdit;
using player::richtext::TextFormatRecord;

struct RecordHost : player::richtext::RichEditHost {
    bool fieldsUseFloatMatrices() const override { return false; }
    int32_t fieldsRootContentVersion() const override { return 10; }
    void markContentDamaged() override {}
    bool isFieldLeadByte(uint8_t) override { return false; }
};

class RecordFixture : public ::testing::Test {
protected:
    std::unique_ptr<RichEdit> field(const std::u16string& text) {
        auto f = std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
        f->selectionBegin = f->selectionEnd = 0;
        EXPECT_TRUE(f->insertText(text));
        return f;
    }
    RecordHost host;
};

TEST(TextFormatRecordNames, FontCutAndAlignNames) {
    EXPECT_EQ(TextFormatRecord::cutFontName(u"Sans<b>"), u"Sans");
    EXPECT_EQ(TextFormatRecord::cutFontName(u"a\"b"), u"a");
    EXPECT_EQ(TextFormatRecord::cutFontName(u"a\\b"), u"a");
    EXPECT_EQ(TextFormatRecord::cutFontName(std::u16string(u"a\x7F"
                                                           u"b")),
              u"a");
    EXPECT_EQ(TextFormatRecord::cutFontName(u"x\ty"), u"x");
    EXPECT_EQ(TextFormatRecord::cutFontName(std::u16string(100, u'W')).size(), 64u);
    EXPECT_EQ(TextFormatRecord::alignOfName(u"justify"), 3);
    EXPECT_EQ(TextFormatRecord::alignOfName(u"JUSTIFY"), -1);
    EXPECT_EQ(TextFormatRecord::nameOfAlign(1), std::string("right"));
    EXPECT_EQ(TextFormatRecord::nameOfAlign(4), nullptr);
}

TEST(TextFormatRecordConversions, OnlyPresentPropertiesReachTheFormats) {
    TextFormatRecord r;
    r.size = 200;
    r.color = 0x1123456;
    r.bold = 1;
    r.letterSpacing = 1.26;
    r.leftMargin = 3;
    r.tabStops = {10, 20};
    r.mark(TextFormatRecord::kSize | TextFormatRecord::kColor | TextFormatRecord::kBold |
           TextFormatRecord::kLetterSpacing | TextFormatRecord::kLeftMargin | TextFormatRecord::kTabStops);
    ECharFormat c;
    c.flags = ECharFormat::kItalic;
    r.toCharFormat(c, 10, true);
    // 4000 twips is past the limit of old content; colour gets full alpha.
    EXPECT_EQ(c.size, -2540);
    EXPECT_EQ(c.color.argb, 0xFF123456u);
    EXPECT_EQ(c.flags & (ECharFormat::kBold | ECharFormat::kItalic),
              ECharFormat::kBold | ECharFormat::kItalic);
    EXPECT_EQ(c.letterSpacing, 25);
    ECharFormat uncapped;
    r.toCharFormat(uncapped, 13, false);
    EXPECT_EQ(uncapped.size, -4000);
    r.size = 0;
    r.toCharFormat(uncapped, 13, false);
    EXPECT_EQ(uncapped.size, -20);
    // The exact largest size passes.
    r.size = 127;
    r.toCharFormat(uncapped, 10, true);
    EXPECT_EQ(uncapped.size, -2540);

    EParaFormat p;
    p.rightMargin = 100;
    r.toParaFormat(p);
    EXPECT_EQ(p.leftMargin, 60);
    EXPECT_EQ(p.rightMargin, 100);
    EXPECT_EQ(p.tabStops, (std::vector<int32_t>{10, 20}));

    TextFormatRecord back;
    back.fromCharFormat(c, 10);
    back.fromParaFormat(p);
    EXPECT_EQ(back.present, TextFormatRecord::kCharBits | TextFormatRecord::kParaBits);
    EXPECT_EQ(back.size, 127);
    EXPECT_EQ(back.color, 0x123456);
    EXPECT_EQ(back.italic, 1);
    EXPECT_DOUBLE_EQ(back.letterSpacing, 1.25);
    EXPECT_EQ(back.rightMargin, 5);
}

TEST_F(RecordFixture, RangesReadWhatTheirCharactersShare) {
    auto f = field(u"abcd\refgh");
    TextFormatRecord bold;
    bold.bold = 1;
    bold.mark(TextFormatRecord::kBold);
    bold.applyToRange(*f, 0, 2, true);
    TextFormatRecord margins;
    margins.leftMargin = 8;
    margins.mark(TextFormatRecord::kLeftMargin);
    margins.applyToRange(*f, -5, 500, true);

    TextFormatRecord r;
    r.readRange(*f, 0, 2);
    EXPECT_TRUE(r.has(TextFormatRecord::kBold));
    EXPECT_EQ(r.bold, 1);
    // Bold differs within one paragraph: bold is absent, the paragraph's
    // properties present.
    r.readRange(*f, 1, 4);
    EXPECT_FALSE(r.has(TextFormatRecord::kBold));
    EXPECT_TRUE(r.has(TextFormatRecord::kAlign));
    // Two paragraphs of the same margins.
    r.readRange(*f, 2, 8);
    EXPECT_TRUE(r.has(TextFormatRecord::kLeftMargin));
    EXPECT_EQ(r.leftMargin, 8);
    EXPECT_EQ(r.bold, 0);
    r.readRange(*f, 3, 3);
    EXPECT_EQ(r.present, 0u);
    EXPECT_EQ(f->wideText(), u"abcd\refgh");

    TextFormatRecord size;
    size.size = 30;
    size.mark(TextFormatRecord::kSize);
    size.applyAsDefault(*f, true);
    TextFormatRecord d;
    d.readDefault(*f);
    EXPECT_EQ(d.size, 30);
    EXPECT_EQ(d.present, TextFormatRecord::kCharBits | TextFormatRecord::kParaBits);
}

TEST(CssText, BodiesEndAtTheTextOnlyAfterADeclaration) {
    using player::richtext::CssSheet;
    using player::richtext::parseCssText;
    struct Case {
        const char* text;
        bool parses;
        size_t styles;
    };
    const Case cases[] = {
        {"p { color: red\n", true, 1},
        {"p { color: red", false, 0},
        {"p {", false, 0},
        {"p { a: 1; b: 2 }", true, 1},
        {"", true, 0},
        {"p, { a: 1 }", true, 2},
    };
    for (const Case& c : cases) {
        CssSheet sheet;
        EXPECT_EQ(parseCssText(c.text, sheet), c.parses) << c.text;
        EXPECT_EQ(sheet.styles.size(), c.styles) << c.text;
    }
    CssSheet sheet;
    ASSERT_TRUE(parseCssText("p { a: 1; a: 2 }", sheet));
    ASSERT_EQ(sheet.styles[0].second.properties.size(), 1u);
    EXPECT_EQ(sheet.styles[0].second.properties[0].second, "2 ");
}

// A sheet whose "p" style is the given record.
struct RecordSheet : player::richtext::StyleSheetImpl {
    bool applyStyle(const std::string& key, ECharFormat& c, EParaFormat& p, int32_t& display) const override {
        if (key != "p") return false;
        style.toCharFormat(c, 10, true);
        style.toParaFormat(p);
        if (style.display != TextFormatRecord::kDisplayUnset) display = style.display;
        return true;
    }
    TextFormatRecord style;
};

TEST_F(RecordFixture, AttachingASheetImportsTheTextAgainUnderIt) {
    auto f = std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
    f->flags |= RichEdit::kHtml;
    f->setHtmlText("<P>ab</P><P>cd</P>", true);
    const std::string exported = f->getHtmlText();
    RecordSheet sheet;
    sheet.style.bold = 1;
    sheet.style.leftMargin = 3;
    sheet.style.mark(TextFormatRecord::kBold | TextFormatRecord::kLeftMargin);
    f->setStyleSheet(&sheet);
    TextFormatRecord r;
    r.readRange(*f, 0, f->textLength);
    EXPECT_TRUE(r.has(TextFormatRecord::kBold));
    EXPECT_EQ(r.bold, 1);
    EXPECT_EQ(r.leftMargin, 3);
    // The source the sheet was applied to comes back as it was given.
    EXPECT_EQ(f->getHtmlText(), exported);
    f->reapplyStyleSheet();
    EXPECT_EQ(f->getHtmlText(), exported);

    // Under a sheet, plain text assignments are read as HTML too.
    f->flags &= ~RichEdit::kHtml;
    f->setHtmlText("<b>x</b>y", false);
    EXPECT_EQ(f->wideText(), u"xy");
    r.readRange(*f, 0, 1);
    EXPECT_EQ(r.bold, 1);
    EXPECT_EQ(f->getHtmlText(), "<b>x</b>y");

    // Detaching keeps the characters and their formats.
    f->setStyleSheet(nullptr);
    EXPECT_EQ(f->wideText(), u"xy");
    r.readRange(*f, 0, 1);
    EXPECT_EQ(r.bold, 1);
}

} // namespace
