#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/foundation/XmlTokenizer16.h"

namespace player {
namespace {

struct Options {
    int version = 10;
    bool ignoreWhite = false;
    bool fromCodePage = false;
    bool condense = false;
};

// Every token as "type:text" (element tags with "/" for an empty element
// and their attributes as [name=value], last first), then the final code.
std::string tokens8(const char* input, Options o = {}) {
    XmlTokenizer t;
    t.setInput(const_cast<char*>(input), o.version, o.fromCodePage, 1, o.ignoreWhite);
    t.condenseWhite = o.condense;
    XmlToken token;
    std::string out;
    int rc;
    while ((rc = t.nextToken(&token)) == 0) {
        out += std::to_string(token.type) + ":" + token.text;
        if (token.emptyElement) out += "/";
        for (XmlAttribute* a = token.attributes; a; a = a->next)
            out += std::string("[") + a->name + "=" + a->value + "]";
        out += "|";
    }
    return out + std::to_string(rc);
}

std::string utf8Of(const char16_t* units, int count) {
    std::u16string copy(units, size_t(count));
    char* text = utf16ToUtf8Heap(copy.c_str(), 0);
    std::string out = text ? text : "";
    HXgc::systemFreeIfSet(text);
    return out;
}

// The same rendering from the UTF-16 tokenizer, text tokens decoded by the
// caller as the legacy XML object does.
std::string tokens16(const char* input, Options o = {}) {
    char16_t* units = utf8ToUtf16Heap(input);
    XmlTokenizer16 t(units, o.version, o.fromCodePage, o.ignoreWhite);
    XmlToken16 token;
    std::string out;
    int rc;
    while ((rc = t.nextToken(&token)) == 0) {
        std::u16string text(units + token.offset, size_t(token.length));
        if (token.type == kXmlText && token.hasEntity) {
            t.decodeEntities(text.data());
            text.resize(std::char_traits<char16_t>::length(text.c_str()));
        }
        out += std::to_string(token.type) + ":" + utf8Of(text.data(), int(text.size()));
        if (token.emptyElement) out += "/";
        for (XmlAttribute16* a = token.attributes; a; a = a->next) {
            const int nameLen = int(std::char_traits<char16_t>::length(a->name));
            const int valueLen = int(std::char_traits<char16_t>::length(a->value));
            out += "[" + utf8Of(a->name, nameLen) + "=" + utf8Of(a->value, valueLen) + "]";
        }
        out += "|";
    }
    HXgc::systemFree(units);
    return out + std::to_string(rc);
}

struct Case {
    const char* input;
    Options options;
    const char* expected;   // both tokenizers
    const char* expected16; // when the UTF-16 tokenizer differs
};

void expectBothTokenizers(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(tokens8(c.input, c.options), c.expected) << "8-bit: " << c.input;
        EXPECT_EQ(tokens16(c.input, c.options), c.expected16 ? c.expected16 : c.expected)
            << "UTF-16: " << c.input;
    }
}

// A character reference becomes the character it names and never takes the
// text after it: past the BMP as four UTF-8 bytes (a surrogate pair in
// UTF-16), zero and values past U+10FFFF as U+FFFD. In byte text (below
// version 6, or code-page references) a value without bytes stays as written.
TEST(XmlTokenizerTest, CharacterReferencesKeepTheTextAfterThem) {
    Options v5, cp;
    v5.version = 5;
    cp.fromCodePage = true;
    const std::vector<Case> cases = {
        {"&#65;x&#xe9;x", {}, "3:Ax\xC3\xA9x|-1", nullptr},
        {"&#x1F600;x", {}, "3:\xF0\x9F\x98\x80x|-1", nullptr},
        {"&#65536;rest", {}, "3:\xF0\x90\x80\x80rest|-1", nullptr},
        {"&#x10000;rest", {}, "3:\xF0\x90\x80\x80rest|-1", nullptr},
        {"&#x10FFFF;r", {}, "3:\xF4\x8F\xBF\xBFr|-1", nullptr},
        {"&#x110000;r", {}, "3:\xEF\xBF\xBDr|-1", nullptr},
        {"&#4294967361;r", {}, "3:\xEF\xBF\xBDr|-1", nullptr},
        {"&#x100000041;r", {}, "3:\xEF\xBF\xBDr|-1", nullptr},
        {"&#99999999999999999999999999;r", {}, "3:\xEF\xBF\xBDr|-1", nullptr},
        {"x&#0;y&#x0;z", {}, "3:x\xEF\xBF\xBDy\xEF\xBF\xBDz|-1", nullptr},
        {"&#-65;r", {}, "3:\xEF\xBF\xBDr|-1", nullptr},
        {"<a t='&#65536;x'/>", {}, "1:a/[t=\xF0\x90\x80\x80x]|-1", nullptr},
        // Malformed and unterminated references stay as written.
        {"&#xZZ;r&#x;s", {}, "3:&#xZZ;r&#x;s|-1", nullptr},
        {"&#65 r", {}, "3:&#65 r|-1", nullptr},
        {"a&#x1F600", {}, "3:a&#x1F600|-1", nullptr},
        // Byte text: the UTF-16 tokenizer below version 6 still reads code points.
        {"&#0;r&#256;s&#65536;t", v5, "3:&#0;r&#256;s&#65536;t|-1",
         "3:\xEF\xBF\xBDr\xC4\x80s\xF0\x90\x80\x80t|-1"},
        {"&#0;r&#256;s&#65536;t&#233;", cp, "3:&#0;r&#256;s&#65536;t\xC3\xA9|-1", nullptr},
    };
    expectBothTokenizers(cases);
}

TEST(XmlTokenizerTest, TokensAndCodesFromATable) {
    Options v5, v6, v7, white, white5, cp;
    v5.version = 5;
    v6.version = 6;
    v7.version = 7;
    white.ignoreWhite = true;
    white5.ignoreWhite = true;
    white5.version = 5;
    cp.fromCodePage = true;
    const std::vector<Case> cases = {
        // Elements and attributes (the list runs from the last attribute).
        {"<a x='1' y=\"2\"/>", {}, "1:a/[y=2][x=1]|-1", nullptr},
        {"<a></a>", {}, "1:a|1:/a|-1", nullptr},
        {"<a  x = '1' >t</a>", {}, "1:a[x=1]|3:t|1:/a|-1", nullptr},
        {"<a x='&lt;&amp;'/>", {}, "1:a/[x=<&]|-1", nullptr},
        // Entities: named without case in the 8-bit tokenizer, exactly in UTF-16.
        {"&amp;&LT;&foo;&#65;&#x42;", {}, "3:&<&foo;AB|-1", "3:&&LT;&foo;AB|-1"},
        {"a&b; &amp", {}, "3:a&b; &amp|-1", nullptr},
        {"&# 67;&#-x;&#;", {}, "3:C&#-x;&#;|-1", nullptr},
        {"&#16706;", v5, "3:AB|-1", "3:\xE4\x85\x82|-1"},
        {"&#233;", v6, "3:\xC3\xA9|-1", nullptr},
        {"&#142;", cp, "3:\xC5\xBD|-1", nullptr}, // Windows Latin 1, as Python's cp1252
        {"&#233;", cp, "3:\xC3\xA9|-1", nullptr},
        {"&nbsp;", v5, "3:\xA0|-1", "3:\xC2\xA0|-1"},
        // Markup other than tags.
        {"<?xml version='1.0'?><a/>", {}, "4:<?xml version='1.0'?>|1:a/|-1", nullptr},
        {"<!DOCTYPE a [<!ENTITY e 'v'>]><a/>", {}, "5:<!DOCTYPE a [<!ENTITY e 'v'>]>|1:a/|-1", nullptr},
        {"<![CDATA[x<y&amp;]]>z", {}, "6:x<y&amp;|3:z|-1", nullptr},
        {"<!-- note -->word", {}, "3:word|-1", nullptr},
        {"<!-- a --><!-- b --><c/>", {}, "1:c/|-1", nullptr},
        // White space.
        {"  <a/>", white, "1:a/|-1", nullptr},
        {"  x<a/>", white, "3:  x|1:a/|-1", nullptr},
        {"<a/>  ", white5, "1:a/|3:|-1", nullptr},
        {"<a/>  ", white, "1:a/|-1", nullptr},
        {"<a/>  ", {}, "1:a/|3:  |-1", nullptr},
        // Errors, each leaving the tokens before it.
        {"", {}, "-1", nullptr},
        {"<![CDATA[open", {}, "-2", nullptr},
        {"<?xml version='1.0'", {}, "-3", nullptr},
        {"<!DOCTYPE a [<!ENTITY e 'v'>]", {}, "-4", nullptr},
        {"t<!-- open", {}, "3:t|-5", nullptr},
        {"<a", {}, "-6", nullptr},
        {"<>", {}, "-6", nullptr},
        {"< a>", {}, "-6", nullptr},
        {"<a x>", {}, "-6", nullptr},
        {"<a x='1'", {}, "-6", nullptr},
        {"<a ='1'>", {}, "-6", nullptr},
        {"<a x=1>", {}, "-6", nullptr},
        {"<a x", {}, "-6", nullptr},
        {"<a x='<'>", {}, "-8", nullptr},
        {"<a x='1>", {}, "-8", nullptr},
        {"<a x='1\n2'/>", v6, "-8", nullptr},
        {"<a x='1\n2'/>", v7, "1:a/[x=1\n2]|-1", nullptr},
    };
    expectBothTokenizers(cases);
}

// Allocations succeed until the budget is spent.
int allocationBudget = 0;
void* budgetedAlloc(size_t size) {
    if (allocationBudget <= 0) return nullptr;
    --allocationBudget;
    return HXgc::systemMalloc(size);
}

TEST(XmlTokenizerTest, RunningOutOfMemoryWhileCopyingATokenGivesMinusSeven) {
    struct Case {
        const char* input;
        int budget;
    };
    const std::string longText(40, 't');
    const std::vector<Case> cases = {
        {longText.c_str(), 0},   // the heap copy of a long text
        {"<a x='1'/>", 0},       // the attribute node
        {"<a x='1'/>", 1},       // its name
        {"<a x='1'/>", 2},       // its value
        {"<a x='1' y='2'/>", 3}, // the second attribute
    };
    for (const Case& c : cases) {
        XmlTokenizer t;
        t.setInput(const_cast<char*>(c.input), 10, 0, 1, 0);
        XmlToken token;
        allocationBudget = c.budget;
        setXmlTokenAllocator(&budgetedAlloc);
        EXPECT_EQ(t.nextToken(&token), kXmlOutOfMemory) << c.input << " " << c.budget;
        allocationBudget = c.budget;
        char16_t* units = utf8ToUtf16Heap(c.input);
        XmlTokenizer16 t16(units, 10, 0, 0);
        XmlToken16 token16;
        const int rc16 = t16.nextToken(&token16);
        setXmlTokenAllocator(nullptr);
        // The UTF-16 tokenizer copies attributes only: text tokens cannot fail.
        EXPECT_EQ(rc16, c.input[0] == '<' ? kXmlOutOfMemory : kXmlOk) << c.input << " " << c.budget;
        token.clear();
        token16.clear();
        HXgc::systemFree(units);
    }
}

TEST(XmlTokenizerTest, ShortTextsAreHeldInlineAndLongerOnesOnTheHeap) {
    XmlTokenizer t;
    const std::string thirtyOne(31, 'a');
    const std::string input = thirtyOne + "<b/>" + thirtyOne + "b";
    t.setInput(const_cast<char*>(input.c_str()), 10, 0, 1, 0);
    XmlToken token;
    ASSERT_EQ(t.nextToken(&token), 0);
    EXPECT_TRUE(token.isInline());
    EXPECT_EQ(std::string(token.text), thirtyOne);
    ASSERT_EQ(t.nextToken(&token), 0);
    ASSERT_EQ(t.nextToken(&token), 0);
    EXPECT_FALSE(token.isInline());
    EXPECT_EQ(std::string(token.text).size(), 32u);
}

TEST(XmlTokenizerTest, CondensedWhiteSpaceAndAttributeLookups) {
    Options condense;
    condense.condense = true;
    EXPECT_EQ(tokens8("a \t\n b\r\rc", condense), "3:a b c|-1");

    XmlTokenizer t;
    t.setInput(const_cast<char*>("<p Width='12' Size=\"0x10\" n='x' />"), 10, 0, 1, 0);
    XmlToken token;
    ASSERT_EQ(t.nextToken(&token), 0);
    EXPECT_STREQ(token.getAttribute("width"), "12");
    EXPECT_EQ(token.getAttribute("height"), nullptr);
    int i = 0;
    EXPECT_TRUE(token.getAttributeInt("WIDTH", &i));
    EXPECT_EQ(i, 12);
    double d = 0;
    EXPECT_TRUE(token.getAttributeNumber("size", &d));
    EXPECT_EQ(d, 16.0);
    EXPECT_TRUE(token.getAttributeNumber("n", &d));
    EXPECT_TRUE(d != d) << "not a number";
    EXPECT_FALSE(token.getAttributeInt("missing", &i));
}

TEST(XmlTokenizerTest, AdoptedInputAndRestarts) {
    XmlTokenizer t;
    // Adopted: the tokenizer frees it.
    t.setInput(heapStrDup("<a/>"), 10, 0, 0, 0);
    XmlToken token;
    ASSERT_EQ(t.nextToken(&token), 0);
    EXPECT_STREQ(token.text, "a");
    t.setInput(heapStrDup("b"), 10, 0, 0, 0);
    ASSERT_EQ(t.nextToken(&token), 0);
    EXPECT_STREQ(token.text, "b");
    EXPECT_EQ(t.nextToken(&token), -1);
    EXPECT_EQ(token.text, nullptr);
    t.setInput(nullptr, 10, 0, 1, 0);
    EXPECT_EQ(t.nextToken(&token), -1);
}

} // namespace
} // namespace player
