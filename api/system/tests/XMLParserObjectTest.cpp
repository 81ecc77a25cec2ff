// The legacy XML tokenizer as XMLDocument sees it, through its natives:
// tokens and statuses of each source, the attributes object, starting over,
// the NUL rule of older content, the per-core entity table and escapeXML.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/system/XMLNodeClass.h"
#include "api/system/XMLParserObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/XMLParser.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::XMLParserObject;
using qvmplus::XMLTagObject;

class XMLParserObjectTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    PlayerToplevel* toplevel() { return toplevelFor(file("http://one.example/a.qvf")); }
    qvmplus::ScriptObject* make(const char* className) {
        qvmplus::ClassClosure* cls = toplevel()->playerClassNamed(className);
        EXPECT_NE(cls, nullptr) << className;
        Atom argv[1] = {cls->atom()};
        return core->atomToScriptObject(cls->construct(0, argv));
    }
    XMLParserObject* parser() { return static_cast<XMLParserObject*>(make("vantel.xml:XMLParser")); }
    XMLTagObject* tag() { return static_cast<XMLTagObject*>(make("vantel.xml:XMLTag")); }
    qvmplus::String* units(const std::u16string& s) {
        return core->stringFromUTF16(s.data(), int32_t(s.size()));
    }

    // One token as "type:value", "/" when empty, then the attributes
    // sorted by name.
    std::string describe(XMLTagObject* t) {
        std::string s =
            std::to_string(t->get_type()) + ":" + (t->get_value() ? utf8(t->get_value()) : "null");
        if (t->get_empty()) s += "/";
        const Atom attrs = t->get_attrs();
        if (attrs == qvmplus::nullObjectAtom) return s;
        qvmplus::ScriptObject* o = core->atomToScriptObject(attrs);
        std::vector<std::string> pairs;
        for (int32_t i = o->enumNextIndex(0); i > 0; i = o->enumNextIndex(i))
            pairs.push_back(utf8(core->atomToString(o->enumName(i))) + "=" +
                            utf8(core->atomToString(o->enumValue(i))));
        std::sort(pairs.begin(), pairs.end());
        for (const std::string& p : pairs) s += " " + p;
        return s;
    }
    // Every token up to the first non-zero status, then that status.
    std::string tokens(qvmplus::String* source, bool ignoreWhite) {
        XMLParserObject* p = parser();
        XMLTagObject* t = tag();
        p->startParse(source, ignoreWhite);
        std::string out;
        int32_t status;
        while ((status = p->getNext(t)) == 0) out += describe(t) + " | ";
        return out + std::to_string(status);
    }
};

TEST_F(XMLParserObjectTest, TokensAndStatusesOfEachSource) {
    struct Case {
        const char* source;
        bool ignoreWhite;
        const char* expected;
    };
    const Case cases[] = {
        {"a &lt; b", false, "3:a < b | -1"},
        {"<a x='1' y='&amp;'/>", false, "1:a/ x=1 y=& | -1"},
        {"<a x=\"1\"y='2' x='3'>", false, "1:a x=3 y=2 | -1"},
        {"<a b/>", false, "-6"},
        {"<a x='1<2'>", false, "-8"},
        {"<a x='1", false, "-8"},
        {"<a", false, "-6"},
        {"<>", false, "-6"},
        {"<a x>", false, "-6"},
        {"<a x=1>", false, "-6"},
        {"<!-- x", false, "-5"},
        {"<?pi", false, "-11"},
        {"<![CDATA[x", false, "-2"},
        {"<?xml v", false, "-3"},
        {"<!DOCTYPE r", false, "-4"},
        {"<!DOCTYPE r [<!ENTITY e 'v'>]><r/>", false, "10:<!DOCTYPE r [<!ENTITY e 'v'>]> | 1:r/ | -1"},
        {"<?XML version='1'?><?pi a?><!--c--><![cdata[<&amp;]]>", false,
         "13:XML version='1' | 7:pi a | 8:c | 4:<&amp; | -1"},
        {"</a>", false, "1:/a | -1"},
        {"<a/b>", false, "1:a/b | -1"},
        {"  <a>  x  </a>", true, "1:a | 3:x   | 1:/a | -1"},
        {"  <a>  x  </a>", false, "3:   | 1:a | 3:  x   | 1:/a | -1"},
        {"<a>  <b/>  </a>  ", true, "1:a | 1:b/ | 1:/a | -1"},
        {"   ", true, "-1"},
        {"", false, "-1"},
        {"&#x41;&#65;&#X41;", false, "3:AA&#X41; | -1"},
        {"&#65536;&#xFFFF;&#x;&#;&#6a;", false, "3:&#65536;\xef\xbf\xbf&#x;&#;&#6a; | -1"},
        {"&nbsp;&Amp;&amp", false, "3:\xc2\xa0&Amp;&amp | -1"},
        {"&&amp;", false, "3:&&amp; | -1"},
        {"&e;&toolong;&quot;&apos;&gt;", false, "3:&e;&toolong;\"'> | -1"},
        {"<a&amp;b c&lt;='&#x3c;'>", false, "1:a&b c<=< | -1"},
    };
    inCore([&] {
        for (const Case& c : cases)
            EXPECT_EQ(tokens(core->internStaticLatin1(c.source), c.ignoreWhite), c.expected) << c.source;
    });
}

