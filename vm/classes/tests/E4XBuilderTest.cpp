// Building XML from text and printing it: tree shapes, end-tag matching,
// prefixes and declarations, every well-formedness and tokenizer error from
// a minimal input, the XML and XMLList conversions of text, namespace
// declaration choice, made-up prefixes, escaping and layout, and round trips
// under every combination of the settings.
#include <string>
#include <vector>

#include "vm/classes/E4XBuilder.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/errors/ErrorIds.h"

namespace qvmplus {
namespace {

class E4XBuilderTest : public QvmCoreTest {
protected:
    Namespace* pub() { return core->publicNamespace(); }
    Namespace* ns(const char* prefix, const char* uri) {
        Atom p = prefix ? core->internStringObject(str(prefix))->atom() : undefinedAtom;
        return core->namespaceFromPrefixAndUri(p, core->internStringObject(str(uri))->atom(),
                                               Namespace::kPublic);
    }

    E4XNode* build(const char* text, bool withDefault = true) {
        E4XBuilder b(core, nullptr, settings, pub());
        if (flags) b.setCompatibilityFlags(flags);
        return b.build(str(text), withDefault ? (dxns ? dxns : pub()) : nullptr);
    }
    E4XNode* xml(const char* text) {
        E4XBuilder b(core, nullptr, settings, pub());
        return b.xmlNodeFromText(str(text), pub());
    }
    std::string print(const E4XNode* node) {
        E4XPrinter p(core, nullptr, settings, pub());
        return text(p.toXMLString(node));
    }
    String* printString(const E4XNode* node) {
        E4XPrinter p(core, nullptr, settings, pub());
        return p.toXMLString(node);
    }
    std::string roundTrip(const char* in) { return print(xml(in)); }

    // The id and message of the VM error work raised; 0 when it raised none.
    template <class Work>
    int32_t raisedErrorId(Work&& work, std::string* message = nullptr) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            if (message && core->currentException->message())
                *message = text(core->currentException->message());
            return core->currentException->errorId();
        }
        return 0;
    }

    std::string localName(const E4XNode* n) {
        Multiname m;
        return E4XNode::readName(n, m, pub()) ? text(m.getName()) : "";
    }
    std::string uriOf(const E4XNode* n) {
        Multiname m;
        return E4XNode::readName(n, m, pub()) && m.singleNamespace() ? text(m.singleNamespace()->uri()) : "?";
    }

    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // full error texts
    }

    XMLSettings settings;
    const CompatibilityFlags* flags = nullptr;
    Namespace* dxns = nullptr;
};

