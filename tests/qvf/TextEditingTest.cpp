// Editing the text of fields of played content files: selection, insertion
// with its restriction, length limit and overwrite mode, the HTML import's
// answers, the export forms byte for byte (and well-formed for libxml2's
// XML reader), the composition, the focus and the bound variable.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <functional>
#include <map>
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
using player::richtext::EChar;
using player::richtext::ECharFormat;
using player::richtext::EParaFormat;
using player::richtext::FormatRun;
using player::richtext::RichEdit;

// Fields by depth: 1 multiline word-wrapped input, 2 single-line input of
// at most 5 characters, 3 multiline HTML input, 4 read-only, 5 input bound
// to the variable "v", 6 input bound to "w" with the initial text "init".
std::string editingManifest(int version) {
    const char* fields[] = {
        R"("multiline":true,"wordWrap":true,"bounds":[0,4000,0,2000])",
        R"("maxLength":5,"bounds":[0,4000,0,400])",
        R"("html":true,"multiline":true,"bounds":[0,4000,0,2000])",
        R"("readOnly":true,"bounds":[0,4000,0,400])",
        R"("variable":"v","bounds":[0,4000,0,400])",
        R"("variable":"w","initialText":"init","bounds":[0,4000,0,400])",
    };
    std::string tags;
    for (int i = 0; i < 6; ++i)
        tags += std::string(i ? "," : "") + R"({"type":"editText","id":)" + std::to_string(11 + i) + "," +
                fields[i] + R"(},{"type":"place","depth":)" + std::to_string(i + 1) + R"(,"id":)" +
                std::to_string(11 + i) + "}";
    return R"({"version":)" + std::to_string(version) + R"(,"tags":[)" + tags + R"(,{"type":"showFrame"}]})";
}

// The player side: script objects, text-input listeners, the insert flag,
// the focus, the view client's rectangle and a table of legacy variables.
struct EditingHost : qvfcases::FieldHost {
    using FieldHost::FieldHost;
    bool fieldHasScriptObject(player::SObject*) const override { return scriptObjects; }
    bool fieldTextInput(player::SObject*, const std::string& text) override {
        inputs.push_back(text);
        return preventInput;
    }
    void fieldChanged(player::SObject*) override { ++changes; }
    bool fieldsInsertMode() const override { return insertMode; }
    bool fieldIsFocused(player::SObject* node) const override { return node == focused; }
    void fieldSelectionChanged(player::SObject*, int32_t) override { ++selectionNotes; }
    int32_t fieldsApiLevel() const override { return apiLevel; }
    bool fieldNeedsGlobalBounds(player::SObject*) override { return true; }
    bool fieldGlobalBounds(player::SObject*, SRECT& out) override {
        out = SRECT{20, 400, 40, 300};
        return true;
    }
    void fieldGlobalBoundsChanged(player::SObject*, const SRECT& r) override { reported.push_back(r); }
    bool fieldsLegacyCode(player::ScriptPlayer*) const override { return legacy; }
    bool resolveFieldVariable(player::SObject*, const std::string& reference, std::string& path) override {
        path = "_level0/:" + reference;
        return true;
    }
    void registerFieldVariable(const std::string& path, player::SObject*) override {
        registered.push_back(path);
    }
    bool readFieldVariable(player::SObject*, const std::string& path, std::string& text) override {
        auto it = variables.find(path);
        if (it == variables.end()) return false;
        text = it->second;
        return true;
    }
    void writeFieldVariable(player::SObject*, const std::string& path, const std::string& text) override {
        variables[path] = text;
    }

    bool scriptObjects = false, preventInput = false, insertMode = true, legacy = false;
    player::SObject* focused = nullptr;
    int32_t apiLevel = 8;
    int changes = 0, selectionNotes = 0;
    std::vector<std::string> inputs, registered;
    std::vector<SRECT> reported;
    std::map<std::string, std::string> variables;
};

