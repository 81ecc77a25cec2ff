// The tokenizer: the tokens of each kind of markup, the result code of each
// kind of malformed input, reference decoding, the white-space options and
// the NUL rule of older content.
#include "vm/classes/tests/XMLParserTestSupport.h"

#include <cstring>

#include "escapes/XmlEscapes.h"

namespace qvmplus {
namespace {

using Tokens = std::vector<std::string>;

TEST_F(XMLParserTest, TokensOfEachKind) {
    struct Case {
        const char* source;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"  ", {"3:  "}},
        {"<a>hi</a>", {"1:a", "3:hi", "1:/a"}},
        {"x<b/>", {"3:x", "1:b /"}},
        {"<b />", {"1:b /"}},
        {"<a x=\"1\" y='2'>", {"1:a x=1 y=2"}},
        {"<a x = '\"' y=\"'\"/>", {"1:a x=\" y=' /"}},
        {"<a xmlns:p=\"u\" p:q=\"v\">", {"1:a xmlns:p=u p:q=v"}},
        {"</a b=\"c\">", {"1:/a b=c"}},
        {"<a/b>", {"1:a/b"}},
        {"<?xml version=\"1.0\"?>", {"13:xml version=\"1.0\""}},
        {"<?XmL v?>", {"13:XmL v"}},
        {"<?xml?>", {"7:xml"}},
        {"<?pi data?>", {"7:pi data"}},
        {"<![CDATA[a<b&amp;]]>", {"4:a<b&amp;"}},
        {"<![cdata[x]]>", {"4:x"}},
        {"<!-- c &amp; -->", {"8: c &amp; "}},
        {"<!-->-->", {"8:>"}},
        {"<!---->", {"8:"}},
        {"<!DOCTYPE r>", {"10:<!DOCTYPE r>"}},
        {"<!doctype r [<!ELEMENT r (#PCDATA)><!ENTITY e \"x\">]><r/>",
         {"10:<!doctype r [<!ELEMENT r (#PCDATA)><!ENTITY e \"x\">]>", "1:r /"}},
        {"<a&lt;b>", {"1:a<b"}},
        {"<a b&amp;c=\"&lt;&#65;\">", {"1:a b&c=<A"}},
    };
    for (const Case& c : cases) {
        Run run = tokenize(c.source);
        EXPECT_EQ(run.tokens, c.tokens) << c.source;
        EXPECT_EQ(run.result, XMLParser::kEnd) << c.source;
    }
}

TEST_F(XMLParserTest, MalformedInputGivesItsCode) {
    struct Case {
        const char* source;
        int32_t result;
        Tokens before;
    } cases[] = {
        {"<![CDATA[abc]]", XMLParser::kUnterminatedCData, {}},
        {"<![CDATA[", XMLParser::kUnterminatedCData, {}},
        {"<?xml version='1.0'", XMLParser::kUnterminatedDeclaration, {}},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]", XMLParser::kUnterminatedDoctype, {}},
        {"<!DOCTYPE", XMLParser::kUnterminatedDoctype, {}},
        {"<!-- x ->", XMLParser::kUnterminatedComment, {}},
        {"<!--", XMLParser::kUnterminatedComment, {}},
        {"<", XMLParser::kMalformedElement, {}},
        {"<>", XMLParser::kMalformedElement, {}},
        {"< a>", XMLParser::kMalformedElement, {}},
        {"</>", XMLParser::kMalformedElement, {}},
        {"<a", XMLParser::kMalformedElement, {}},
        {"<a/", XMLParser::kMalformedElement, {}},
        {"<a x=1>", XMLParser::kMalformedElement, {}},
        {"<a x>", XMLParser::kMalformedElement, {}},
        {"<a x/>", XMLParser::kMalformedElement, {}},
        {"<a x=", XMLParser::kMalformedElement, {}},
        {"<a x='1' ", XMLParser::kMalformedElement, {}},
        {"<a =\"1\">", XMLParser::kMalformedElement, {}},
        {"t<a x=\"1<2\">", XMLParser::kUnterminatedAttribute, {"3:t"}},
        {"<a x=\"1>", XMLParser::kUnterminatedAttribute, {}},
        {"<a x='1\">", XMLParser::kUnterminatedAttribute, {}},
        {"<r/><?pi", XMLParser::kUnterminatedInstruction, {"1:r /"}},
        {"<?xml?", XMLParser::kUnterminatedInstruction, {}},
    };
    for (const Case& c : cases) {
        Run run = tokenize(c.source);
        EXPECT_EQ(run.result, c.result) << c.source;
        EXPECT_EQ(run.tokens, c.before) << c.source;
    }
}