TEST_F(E4XBuilderTest, TopLevelNodesBecomeChildrenOfTheWrapper) {
    struct Case {
        const char* text;
        bool ignoreWhitespace;
        const char* kinds; // kind of each wrapper child
    };
    const Case cases[] = {
        {"", true, ""},
        {"  \n ", true, ""},
        {"  \n ", false, "4"},
        {"<a/><b/>", true, "64,64"},
        {"t<a/>u", true, "4,64,4"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a><!DOCTYPE b><?xml x?></a>", true, "64"},
    };
    for (const Case& c : cases) {
        settings.setIgnoreWhitespace(c.ignoreWhitespace);
        E4XNode* w = build(c.text);
        ASSERT_EQ(w->kind(), E4XNode::kElement) << c.text;
        EXPECT_EQ(localName(w), "parent");
        EXPECT_EQ(w->namespaceCount(), 1u);
        std::string kinds;
        for (uint32_t i = 0; i < w->childCount(); ++i)
            kinds += (i ? "," : "") + std::to_string(w->childAt(i)->kind());
        EXPECT_EQ(kinds, c.kinds) << c.text;
        for (uint32_t i = 0; i < w->childCount(); ++i) EXPECT_EQ(w->childAt(i)->parent(), w);
    }
    EXPECT_EQ(build("<a/>")->childAt(0)->childCount(), 0u);
}

TEST_F(E4XBuilderTest, ErrorsFromMinimalInputs) {
    struct Case {
        const char* text;
        bool withDefault;
        int32_t id;
        const char* message; // a part of the message, or null
    };
    const Case cases[] = {
        {"<a><b></a>", true, kXmlUnmatchedEndTagError,
         "\"b\" must be terminated by the matching end-tag \"</b>\""},
        {"<a></b>", true, kXmlUnmatchedEndTagError, "\"a\""},
        {"<a>", true, kXmlUnmatchedEndTagError, "\"a\""},
        {"<a><b/>", false, 0, nullptr}, // the root may stay open without a wrapper
        {"<a><b>", false, kXmlUnmatchedEndTagError, "\"b\""},
        {"</a>", true, kXmlMarkupAfterRootError, nullptr},
        {"</a>", false, kXmlMarkupAfterRootError, nullptr},
        {"<a/><b/>", false, kXmlMarkupAfterRootError, nullptr},
        {"t<a/>", false, kXmlMarkupAfterRootError, nullptr},
        {"<a></a></a>", false, 0, nullptr}, // the root stays current after its end tag
        {"<a/></a>", true, kXmlMarkupAfterRootError, nullptr},
        {"<q:a/>", true, kXmlPrefixNotBoundError, "prefix \"q\" for element \"a\""},
        {"<a q:x=\"1\"/>", true, kXmlPrefixNotBoundError, "prefix \"q\" for element \"x\""},
        // A declaration is in scope only inside its element.
        {"<r><a xmlns:q=\"u\"/><q:c/></r>", true, kXmlPrefixNotBoundError, nullptr},
        {"<r><a xmlns:q=\"u\"></a><b q:x=\"1\"/></r>", true, kXmlPrefixNotBoundError, nullptr},
        {"<:a/>", true, kXmlBadQNameError, "(\":a\")"},
        {"<a xmlns:=\"u\"/>", true, kXmlBadQNameError, "(\"xmlns:\")"},
        {"<a x=\"1\" x=\"2\"/>", true, kXmlDuplicateAttributeError,
         "\"x\" was already specified for element \"a\""},
        {"<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", true, kXmlDuplicateAttributeError,
         "element \"a\""},
        {"<p:a xmlns:p=\"u\" x=\"1\" x=\"2\"/>", true, kXmlDuplicateAttributeError, "element \"p:a\""},
        {"<a", true, kXmlMalformedElementError, "element is malformed"},
        {"<![CDATA[x", true, kXmlUnterminatedCdataError, nullptr},
        {"<?xml x", true, kXmlUnterminatedDeclarationError, nullptr},
        {"<!DOCTYPE a", true, kXmlUnterminatedDoctypeError, nullptr},
        {"<!-- x", true, kXmlUnterminatedCommentError, nullptr},
        {"<a x=\"1", true, kXmlUnterminatedAttributeError, nullptr},
        {"<?pi x", true, kXmlUnterminatedProcessingInstructionError, nullptr},
    };
    for (const Case& c : cases) {
        std::string message;
        const int32_t id = raisedErrorId([&] { build(c.text, c.withDefault); }, &message);
        EXPECT_EQ(id, c.id) << c.text;
        if (c.message) {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
        }
    }
}

TEST_F(E4XBuilderTest, WithoutADefaultNamespaceTheFirstNodeIsTheRoot) {
    E4XNode* a = build("<a><b/>", false);
    EXPECT_EQ(localName(a), "a");
    EXPECT_EQ(a->parent(), nullptr);
    // The root stays current after its end tag.
    E4XNode* r = build("<a></a><c/>", false);
    ASSERT_EQ(r->childCount(), 1u);
    EXPECT_EQ(localName(r->childAt(0)), "c");
    EXPECT_EQ(build("just text", false)->kind(), E4XNode::kText);
}

TEST_F(E4XBuilderTest, EndTagsWithAndWithoutThePrefix) {
    CompatibilityFlags level1, level2;
    level1.initForVersion(1);
    level2.initForVersion(2);
    struct Case {
        const char* text;
        const CompatibilityFlags* flags;
        int32_t id;
    };
    const Case cases[] = {
        {"<p:a xmlns:p=\"u\"></p:a>", &level2, 0},
        {"<p:a xmlns:p=\"u\"></a>", &level1, 0},
        {"<p:a xmlns:p=\"u\"></a>", &level2, kXmlUnmatchedEndTagError},
        // In the default XML namespace's URI it matches.
        {"<r><p:a xmlns:p=\"urn:dx\"></a></r>", &level2, 0},
        // At level 1 any end tag closes an element outside the default namespace.
        {"<r><p:a xmlns:p=\"u\"></zz></r>", &level1, 0},
        {"<r><p:a xmlns:p=\"u\"></zz></r>", &level2, kXmlUnmatchedEndTagError},
        {"<r><a></b></r>", &level1, kXmlUnmatchedEndTagError},
    };
    dxns = ns("", "urn:dx");
    for (const Case& c : cases) {
        flags = c.flags;
        EXPECT_EQ(raisedErrorId([&] { build(c.text); }), c.id) << c.text << " bits " << c.flags->bits;
    }
}

TEST_F(E4XBuilderTest, PrefixesResolveAgainstTheDeclarationsInScope) {
    E4XNode* a = xml("<a xmlns=\"u\"><b/></a>");
    EXPECT_EQ(uriOf(a), "u");
    EXPECT_EQ(a->namespaceCount(), 1u);
    E4XNode* b = a->childAt(0);
    EXPECT_EQ(uriOf(b), "u");
    EXPECT_EQ(b->namespaceCount(), 0u);

    E4XNode* c = xml("<a XMLNS:p=\"v\" xml:lang=\"en\" p:x=\"1\" y=\"2\"><p:c/></a>");
    EXPECT_EQ(c->namespaceCount(), 1u);
    ASSERT_EQ(c->attributeCount(), 3u);
    EXPECT_EQ(uriOf(c->attributeAt(0)), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(uriOf(c->attributeAt(1)), "v");
    EXPECT_EQ(uriOf(c->attributeAt(2)), "");
    EXPECT_EQ(uriOf(c->childAt(0)), "v");
    // Through elements without declarations, nearest declaration first.
    E4XNode* g =
        xml("<a xmlns:p=\"u\" xmlns=\"d\"><b><c xmlns:p=\"w\"><e><p:f p:y=\"1\"/></e></c><p:g/></b></a>");
    E4XNode* f = g->childAt(0)->childAt(0)->childAt(0)->childAt(0);
    EXPECT_EQ(uriOf(f), "w");
    EXPECT_EQ(uriOf(f->attributeAt(0)), "w");
    EXPECT_EQ(uriOf(g->childAt(0)->childAt(0)->childAt(0)), "d");
    EXPECT_EQ(uriOf(g->childAt(0)->childAt(1)), "u");
    // An unprefixed attribute is in no namespace, even under a default declaration.
    EXPECT_EQ(uriOf(xml("<a xmlns=\"u\" z=\"1\"/>")->attributeAt(0)), "");
    // "xmlnsx" is an ordinary attribute.
    E4XNode* d = xml("<a xmlnsx=\"1\"/>");
    EXPECT_EQ(d->namespaceCount(), 0u);
    EXPECT_EQ(d->attributeCount(), 1u);
}

TEST_F(E4XBuilderTest, InstructionsCommentsAndTextValues) {
    settings.setIgnoreProcessingInstructions(false);
    settings.setIgnoreComments(false);
    E4XNode* w = build("<?target   data ?><?solo?><!--c--><![CDATA[ <x> ]]>");
    ASSERT_EQ(w->childCount(), 4u);
    EXPECT_EQ(localName(w->childAt(0)), "target");
    EXPECT_EQ(text(w->childAt(0)->value()), "data ");
    EXPECT_EQ(localName(w->childAt(1)), "solo");
    EXPECT_EQ(text(w->childAt(1)->value()), "");
    EXPECT_EQ(text(w->childAt(2)->value()), "c");
    EXPECT_EQ(text(w->childAt(3)->value()), " <x> ");
    settings.reset();
    EXPECT_EQ(build("<?target data?><!--c-->")->childCount(), 0u);

    // Short texts are shared, long ones are not.
    E4XNode* t = build("<a>short</a><b>short</b>");
    EXPECT_EQ(t->childAt(0)->childAt(0)->value(), t->childAt(1)->childAt(0)->value());
    const std::string longText(40, 'x');
    const std::string two = "<a>" + longText + "</a><b>" + longText + "</b>";
    E4XNode* l = build(two.c_str());
    EXPECT_NE(l->childAt(0)->childAt(0)->value(), l->childAt(1)->childAt(0)->value());
}

TEST_F(E4XBuilderTest, ConversionOfTextToXML) {
    EXPECT_EQ(xml("hello")->kind(), E4XNode::kText);
    EXPECT_EQ(text(xml("hello")->value()), "hello");
    EXPECT_EQ(text(xml("")->value()), "");
    E4XNode* a = xml("  <a/>\n ");
    EXPECT_EQ(localName(a), "a");
    EXPECT_EQ(a->parent(), nullptr);
    for (bool ignore : {true, false}) {
        settings.setIgnoreComments(ignore);
        EXPECT_EQ(localName(xml("<!--c--><a/>")), "a");
    }
    settings.setIgnoreWhitespace(false);
    EXPECT_EQ(localName(xml(" <a/> ")), "a");
    for (const char* bad : {"<a/><b/>", "x<a/>", "<!--c-->t", "<a/>x"}) {
        settings.setIgnoreComments(false);
        EXPECT_EQ(raisedErrorId([&] { xml(bad); }), kXmlMarkupAfterRootError) << bad;
    }
    settings.setIgnoreComments(false);
    EXPECT_EQ(xml("<!--c-->")->kind(), E4XNode::kComment);
}

TEST_F(E4XBuilderTest, ConversionOfTextToXMLList) {
    E4XBuilder b(core, nullptr, settings, pub());
    for (const char* t : {"<a/><b>x</b>", "<><a/><b>x</b></>"}) {
        E4XNode* w = b.xmlListNodesFromText(str(t), pub());
        ASSERT_EQ(w->childCount(), 2u) << t;
        EXPECT_EQ(localName(w->childAt(0)), "a");
        EXPECT_EQ(w->childAt(1)->parent(), nullptr);
    }
    // Items in the default namespace keep its declaration once detached.
    E4XNode* inDefault = b.xmlListNodesFromText(str("<a/>text"), ns("", "urn:dx"));
    ASSERT_EQ(inDefault->childCount(), 2u);
    EXPECT_EQ(uriOf(inDefault->childAt(0)), "urn:dx");
    EXPECT_EQ(inDefault->childAt(0)->namespaceCount(), 1u);
    EXPECT_EQ(print(inDefault->childAt(0)), "<a xmlns=\"urn:dx\"/>");
    EXPECT_EQ(b.xmlListNodesFromText(str("<></>"), pub())->childCount(), 0u);
    EXPECT_EQ(b.xmlListNodesFromText(str(""), pub())->childCount(), 0u);
}

TEST_F(E4XBuilderTest, LayoutAndEscaping) {
    struct Case {
        const char* in;
        bool pretty;
        int32_t indent;
        const char* out;
    };
    const Case cases[] = {
        {"<a></a>", true, 2, "<a/>"},
        {"<a>  hi  </a>", true, 2, "<a>hi</a>"},
        {"<a><b><c>t</c></b><d/></a>", true, 2, "<a>\n  <b>\n    <c>t</c>\n  </b>\n  <d/>\n</a>"},
        {"<a><b><c>t</c></b></a>", true, 4, "<a>\n    <b>\n        <c>t</c>\n    </b>\n</a>"},
        {"<a><b><c>t</c></b></a>", false, 2, "<a><b><c>t</c></b></a>"},
        {"<a><b><c>t</c></b></a>", true, -1, "<a><b><c>t</c></b></a>"},
        {"<a>x<b/>y</a>", true, 2, "<a>\n  x\n  <b/>\n  y\n</a>"},
        {"<a>x<b/>y</a>", true, 0, "<a>\nx\n<b/>\ny\n</a>"},
        {"<a x=\"&quot;&lt;&amp;&#9;&#10;&#13;>'\"/>", true, 2,
         "<a x=\"&quot;&lt;&amp;&#x9;&#xA;&#xD;>'\"/>"},
        {"<a>]]&gt; &amp; &lt;</a>", true, 2, "<a>]]&gt; &amp; &lt;</a>"},
        {"<a><![CDATA[ ]]]]><![CDATA[> ]]></a>", true, 2, "<a>\n  <![CDATA[ ]]]]>\n  <![CDATA[> ]]>\n</a>"},
        {"<a><![CDATA[<x>]]></a>", true, 2, "<a><![CDATA[<x>]]></a>"},
        {"<p:a xmlns:p=\"u\" p:x=\"1\"><p:b/></p:a>", false, 2, "<p:a p:x=\"1\" xmlns:p=\"u\"><p:b/></p:a>"},
        {"<a xmlns=\"u\"><b/></a>", false, 2, "<a xmlns=\"u\"><b/></a>"},
        {"<a xmlns:p=\"u\"/>", false, 2, "<a xmlns:p=\"u\"/>"},
        // The empty default declaration is kept where it undoes an inherited one.
        {"<a xmlns=\"u\"><b xmlns=\"\"><c/></b></a>", false, 2, "<a xmlns=\"u\"><b xmlns=\"\"><c/></b></a>"},
        {"<a><b xmlns=\"\"/></a>", false, 2, "<a><b/></a>"},
    };
    for (const Case& c : cases) {
        settings.setPrettyPrinting(c.pretty);
        settings.setPrettyIndent(c.indent);
        EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
    }
    // Without pretty layout text keeps its white space.
    settings.setIgnoreWhitespace(false);
    settings.setPrettyPrinting(false);
    EXPECT_EQ(roundTrip("<a> hi <b/> </a>"), "<a> hi <b/> </a>");
    settings.setPrettyPrinting(true);
    // A white-space text prints as nothing, but keeps its line.
    EXPECT_EQ(roundTrip("<a> <b/></a>"), "<a>\n  \n  <b/>\n</a>");
}

TEST_F(E4XBuilderTest, LeafNodesPrintAlone) {
    settings.setIgnoreComments(false);
    settings.setIgnoreProcessingInstructions(false);
    E4XNode* a = xml("<a x=\"q&quot;\"><!--<&>--><?p <&>?><?q?></a>");

    EXPECT_EQ(print(a->attributeAt(0)), "q&quot;");
    EXPECT_EQ(print(a->childAt(0)), "<!--<&>-->");
    EXPECT_EQ(print(a->childAt(1)), "<?p <&>?>");
    EXPECT_EQ(print(a->childAt(2)), "<?q ?>");
    EXPECT_EQ(print(xml("a&lt;b")), "a&lt;b");
    // CDATA is written as it stands, even when that does not read back.
    EXPECT_EQ(print(CDATAE4XNode::create(gc, nullptr, str("x]]>y"))), "<![CDATA[x]]>y]]>");
}

TEST_F(E4XBuilderTest, DeclarationsRepeatedAndMadeUp) {
    settings.setPrettyPrinting(false);
    // A child printed alone repeats what its ancestors declare.
    E4XNode* a = xml("<a xmlns:p=\"u\" xmlns=\"d\"><p:b><c/></p:b></a>");
    EXPECT_EQ(print(a->childAt(0)), "<p:b xmlns:p=\"u\" xmlns=\"d\"><c/></p:b>");
    EXPECT_EQ(print(a->childAt(0)->childAt(0)), "<c xmlns:p=\"u\" xmlns=\"d\"/>");

    // A namespace declared nowhere: the default one while free, then aaa, aab.
    ElementE4XNode* root = ElementE4XNode::create(gc, nullptr);
    root->assignName(core, core->internStringObject(str("r")), ns(nullptr, "urn:x"));
    EXPECT_EQ(print(root), "<r xmlns=\"urn:x\"/>");

    E4XNode* withDefault = xml("<r xmlns=\"d\"><s/></r>");
    E4XNode* s = withDefault->childAt(0);
    s->assignName(core, core->internStringObject(str("s")), ns(nullptr, "urn:x"));
    ElementE4XNode* t = ElementE4XNode::create(gc, nullptr);
    t->assignName(core, core->internStringObject(str("t")), ns(nullptr, "urn:y"));
    s->appendChild(t);
    t->setParent(s);
    EXPECT_EQ(print(withDefault),
              "<r xmlns=\"d\"><aaa:s xmlns:aaa=\"urn:x\"><aab:t xmlns:aab=\"urn:y\"/></aaa:s></r>");

    // An attribute in a namespace always gets a named prefix, so that it
    // stays in its namespace when the text is read again.
    ElementE4XNode* e = ElementE4XNode::create(gc, nullptr);
    e->assignName(core, core->internStringObject(str("e")), pub());
    AttributeE4XNode* at = AttributeE4XNode::create(gc, e, str("v"));
    at->assignName(core, core->internStringObject(str("x")), ns(nullptr, "urn:z"));
    e->addAttribute(at);
    const std::string printed = print(e);
    EXPECT_EQ(printed, "<e aaa:x=\"v\" xmlns:aaa=\"urn:z\"/>");
    E4XNode* back = xml(printed.c_str());
    EXPECT_EQ(uriOf(back->attributeAt(0)), "urn:z");
}

// Documents whose printed form reads back to an equal tree, and whose
// printed form prints again unchanged, under every setting.
TEST_F(E4XBuilderTest, RoundTripsUnderEverySetting) {
    const char* corpus[] = {
        "<a/>",
        "<a>text</a>",
        "<a x=\"1\" y=\"&lt;&amp;&quot;\"><b>one</b><b>two</b><c/></a>",
        "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:b p:x=\"1\"><c>t</c></p:b><d xmlns=\"urn:e\"><f/></d></a>",
        "<a>  lead <b> in </b> trail  </a>",
        "<a><!-- note --><?pi some data?><![CDATA[<raw>&]]><b>x</b></a>",
        "<root><l1><l2><l3><l4>deep</l4></l3></l2></l1><l1 k=\"v\"/></root>",
        "<a>&#x263A; &#169; caf\xc3\xa9</a>",
        "<r xmlns:x=\"urn:x\"><x:a><x:b xmlns:x=\"urn:other\"><x:c/></x:b></x:a></r>",
        "<a xmlns=\"urn:u\"><b xmlns=\"\"><c/></b><d/></a>",
    };
    for (int combo = 0; combo < 32; ++combo) {
        settings.setIgnoreComments(combo & 1);
        settings.setIgnoreProcessingInstructions(combo & 2);
        settings.setIgnoreWhitespace(combo & 4);
        settings.setPrettyPrinting(combo & 8);
        settings.setPrettyIndent(combo & 16 ? 3 : -1);
        // Pretty layout adds white space, which reads back as text unless
        // white space is ignored.
        const bool textStable = !settings.prettyLayout() || settings.ignoreWhitespace();
        for (const char* doc : corpus) {
            E4XNode* first = xml(doc);
            String* printed = printString(first);
            const std::string once = text(printed);
            E4XBuilder b(core, nullptr, settings, pub());
            E4XNode* second = b.xmlNodeFromText(printed, pub());
            const std::string twice = print(second);
            if (textStable) {
                EXPECT_EQ(twice, once) << "settings " << combo << ": " << doc;
                EXPECT_TRUE(first->deepEquals(nullptr, core, second)) << "settings " << combo << ": " << once;
            }
            // The copy leaves out what the settings ignore.
            E4XNode* copy = first->deepCopy(core, nullptr, pub(), settings.copyOptions());
            EXPECT_EQ(print(copy), once) << "settings " << combo << ": " << doc;
        }
    }
}

TEST_F(E4XBuilderTest, PrintingChecksTheStackAtEveryNode) {
    // Building is not recursive: nesting far deeper than any native stack
    // allows is read without trouble.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<d>";
    for (int i = 0; i < 100000; ++i) deep += "</d>";
    E4XNode* d = xml(deep.c_str());
    uint32_t depth = 0;
    for (E4XNode* n = d; n->childCount(); n = n->childAt(0)) ++depth;
    EXPECT_EQ(depth, 99999u);

    // Printing recurses and passes the core's stack check at every node, so
    // a real embedder raises its stack-overflow error in time (the test
    // core only counts).
    E4XNode* tree = xml("<a x=\"1\"><b>t</b><c/></a>");
    const uintptr_t limit = core->codeStackLimit;
    core->codeStackLimit = ~uintptr_t(0);
    const int32_t before = core->overflows;
    print(tree);
    core->codeStackLimit = limit;
    EXPECT_EQ(core->overflows - before, 4); // a, b, its text, c
}

TEST_F(E4XBuilderTest, SettingsRecord) {
    XMLSettings s;
    EXPECT_EQ(s.settingFlags, 15);
    EXPECT_EQ(s.prettyIndent(), 2);
    s.setIgnoreWhitespace(false);
    EXPECT_EQ(s.settingFlags, 11);
    s.setPrettyIndent(-3);
    EXPECT_EQ(s.prettyIndent(), -3);
    EXPECT_FALSE(s.prettyLayout());
    s.setPrettyPrinting(false);
    s.setIgnoreComments(false);
    s.setIgnoreProcessingInstructions(false);
    EXPECT_EQ(s.settingFlags, 0);
    EXPECT_FALSE(s.copyOptions().ignoreComments);
    s.reset();
    EXPECT_EQ(s.settingFlags, 15);
}

} // namespace
} // namespace qvmplus