class TextEditing : public qvfcases::FieldWorldTest<EditingHost> {
protected:
    // Plays the fixture; prepare sets the host up before the fields exist.
    void play(int version, const std::function<void(EditingHost&)>& prepare = nullptr) {
        drop();
        world = std::make_unique<timelinetest::TimelineWorld>(
            gc, qvfbuild::buildFromManifest(editingManifest(version), "."));
        host = std::make_unique<EditingHost>(*world);
        if (prepare) prepare(*host);
        qvfcases::useRealFields(*world, *host);
        world->advance();
    }
    RichEdit* field(int32_t depth) {
        player::SObject* node = world->childAt(depth);
        return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
    static void setText(RichEdit& f, const std::u16string& text) {
        f.setSelection(0, f.textLength);
        f.replaceSelection(text, false);
    }
    static std::vector<std::u16string> lines(const RichEdit& f) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < f.lineCount(); ++i) {
            out.emplace_back();
            for (int32_t k = 0; k < f.line(i)->charCount(); ++k)
                out.back().push_back(char16_t(f.line(i)->chars()[k].code));
        }
        return out;
    }
    // Well-formed XML once wrapped in a root element.
    static bool wellFormed(const std::string& html) {
        const std::string doc = "<root>" + html + "</root>";
        xmlDocPtr parsed = xmlReadMemory(doc.data(), int(doc.size()), "export.xml", nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!parsed) return false;
        xmlFreeDoc(parsed);
        return true;
    }
};

TEST_F(TextEditing, SelectionIsClampedAndTakesTheFormatBeforeTheCaret) {
    play(10);
    RichEdit* f = field(1);
    ASSERT_TRUE(f);
    setText(*f, u"0123456789");
    EXPECT_EQ(f->setSelection(-5, 1000), 1);
    EXPECT_EQ(f->selectionBegin, 0);
    EXPECT_EQ(f->selectionEnd, 10);
    EXPECT_EQ(f->setSelection(0, 10), 0) << "the same selection again changes nothing";
    EXPECT_EQ(f->setSelection(0, 10, true, false, true, true), 1) << "unless forced";

    // From version 9 the caret takes the format of the character before it.
    f->setSelection(3, 7);
    f->defaultCharFormat.flags |= ECharFormat::kBold;
    f->replaceSelection(u"B", false);
    f->setSelection(4, 4);
    EXPECT_TRUE(f->formatFromText);
    EXPECT_TRUE(f->defaultCharFormat.flags & ECharFormat::kBold);
    EXPECT_FALSE(f->savedCharFormat.flags & ECharFormat::kBold);
    f->setSelection(1, 1);
    EXPECT_FALSE(f->defaultCharFormat.flags & ECharFormat::kBold);
}

TEST_F(TextEditing, TypedTextGoesThroughTheRestriction) {
    struct Case {
        int version;
        const char* pattern; // null: no restriction
        std::u16string typed;
        std::u16string inserted;
        bool accepted;
    } cases[] = {
        {10, "A-Z", u"a", u"A", true},
        {10, "^a-z", u"a", u"A", true},
        {10, "0-9\\-", u"5-x", u"5-", false},
        {10, "\\^", u"^a", u"^", false},
        {10, "-c",
         u"\x01"
         u"c~",
         u"\x01"
         u"c",
         false}, // a range without start begins at 0
        {10, "", u"ab\rc", u"\r", false},
        {9, "", u"ab\n", u"\n", false},
        {8, "", u"ab", u"ab", true},
        {10, nullptr, u"ab", u"ab", true},
        {10, "a-\\uFFFF", u"z\uFFFF", u"z\uFFFF", true},
    };
    for (const Case& c : cases) {
        play(c.version);
        RichEdit* f = field(1);
        ASSERT_TRUE(f);
        std::string pattern = c.pattern ? c.pattern : "";
        if (pattern == "a-\\uFFFF") pattern = "a-\xEF\xBF\xBF";
        f->setRestrict(c.pattern ? &pattern : nullptr);
        f->replaceSelection(c.typed, true);
        EXPECT_EQ(f->wideText(), c.inserted) << c.version << " " << pattern;
        EXPECT_EQ(f->acceptsText(c.typed.data(), int32_t(c.typed.size()), true), c.accepted) << pattern;
        // Text set by script is not restricted.
        setText(*f, c.typed);
        EXPECT_EQ(f->wideText(), c.typed) << pattern;
    }
    play(9);
    RichEdit* f = field(1);
    const std::string empty;
    f->setRestrict(&empty);
    ASSERT_TRUE(f->getRestrict());
    EXPECT_EQ(*f->getRestrict(), "");
    f->setRestrict(nullptr);
    EXPECT_FALSE(f->getRestrict());
}