TEST_F(XMLParserObjectTest, StateNullArgumentsAndStartingOver) {
    inCore([&] {
        XMLParserObject* p = parser();
        XMLTagObject* t = tag();
        // A new tag: 0, not empty, no text, undefined attributes.
        EXPECT_EQ(t->get_type(), 0u);
        EXPECT_FALSE(t->get_empty());
        EXPECT_EQ(t->get_value(), nullptr);
        EXPECT_EQ(t->get_attrs(), qvmplus::undefinedAtom);
        // Before startParse there is nothing to read.
        EXPECT_EQ(p->getNext(t), -1);
        EXPECT_EQ(errorOf([&] { p->startParse(nullptr, false); }), 2007);
        p->startParse(str("<a k='v'>x"), false);
        EXPECT_EQ(errorOf([&] { p->getNext(nullptr); }), 2007);

        ASSERT_EQ(p->getNext(t), 0);
        EXPECT_EQ(describe(t), "1:a k=v");
        const Atom first = t->get_attrs();
        // A failed read leaves the tag as it was; so does the end.
        XMLParserObject* q = parser();
        q->startParse(str("<!--"), false);
        EXPECT_EQ(q->getNext(t), -5);
        EXPECT_EQ(describe(t), "1:a k=v");
        EXPECT_EQ(t->get_attrs(), first);
        // A token without attributes sets them to null.
        ASSERT_EQ(p->getNext(t), 0);
        EXPECT_EQ(describe(t), "3:x");
        EXPECT_EQ(t->get_attrs(), qvmplus::nullObjectAtom);
        // Each element gets a new attributes object.
        p->startParse(str("<a k='v'/>"), false);
        ASSERT_EQ(p->getNext(t), 0);
        EXPECT_NE(t->get_attrs(), first);
        // A second startParse starts over on its own source and white-space rule.
        p->startParse(str(" <b/>"), true);
        ASSERT_EQ(p->getNext(t), 0);
        EXPECT_EQ(describe(t), "1:b/");
        EXPECT_EQ(p->getNext(t), -1);
        // The accessors store what they are given.
        t->set_type(99);
        t->set_value(nullptr);
        t->set_attrs(qvmplus::intToAtom(5));
        t->set_empty(true);
        EXPECT_EQ(t->get_type(), 99u);
        EXPECT_EQ(t->get_value(), nullptr);
        EXPECT_EQ(t->get_attrs(), qvmplus::intToAtom(5));
        EXPECT_TRUE(t->get_empty());
    });
}

// A collection that scans no stack: the parser keeps its source text (a
// fresh string, in the middle of a parse) and the tag its attributes object.
TEST_F(XMLParserObjectTest, WhatTheNativesHoldSurvivesACollection) {
    inCore([&] {
        // Counted (so that the zero-count table keeps them) and in a root
        // that a collection without the stack still scans.
        struct Held {
            HXgc::GCRCMember<XMLParserObject> parser;
            HXgc::GCRCMember<XMLTagObject> tag;
            HXgc::GCWeakMember<qvmplus::String> text;
            HXgc::GCWeakMember<qvmplus::ScriptObject> attrs;
        } held;
        HXgc::GCRoot root(gc, &held, sizeof held);
        held.parser = parser();
        held.tag = tag();
        const std::string value(200, 'v'), text(300, 't');
        const std::string source = "<r k='" + value + "'>" + text + "&amp;</r>";
        qvmplus::String* text16 = core->stringFromUTF8(source.data(), int32_t(source.size()));
        held.text = text16;
        held.parser->startParse(text16, false);
        // Before any token nothing but the parser refers to its text.
        gc->collect(false, true);
        EXPECT_NE(held.text.get(), nullptr);
        ASSERT_EQ(held.parser->getNext(held.tag), 0);
        held.attrs = core->atomToScriptObject(held.tag->get_attrs());
        gc->collect(false, true);
        EXPECT_NE(held.attrs.get(), nullptr);
        EXPECT_EQ(describe(held.tag), "1:r k=" + value);
        ASSERT_EQ(held.parser->getNext(held.tag), 0);
        EXPECT_EQ(describe(held.tag), "3:" + text + "&");
        ASSERT_EQ(held.parser->getNext(held.tag), 0);
        EXPECT_EQ(describe(held.tag), "1:/r");
        EXPECT_EQ(held.parser->getNext(held.tag), -1);
        held.parser.clear();
        held.tag.clear();
    });
}