TEST_F(XMLParserTest, ResultsNameTheirErrors) {
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedCData), 1091);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedDeclaration), 1092);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedDoctype), 1093);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedComment), 1094);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kMalformedElement), 1090);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedAttribute), 1095);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kUnterminatedInstruction), 1097);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kEnd), 0);
    EXPECT_EQ(XMLParser::errorIdFor(XMLParser::kOk), 0);
}

TEST_F(XMLParserTest, ReferenceDecoding) {
    struct Case {
        const char* source;
        const char* decoded; // code units below 32 and above 126 as \u and their decimal value
    } cases[] = {
        {"&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
        {"a&nbsp;b", "a\\u160b"},
        {"&#65;&#x42;&#x6a;&#x6A;", "ABjj"},
        {"&#X41;", "&#X41;"}, // upper-case X: literal
        {"&#0;", "\\u0"},     // NUL as one unit
        {"&#x0;x", "\\u0x"},
        {"&#65535;", "\\u65535"},
        {"&#65536;", "&#65536;"}, // too large
        {"&#x10000;", "&#x10000;"},
        {"&#x1F600;", "&#x1F600;"}, // no surrogate pairs
        {"&#xD800;", "\\u55296"},   // a lone surrogate unit is kept
        {"&#;", "&#;"},             // shorter than 2
        {"&;", "&;"},
        {"&#x;", "&#x;"}, // "x" is no decimal digit
        {"&#1a;", "&#1a;"},
        {"&#xg;", "&#xg;"},
        {"&AMP;", "&AMP;"}, // names are case-sensitive
        {"&Lt;", "&Lt;"},
        {"&copy;", "&copy;"},                    // unknown name
        {"&nbspx;", "&nbspx;"},                  // longer than four
        {"&amp", "&amp"},                        // no ";"
        {"x&lt; &gt y &amp;", "x< &gt y &amp;"}, // the body runs to the first ";"
        {"&lt;&amp", "<&amp"},
        {"a & b; &lt;", "a & b; <"},
        {"&&amp;", "&&amp;"},
        {"&#38;lt;", "&lt;"}, // decoded once
    };
    for (const Case& c : cases) {
        Run run = tokenize(c.source);
        ASSERT_EQ(run.tokens.size(), 1u) << c.source;
        EXPECT_EQ(run.tokens[0], std::string("3:") + c.decoded) << c.source;
    }
}

TEST_F(XMLParserTest, UnescapeInternsWhenAsked) {
    XMLParser parser(core, str("ab&amp;c"), flagsFor(13));
    String* plain = parser.unescape(0, 2, true);
    EXPECT_TRUE(plain->isInterned());
    EXPECT_EQ(plain, core->internStaticLatin1("ab"));
    String* decoded = parser.unescape(0, 8, true);
    EXPECT_EQ(decoded, core->internStaticLatin1("ab&c"));
    EXPECT_FALSE(parser.unescape(0, 8, false)->isInterned());
    EXPECT_EQ(parser.unescape(3, 3, false), core->kstr_empty);
}

TEST_F(XMLParserTest, NamesAreInternedAndTextIsNot) {
    XMLParser parser(core, str("<item k=\"value\">text</item>"), flagsFor(13));
    XMLTag tag(gc);
    ASSERT_EQ(parser.getNext(tag), XMLParser::kOk);
    EXPECT_EQ(tag.value, core->internStaticLatin1("item"));
    EXPECT_EQ(tag.attrs.get(0), core->internStaticLatin1("k"));
    EXPECT_FALSE(tag.attrs.get(1)->isInterned());
    ASSERT_EQ(parser.getNext(tag), XMLParser::kOk);
    EXPECT_EQ(tag.type, XMLTag::kTextType);
    EXPECT_FALSE(tag.value->isInterned());
    EXPECT_TRUE(tag.attrs.isEmpty()); // cleared for the next token
}

TEST_F(XMLParserTest, EveryEntityOfTheOneTableDecodesInBothWidths) {
    for (const escapes::XmlEntity* e = escapes::kXmlStandardEntities; e->replacement; ++e) {
        const std::u16string name = u"&" + std::u16string(e->name, e->name + std::strlen(e->name)) + u";";
        for (const std::u16string& source : {name, u"\u4e00" + name}) {
            XMLParser parser(core, core->stringFromUTF16(source.data(), int32_t(source.size())),
                             flagsFor(13));
            XMLTag tag(gc);
            ASSERT_EQ(parser.getNext(tag), XMLParser::kOk) << e->name;
            String* value = tag.value;
            ASSERT_EQ(value->length(), source.size() == name.size() ? 1 : 2) << e->name;
            EXPECT_EQ(value->codeUnitAt(value->length() - 1), char16_t(uint8_t(e->replacement))) << e->name;
        }
    }
}

TEST_F(XMLParserTest, WhiteSpaceOptions) {
    // Without the options white space is text like any other.
    EXPECT_EQ(tokenize(" <a> x </a>\n").tokens, (Tokens{"3: ", "1:a", "3: x ", "1:/a", "3:\\u10"}));
    // Ignored: runs between markup vanish, text keeps its inner white space.
    EXPECT_EQ(tokenize(" <a> x </a>\n", true).tokens, (Tokens{"1:a", "3:x ", "1:/a"}));
    // Trimmed as well.
    EXPECT_EQ(tokenize(" <a>\t x y\r\n</a>", true, true).tokens, (Tokens{"1:a", "3:x y", "1:/a"}));
    // Trimming alone does nothing.
    EXPECT_EQ(tokenize("<a> x </a>", false, true).tokens, (Tokens{"1:a", "3: x ", "1:/a"}));
    // Only the four white-space units count; a decoded space is trimmed.
    EXPECT_EQ(tokenize("<a>\xA0x&#32;</a>", true, true).tokens, (Tokens{"1:a", "3:\\u160x", "1:/a"}));
    Run blank = tokenize(" \t\r\n", true);
    EXPECT_TRUE(blank.tokens.empty());
    EXPECT_EQ(blank.result, XMLParser::kEnd);
}

TEST_F(XMLParserTest, SetIgnoreWhitespaceStartsOver) {
    XMLParser parser(core, str(" <a/>"), flagsFor(13));
    XMLTag tag(gc);
    ASSERT_EQ(parser.getNext(tag), XMLParser::kOk);
    EXPECT_EQ(tag.type, XMLTag::kTextType);
    parser.setIgnoreWhitespace(true);
    EXPECT_EQ(parser.position(), 0);
    ASSERT_EQ(parser.getNext(tag), XMLParser::kOk);
    EXPECT_EQ(describe(tag), "1:a /");
    EXPECT_EQ(parser.getNext(tag), XMLParser::kEnd);
    EXPECT_EQ(parser.getNext(tag), XMLParser::kEnd);
}

TEST_F(XMLParserTest, OlderContentEndsTextAtNul) {
    String* source = str16(std::u16string(u"<a>x\0y</a>", 10));
    EXPECT_EQ(tokenize(source, false, false, 13).tokens, (Tokens{"1:a", "3:x\\u0y", "1:/a"}));
    EXPECT_EQ(tokenize(source, false, false, 1).tokens, (Tokens{"1:a", "3:x"}));
    EXPECT_EQ(tokenize(source, false, false, 2).tokens.size(), 3u);
    // Kept NULs are text everywhere: in names, values and markup.
    String* inside = str16(std::u16string(u"<a\0b x='1\0'/><!--\0-->", 21));
    EXPECT_EQ(tokenize(inside, false, false, 13).tokens, (Tokens{"1:a\\u0b x=1\\u0 /", "8:\\u0"}));
    Run leading = tokenize(str16(std::u16string(u"\0<a/>", 5)), false, false, 0);
    EXPECT_TRUE(leading.tokens.empty());
    EXPECT_EQ(leading.result, XMLParser::kEnd);
    // A null text reads as empty.
    XMLParser parser(core, nullptr, flagsFor(13));
    XMLTag tag(gc);
    EXPECT_EQ(parser.getNext(tag), XMLParser::kEnd);
}

TEST_F(XMLParserTest, WideTextKeepsItsUnits) {
    String* source = str16(u"<\u00e9l\u4e2d a=\"\u20ac\">\u4e2d&lt;</\u00e9l\u4e2d>");
    EXPECT_EQ(tokenize(source).tokens,
              (Tokens{"1:\\u233l\\u20013 a=\\u8364", "3:\\u20013<", "1:/\\u233l\\u20013"}));
}

} // namespace
} // namespace qvmplus