TEST_F(TextEditing, MaxCharsLimitsTypedInputOnly) {
    play(10);
    RichEdit* f = field(2);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->maxChars, 5);
    setText(*f, u"abcd");
    f->setSelection(4, 4);
    f->replaceSelection(u"xyz", true);
    EXPECT_EQ(f->wideText(), u"abcdx");
    f->replaceSelection(u"q", true);
    EXPECT_EQ(f->wideText(), u"abcdx") << "a full field takes nothing typed";
    setText(*f, u"abcd");
    f->setSelection(4, 4);
    f->replaceSelection(u"xyz", false);
    EXPECT_EQ(f->wideText(), u"abcdxyz");
    // Typing over a selection frees its room first.
    f->setSelection(0, 7);
    f->replaceSelection(u"123456", true);
    EXPECT_EQ(f->wideText(), u"12345");
}

TEST_F(TextEditing, ALineEndInTheMiddleSplitsTheLine) {
    play(10);
    RichEdit* f = field(3);
    ASSERT_TRUE(f);
    setText(*f, u"abcd");
    f->setSelection(2, 2);
    f->replaceSelection(u"x\ry", false);
    EXPECT_EQ(lines(*f), (std::vector<std::u16string>{u"abx\r", u"ycd"}));
    EXPECT_EQ(f->selectionEnd, 5);
    EXPECT_EQ(f->textLength, 7);
    // A line end at the end leaves an empty last line.
    f->setSelection(7, 7);
    f->replaceSelection(u"\n", false);
    EXPECT_EQ(lines(*f), (std::vector<std::u16string>{u"abx\r", u"ycd\n", u""}));
    EXPECT_EQ(f->locate(8).line, 2);
}

TEST_F(TextEditing, OverwriteReplacesCharactersButNeverAParagraphEnd) {
    play(10, [](EditingHost& h) { h.insertMode = false; });
    RichEdit* f = field(1);
    ASSERT_TRUE(f);
    setText(*f, u"ab\rcd");
    f->setSelection(1, 1);
    EXPECT_TRUE(f->typeChar(u'z'));
    EXPECT_EQ(f->wideText(), u"az\rcd");
    EXPECT_TRUE(f->typeChar(u'q'));
    EXPECT_EQ(f->wideText(), u"azq\rcd") << "at the paragraph end the character is inserted";
    // Several characters replace only up to the paragraph end.
    f->setSelection(0, 0);
    f->replaceSelection(u"1234", true);
    EXPECT_EQ(lines(*f), (std::vector<std::u16string>{u"1234\r", u"cd"}));
    // Script text is inserted, not overwritten.
    f->setSelection(0, 0);
    f->replaceSelection(u"S", false);
    EXPECT_EQ(f->wideText(), u"S1234\rcd");
}

TEST_F(TextEditing, TypingAsksTheTextInputListenersAndReadOnlyFieldsRefuse) {
    play(10, [](EditingHost& h) { h.scriptObjects = true; });
    RichEdit* f = field(1);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->typeChar(u'\u00E9'));
    EXPECT_EQ(host->inputs, (std::vector<std::string>{"\xC3\xA9"}));
    host->preventInput = true;
    EXPECT_FALSE(f->typeChar(u'x'));
    EXPECT_EQ(f->wideText(), u"\u00E9");
    RichEdit* locked = field(4);
    EXPECT_TRUE(locked->typeChar(u'x'));
    EXPECT_EQ(locked->textLength, 0);
}

TEST_F(TextEditing, TheHtmlImportAnswersWhetherTheTextChanged) {
    play(10);
    RichEdit* f = field(3);
    ASSERT_TRUE(f);
    const std::string html = "<p>one <b>two</b></p>";
    EXPECT_EQ(f->setHtmlText(html, true), 1);
    const std::string exported = f->getHtmlText();
    EXPECT_EQ(f->setHtmlText(exported, true), 0) << "the same HTML text again";
    EXPECT_EQ(f->setHtmlText("ab<b", true), 1) << "an unterminated tag still answers 1";
    EXPECT_EQ(f->wideText(), u"ab");
    // A plain field: a, CR, b against a, LF, b.
    RichEdit* plain = field(1);
    EXPECT_EQ(plain->setHtmlText("a\rb", true), 1);
    EXPECT_EQ(plain->wideText(), u"a\nb");
    EXPECT_EQ(plain->setHtmlText("a\nb", true), 0);
    // As plain text the comparison is exact, against CR line ends.
    EXPECT_EQ(plain->setHtmlText("a\rb", false), 0);
    EXPECT_EQ(plain->setHtmlText("a\nb", false), 1);
    EXPECT_EQ(plain->setHtmlText("a b", false), 1);
    // The text ends at a NUL.
    EXPECT_EQ(plain->setHtmlText(std::string("x\0y", 3), false), 1);
    EXPECT_EQ(plain->wideText(), u"x");
}