TEST_F(XMLParserObjectTest, OlderContentEndsTheSourceAtItsFirstNul) {
    inCore([&] {
        qvmplus::String* withNul = units(std::u16string(u"<a>x\0y</a>", 10));
        qvmplus::String* leadingNul = units(std::u16string(u"\0<a/>", 5));
        // The library's own code runs at the current level: NUL is a character.
        {
            RunningContent running(core, toplevel()->codeContext());
            XMLParserObject* p = parser();
            XMLTagObject* t = tag();
            p->startParse(withNul, false);
            ASSERT_EQ(p->getNext(t), 0);
            ASSERT_EQ(p->getNext(t), 0);
            ASSERT_EQ(t->get_value()->length(), 3);
            EXPECT_EQ(t->get_value()->codeUnitAt(1), 0);
            ASSERT_EQ(p->getNext(t), 0);
            EXPECT_EQ(describe(t), "1:/a");
            EXPECT_EQ(tokens(leadingNul, false), "3: | 1:a/ | -1");
            qvmplus::ClassClosure* document = toplevel()->playerClassNamed("vantel.xml:XMLDocument");
            Atom argv[2] = {document->atom(), withNul->atom()};
            EXPECT_EQ(errorOf([&] { document->construct(1, argv); }), -1);
        }
        qvmplus::CompatibilityFlags level1;
        level1.initForVersion(1);
        ASSERT_FALSE(level1.isSet(qvmplus::XMLParser::kKeepNulSwitch));
        PlayerCodeContext old(nullptr, nullptr, &level1);
        old.domainEnv = toplevel()->codeContext()->domainEnv;
        RunningContent running(core, &old);
        EXPECT_EQ(tokens(withNul, false), "1:a | 3:x | -1");
        EXPECT_EQ(tokens(leadingNul, false), "-1");
        // The rule is the content's, not the library's whose parseXML calls
        // the tokenizer: the cut source leaves "a" open.
        qvmplus::ClassClosure* document = toplevel()->playerClassNamed("vantel.xml:XMLDocument");
        Atom argv[2] = {document->atom(), withNul->atom()};
        EXPECT_EQ(errorOf([&] { document->construct(1, argv); }), 1096);
    });
}

TEST_F(XMLParserObjectTest, EscapeXMLReplacesTheFiveCharactersOnly) {
    inCore([&] {
        auto* cls = static_cast<qvmplus::XMLNodeClass*>(toplevel()->playerClassNamed("vantel.xml:XMLNode"));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(utf8(cls->escapeXML(str("<a href='x'>&</a>"))),
                  "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;");
        EXPECT_EQ(utf8(cls->escapeXML(str("\"q\""))), "&quot;q&quot;");
        EXPECT_EQ(utf8(cls->escapeXML(str("&amp;"))), "&amp;amp;");
        EXPECT_EQ(utf8(cls->escapeXML(nullptr)), "");
        EXPECT_EQ(utf8(cls->escapeXML(str(""))), "");
        // Text without them comes back as it is.
        qvmplus::String* plain = str("plain text \xc3\xa9");
        EXPECT_EQ(cls->escapeXML(plain), plain);
        // NULs and units beyond Latin-1 survive.
        qvmplus::String* mixed = units(std::u16string(u"\0<\u4e2d\0", 4));
        qvmplus::String* escaped = cls->escapeXML(mixed);
        ASSERT_EQ(escaped->length(), 7);
        EXPECT_EQ(escaped->codeUnitAt(0), 0);
        EXPECT_EQ(escaped->codeUnitAt(5), 0x4e2d);
        EXPECT_EQ(escaped->codeUnitAt(6), 0);
    });
}

} // namespace
} // namespace player::testing