TEST_F(TextEditing, CondensedWhiteAndImagePlaceholders) {
    play(10);
    RichEdit* f = field(3);
    f->condenseWhite = true;
    f->setHtmlText("a  <b> b</b>", true);
    EXPECT_EQ(f->wideText(), u"a b");
    // (Application content shows no images: the sandbox_application case.)
    f->setHtmlText("x<img src=\"pic.jpg\" width=\"20\">y", true);
    ASSERT_EQ(f->imageTags().size(), 1u);
    EXPECT_EQ(f->imageTags()[0].position, 1);
    // Deleting the placeholder drops the record; later ones move back.
    f->setHtmlText("<img src=\"a.png\">x<img src=\"b.png\">", true);
    ASSERT_EQ(f->imageTags().size(), 2u);
    f->deleteRange(0, 1);
    ASSERT_EQ(f->imageTags().size(), 1u);
    EXPECT_EQ(f->imageTags()[0].source, "b.png");
    EXPECT_EQ(f->imageTags()[0].position, 1);
}

TEST_F(TextEditing, SizesAndSpacingAreSaturated) {
    play(12);
    RichEdit* f = field(3);
    f->setHtmlText("<font size=\"99999999999\" letterspacing=\"1e300\">a</font>"
                   "<textformat leftmargin=\"-99999999999\">b</textformat>",
                   true);
    EChar c;
    ASSERT_TRUE(f->charAt(0, c));
    EXPECT_EQ(f->charFormat(c.charFormat).size, -INT32_MAX) << "large sizes are allowed from version 12";
    EXPECT_EQ(f->charFormat(c.charFormat).letterSpacing, INT32_MAX);
    ASSERT_TRUE(f->charAt(1, c));
    EXPECT_EQ(f->paraFormat(c.paraFormat).leftMargin, INT32_MIN);
}

TEST_F(TextEditing, ExportsByteForByte) {
    struct Case {
        int version;
        const char* html;
        const char* exported;
    } cases[] = {
        {10, "", ""},
        {10, "a",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a</FONT></P>"},
        {10, "<p align=\"center\">x<b>y</b>z</p>",
         "<P ALIGN=\"CENTER\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
         "LETTERSPACING=\"0\" "
         "KERNING=\"0\">x<B>y</B>z</FONT></P>"},
        {10, "<li>i</li><textformat leftmargin=\"5\" tabstops=\"1,2\"><p>m</p></textformat>",
         "<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">i"
         "</FONT></LI><TEXTFORMAT LEFTMARGIN=\"5\" TABSTOPS=\"1,2\"><P ALIGN=\"LEFT\"><FONT FACE=\"Times New "
         "Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">m</FONT></P></TEXTFORMAT>"},
        {10, "&lt;&amp;&quot;&apos;&gt;&nbsp;",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">&lt;&amp;&quot;&apos;&gt;\xC2\xA0</FONT></P>"},
        {10, "a<font size=\"20\" color=\"#FF0000\">b</font>c",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a<FONT SIZE=\"20\" COLOR=\"#FF0000\">b</FONT>c</FONT></P>"},
        // Quotation marks and ampersands in a URL, a target and a font name.
        {10, "<a href=\"u?a=&quot;1&quot;&amp;b\" target=\"t&amp;\"><font face=\"F&quot;&lt;\">l</font></a>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"F&quot;&lt;\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\"><A HREF=\"u?a=&quot;1&quot;&amp;b\" TARGET=\"t&amp;\">l</A></FONT></P>"},
        // A linked image: its markup inside the link from version 8, before it
        // in version 7; the markup stands for the placeholder.
        {8, "<a href=\"h\"><img src=\"p.jpg\" alt=\"q&quot;\"></a>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"2\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\"><A HREF=\"h\" TARGET=\"\"><IMG SRC=\"p.jpg\" ALT=\"q&quot;\"></A></FONT></P>"},
        {7, "<a href=\"h\"><img src=\"p.jpg\"></a>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"2\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\"><IMG SRC=\"p.jpg\"><A HREF=\"h\" TARGET=\"\"></A></FONT></P>"},
        // Version 6 and 7 would skip a white-space-only run: it is written as
        // references.
        {7, "a<b>&#32;</b>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a<B>&#32;</B></FONT></P>"},
        {5, "<li>a</li>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a</FONT></P>"},
    };
    for (const Case& c : cases) {
        play(c.version);
        RichEdit* f = field(3);
        ASSERT_TRUE(f);
        f->setHtmlText(c.html, true);
        const std::string out = f->getHtmlText();
        EXPECT_EQ(out, c.exported) << c.version << " " << c.html;
        if (!std::string(c.html).empty() && std::string(c.html).find("img") == std::string::npos) {
            EXPECT_TRUE(wellFormed(out)) << out;
        }
        // Version 7 writes a linked image's markup before its link, so the
        // image comes back unlinked; everything else reads back.
        if (c.version <= 7 && std::string(c.html).find("img") != std::string::npos) continue;
        // Read back, the export writes the same text; the paragraph it
        // closes ends in a line end, and from then on the characters and
        // runs keep.
        f->setHtmlText("", true);
        f->setHtmlText(out, true);
        EXPECT_EQ(f->getHtmlText(), out);
        const std::u16string chars = f->wideText();
        const std::vector<FormatRun> runs = f->formatRuns(0, f->textLength);
        f->setHtmlText("", true);
        f->setHtmlText(out, true);
        EXPECT_EQ(f->wideText(), chars);
        EXPECT_EQ(f->formatRuns(0, f->textLength), runs);
    }
}

TEST_F(TextEditing, PlainAndWideTextAndRuns) {
    play(10);
    RichEdit* f = field(3);
    f->setHtmlText("<b>abc</b>de<sbr>\xF0\x9F\x98\x80", true);
    EXPECT_EQ(f->getText(0, f->textLength, "\r"), "abcde\xF0\x9F\x98\x80");
    EXPECT_EQ(f->getText(0, 6, "|"), "abcde") << "a CR is left out";
    EXPECT_EQ(f->getWideText(0, f->textLength, u'\r'), u"abcde\U0001F600");
    EXPECT_EQ(f->formatRuns(0, 5), (std::vector<FormatRun>{{0, 3}, {3, 5}}));
    EXPECT_TRUE(f->formatRuns(5, 5).empty());
    // A surrogate pair cut by the range: the high half alone is U+FFFD.
    EXPECT_EQ(f->getText(6, 7, "\r"), "\xEF\xBF\xBD");
    EXPECT_EQ(f->getText(7, 8, "\r"), "\xED\xB8\x80");
    RichEdit* plain = field(1);
    plain->setHtmlText("a\rb", false);
    EXPECT_EQ(plain->getText(0, 3, "\r"), "a\rb");
    EXPECT_EQ(plain->getHtmlText(), "a\rb");
    EXPECT_EQ(plain->getWideText(0, 3), u"a\nb");
    std::u16string holder;
    plain->copyWideText(holder, 1, 3);
    EXPECT_EQ(holder, u"\nb");
    // Saved characters come back in place.
    const std::vector<EChar> saved = f->saveChars(0, 3);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back().code, 0);
    f->setSelection(0, 3);
    f->defaultCharFormat.flags = 0;
    f->replaceSelection(u"xyz", false);
    f->restoreChars(0, saved);
    EXPECT_EQ(f->getText(0, 3, "\r"), "abc");
    EXPECT_EQ(f->formatRuns(0, 5), (std::vector<FormatRun>{{0, 3}, {3, 5}}));
}

TEST_F(TextEditing, CompositionIsReplacedOnCommitOrCancelled) {
    play(10, [](EditingHost& h) { h.scriptObjects = true; });
    RichEdit* f = field(1);
    const std::u16string composed = u"\u3042\u3044";
    f->setComposition(composed.data(), 2, 2, 2);
    EXPECT_EQ(f->wideText(), composed);
    EXPECT_EQ(f->compositionBegin, 0);
    EXPECT_EQ(f->compositionEnd, 2);
    EXPECT_EQ(f->selectionEnd, 2);
    const char16_t one = u'\u4E00';
    f->commitComposition(&one, 1);
    EXPECT_EQ(f->wideText(), u"\u4E00");
    EXPECT_EQ(f->compositionBegin, f->compositionEnd);
    EXPECT_EQ(host->changes, 1);
    // A listener cancels the commit: the composed characters go.
    f->insertComposition(u"xy", false);
    EXPECT_EQ(f->wideText(), u"\u4E00xy");
    host->preventInput = true;
    f->insertComposition(u"z", true);
    EXPECT_EQ(f->wideText(), u"\u4E00");
    EXPECT_EQ(host->changes, 1);
    // A read-only field composes nothing.
    RichEdit* locked = field(4);
    locked->setComposition(composed.data(), 2, 0, 0);
    EXPECT_EQ(locked->textLength, 0);
}

TEST_F(TextEditing, FocusKeepsOrRestoresTheSelection) {
    play(10, [](EditingHost& h) { h.scriptObjects = true; });
    RichEdit* f = field(1);
    setText(*f, u"hello");
    f->setSelection(1, 3);
    f->setFocused(false);
    EXPECT_EQ(f->selectionBegin, 0);
    EXPECT_EQ(f->selectionEnd, 0);
    f->restoreSelection();
    EXPECT_EQ(f->selectionBegin, 1);
    EXPECT_EQ(f->selectionEnd, 3);
    f->alwaysShowSelection = true;
    f->setFocused(false);
    EXPECT_EQ(f->selectionBegin, 1);
    EXPECT_EQ(f->selectionEnd, 3);
    f->lastBegin = f->lastEnd = -1;
    f->restoreSelection();
    EXPECT_EQ(f->selectionBegin, 0);
    EXPECT_EQ(f->selectionEnd, 5);
    // Only the focused field tells the view of its selection.
    const int before = host->selectionNotes;
    f->setSelection(2, 2);
    EXPECT_EQ(host->selectionNotes, before);
    host->focused = world->childAt(1);
    f->setSelection(3, 3);
    EXPECT_EQ(host->selectionNotes, before + 1);
}

TEST_F(TextEditing, TheInputRectangleNeedsApiLevelEight) {
    play(10, [](EditingHost& h) { h.apiLevel = 7; });
    RichEdit* f = field(1);
    f->updateInputRect();
    EXPECT_TRUE(host->reported.empty());
    host->apiLevel = 8;
    f->updateInputRect();
    f->updateInputRect();
    ASSERT_EQ(host->reported.size(), 1u) << "an unchanged rectangle is not told again";
    EXPECT_EQ(host->reported[0], (SRECT{20, 400, 40, 300}));
    EXPECT_TRUE(f->lastInputRect == (SRECT{20, 400, 40, 300}));
    field(4)->updateInputRect();
    EXPECT_EQ(host->reported.size(), 1u) << "a read-only field has none";
}

TEST_F(TextEditing, ABoundVariableIsShownAndWrittenBack) {
    play(7, [](EditingHost& h) {
        h.legacy = true;
        h.variables["_level0/:v"] = "value";
    });
    RichEdit* bound = field(5);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->variableName, "_level0/:v");
    EXPECT_EQ(bound->wideText(), u"value");
    // No value: the initial text is shown and written into the variable.
    EXPECT_EQ(field(6)->wideText(), u"init");
    EXPECT_EQ(host->variables["_level0/:w"], "init");
    // Text committed by the user goes back into the variable.
    bound->setSelection(5, 5);
    bound->insertComposition(u"!", true);
    EXPECT_EQ(host->variables["_level0/:v"], "value!");
    // Rebinding reads the new variable.
    host->variables["_level0/:u"] = "other";
    bound->setVariable("u");
    EXPECT_EQ(bound->wideText(), u"other");
    // Without legacy code there is no binding.
    play(7, [](EditingHost& h) { h.variables["_level0/:v"] = "value"; });
    EXPECT_EQ(field(5)->variableName, "");
    EXPECT_EQ(field(5)->textLength, 0);
}

} // namespace
