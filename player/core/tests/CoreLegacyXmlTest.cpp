// The legacy XML tree and its classes through the player's global "XML" and
// "XMLNode": parse statuses, trees and printed texts by content version,
// entities (against Python's minidom), printed texts through xmllint, ids,
// namespaces, tree changes, the properties of nodes and documents, and a
// document nested 100,000 deep.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "gc/GCRoot.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/XmlNodeRecord.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

class CoreLegacyXmlTest : public LegacyClassesTest {
protected:
    // The document parsed from in with its status and tree checked; null
    // when no document record was made.
    ScriptObject* parseChecked(const char* in, int32_t status, const char* tree) {
        ScriptObject* document = xml(in);
        XmlDocumentRecord* record = document ? xmlDocumentOf(A::fromObjectPointer(document)) : nullptr;
        EXPECT_NE(nullptr, record);
        if (!record) return nullptr;
        EXPECT_EQ(status, get(document, "status").intValue());
        EXPECT_EQ(tree, dump(record));
        return document;
    }
};

struct ParseRow {
    int32_t version;
    const char* in;
    int32_t status;
    const char* tree;
    const char* out;
    bool wellFormed; // the input is XML (for minidom) and so is the output (for xmllint)
};

const ParseRow kParseRows[] = {
    // Attributes print last made first; empty elements end with " />".
    {8, "<a x=\"1\" y=\"2\"/>", 0, "a[x=1,y=2]", "<a y=\"2\" x=\"1\" />", true},
    {8, "<r><a>1</a><b/>2</r>", 0, "r(a(\"1\"),b,\"2\")", "<r><a>1</a><b />2</r>", true},
    // Unclosed and unmatched tags, and a name that only starts like the end tag.
    {8, "<a><b></a>", -9, "a(b)", "<a><b /></a>", false},
    {8, "<a></b>", -10, "a", "<a />", false},
    {8, "</a>", -10, "", "", false},
    {8, "<a>", -9, "a", "<a />", false},
    {8, "<ab></a>", -10, "ab", "<ab />", false},
    {8, "<a><ab></a>", -9, "a(ab)", "<a><ab /></a>", false},
    // Entities decoded on reading, escaped again on printing.
    {8, "<t>a&amp;b</t>", 0, "t(\"a&b\")", "<t>a&amp;b</t>", true},
    {8, "<t>&#65;&#x41;&lt;&gt;&quot;&apos;</t>", 0, "t(\"AA<>\"'\")", "<t>AA&lt;&gt;&quot;&apos;</t>", true},
    {8, "<t>&#x;&foo;&#;&#x4G;&amp</t>", 0, "t(\"&#x;&foo;&#;&#x4G;&amp\")",
     "<t>&amp;#x;&amp;foo;&amp;#;&amp;#x4G;&amp;amp</t>", false},
    {8, "<t a=\"&lt;&amp;\"/>", 0, "t[a=<&]", "<t a=\"&lt;&amp;\" />", true},
    // CDATA is a value printed escaped; an empty section is an empty text.
    {8, "<t><![CDATA[<x>&amp;]]></t>", 0, "t(\"<x>&amp;\")", "<t>&lt;x&gt;&amp;amp;</t>", true},
    {8, "<t><![CDATA[]]></t>", 0, "t(\"\")", "<t></t>", true},
    // Declarations: kept on the document (both of them), in the tree only
    // for version 5.
    {8, "<?xml version=\"1.0\"?><!DOCTYPE r><r/>", 0, "r", "<?xml version=\"1.0\"?><!DOCTYPE r><r />", true},
    {8, "<?xml version=\"1.0\"?><?xml a=\"b\"?><r/>", 0, "r", "<?xml version=\"1.0\"?><?xml a=\"b\"?><r />",
     false},
    {5, "<?xml version=\"1.0\"?><r/>", 0, "?<?xml version=\"1.0\"?>,r",
     "<?xml version=\"1.0\"?>&lt;?xml version=&quot;1.0&quot;?&gt;<r />", false},
    // The tokenizer's own statuses.
    {8, "<t><![CDATA[x</t>", -2, "t", "<t />", false},
    {8, "<?xml <r/>", -3, "", "", false},
    {8, "<!DOCTYPE r <r/>", -4, "", "", false},
    {8, "<a><!-- x</a>", -5, "a", "<a />", false},
    {8, "<a b=\"1</a>", -8, "", "", false},
};

TEST_F(CoreLegacyXmlTest, ParsingAndPrintingTable) {
    std::vector<std::string> outputs;
    inPlayer([&] {
        for (const ParseRow& row : kParseRows) {
            SCOPED_TRACE(row.in);
            p().version = row.version;
            ScriptObject* document = parseChecked(row.in, row.status, row.tree);
            ASSERT_NE(nullptr, document);
            const std::string out = printed(document);
            EXPECT_EQ(row.out, out);
            outputs.push_back(out);
        }
    });
    // The printed texts of XML inputs are XML.
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("xmllint"), "xmllint (libxml2-utils)");
    char path[] = "/tmp/legacy_xml_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (size_t i = 0; i < std::size(kParseRows); ++i) {
        if (!kParseRows[i].wellFormed) continue;
        std::ofstream(path) << outputs[i];
        EXPECT_TRUE(nimbra::test::commandSucceeds(std::string("xmllint --noout ") + path)) << outputs[i];
    }
    std::remove(path);
}

// Awkward inputs through the XML object, the UTF-16 tokenizer's caller:
// entity names match exactly, references at the edges of the code space,
// unterminated references kept as
// written, CDATA and comments with their closing characters inside, and
// unterminated constructs with their statuses.
TEST_F(CoreLegacyXmlTest, AwkwardInputsTable) {
    struct Row {
        const char* in;
        int32_t status;
        const char* tree;
    };
    const Row rows[] = {
        {"<t>&AMP;&Lt;&amp;&aPos;</t>", 0, "t(\"&AMP;&Lt;&&aPos;\")"},
        {"<t a=\"&QUOT;&quot;\"/>", 0, "t[a=&QUOT;\"]"},
        // A text node's numeric reference keeps the low 16 bits of its code;
        // an attribute value is decoded by the tokenizer (zero and past
        // U+10FFFF as U+FFFD, U+10FFFF as its pair, shown unit by unit).
        {"<t>&#x10FFFF;&#x41;</t>", 0,
         "t(\"\xEF\xBF\xBF"
         "A\")"},
        {"<t a=\"&#0;&#x10FFFF;&#x110000;\"/>", 0, "t[a=\xEF\xBF\xBD\xED\xAF\xBF\xED\xBF\xBF\xEF\xBF\xBD]"},
        {"<t>&#x41;a&#65</t>", 0, "t(\"Aa&#65\")"},
        {"<t>&amp</t>", 0, "t(\"&amp\")"},
        {"<t><![CDATA[&amp;]]]></t>", 0, "t(\"&amp;]\")"},
        {"<t><!-- a -- b --></t>", 0, "t"},
        {"<t><![CDATA[x", -2, "t"},
        {"<t><!-- x", -5, "t"},
        {"<t a=\"&amp;", -8, ""},
    };
    inPlayer([&] {
        p().version = 8;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.in);
            parseChecked(row.in, row.status, row.tree);
        }
    });
}

// The decoded texts (text nodes in document order, then every attribute
// value) of XML inputs agree with minidom's.
TEST_F(CoreLegacyXmlTest, EntityDecodingAgreesWithMinidom) {
    static const char* const kInputs[] = {
        "<t>a&amp;b</t>",
        "<t>&#65;&#x41;&#x263A;&#9;&lt;&gt;&quot;&apos;</t>",
        "<t a=\"&lt;&#66;&#x43;&amp;\" b='&quot;x&quot;'>q&amp;&amp;r</t>",
        "<r><a>1 &lt; 2</a><![CDATA[&amp;]]><b>&#233;t&#xE9;</b></r>",
        "<r>\n  <x>&#x20AC;&#8364;</x>\n</r>",
    };
    std::string ours;
    inPlayer([&] {
        for (const char* input : kInputs) {
            ScriptObject* document = xml(input);
            XmlDocumentRecord* record = xmlDocumentOf(A::fromObjectPointer(document));
            ASSERT_NE(nullptr, record);
            ASSERT_EQ(0, record->status()) << input;
            std::vector<std::u16string> texts, attributes;
            std::vector<XmlNodeRecord*> pending{record};
            while (!pending.empty()) {
                XmlNodeRecord* node = pending.back();
                pending.pop_back();
                if (node->nodeType() == XmlNodeRecord::kTextNode) {
                    StringRep16* value = node->nodeValue(player()->legacy());
                    texts.emplace_back(value->chars(), size_t(value->length()));
                }
                if (ScriptObject* a = node->existingAttributes())
                    for (VariableIterator variables(a); ScriptVariable* slot = variables.next();)
                        if (StringRep16* value = slot->value.unboxed().asString())
                            attributes.emplace_back(value->chars(), size_t(value->length()));
                for (size_t i = node->children().size(); i > 0; --i)
                    pending.push_back(node->children()[i - 1]);
            }
            std::string line = "[";
            for (auto* list : {&texts, &attributes})
                for (const std::u16string& s : *list) line += (line.size() > 1 ? ", " : "") + json(s);
            ours += line + "]\n";
        }
    });
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("xml.dom.minidom"), "Python's xml.dom.minidom");
    char path[] = "/tmp/legacy_xml_in_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream file(path);
        for (const char* input : kInputs) {
            std::string escaped;
            for (const char* c = input; *c; ++c)
                escaped += *c == '\n' ? std::string("\\n") : std::string(1, *c);
            file << escaped << "\n";
        }
    }
    const std::string script =
        "import json, sys, xml.dom.minidom as m\n"
        "def walk(n, texts, attrs):\n"
        "    for c in n.childNodes:\n"
        "        if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE): texts.append(c.data)\n"
        "        if c.nodeType == c.ELEMENT_NODE:\n"
        "            attrs.extend(c.getAttribute(k) for k in c.attributes.keys())\n"
        "            walk(c, texts, attrs)\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    texts, attrs = [], []\n"
        "    walk(m.parseString(line.rstrip('\\n').replace('\\\\n', '\\n')), texts, attrs)\n"
        "    print(json.dumps(texts + attrs))\n";
    std::string command =
        "'" + nimbra::test::python3() + "' -c \"$(cat <<'EOF'\n" + script + "EOF\n)\" " + path;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string theirs;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) theirs += buffer;
    EXPECT_EQ(0, ::pclose(pipe));
    std::remove(path);
    EXPECT_EQ(theirs, ours);
}

TEST_F(CoreLegacyXmlTest, IdsAreCollectedOnTheDocumentOrInItsIdMap) {
    inPlayer([&] {
        for (int32_t version : {7, 8}) {
            SCOPED_TRACE(version);
            p().version = version;
            ScriptObject* document = xml("<r><n id=\"k\"/><m id=\"\"/></r>");
            ScriptObject* holder = document;
            if (version == 8) {
                EXPECT_EQ(nullptr, document->findVariableNamed("k"));
                ScriptVariable* map = document->findVariableNamed("idMap");
                ASSERT_NE(nullptr, map);
                holder = map->value.unboxed().asObject();
                ASSERT_NE(nullptr, holder);
            } else {
                EXPECT_EQ(nullptr, document->findVariableNamed("idMap"));
            }
            ScriptVariable* k = holder->findVariableNamed("k");
            ASSERT_NE(nullptr, k);
            XmlNodeRecord* n = xmlNodeOf(k->value);
            ASSERT_NE(nullptr, n);
            EXPECT_EQ("n", utf8Of(n->nodeName(player()->legacy())));
            // The empty id names nothing.
            EXPECT_EQ(nullptr, holder->findVariable(player()->legacy().emptyNameAtom()));
        }
    });
}

TEST_F(CoreLegacyXmlTest, NamesPrefixesAndNamespaces) {
    inPlayer([&] {
        ScriptObject* document = xml("<r xmlns=\"u\" xmlns:a=\"v\"><a:b/><c/></r>");
        ScriptObject* r = get(document, "firstChild").asObject();
        ASSERT_NE(nullptr, r);
        ScriptObject* ab = get(r, "firstChild").asObject();
        ScriptObject* c = get(r, "lastChild").asObject();
        ASSERT_NE(nullptr, ab);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ("a:b", show(get(ab, "nodeName")));
        EXPECT_EQ("a", show(get(ab, "prefix")));
        EXPECT_EQ("b", show(get(ab, "localName")));
        EXPECT_EQ("v", show(get(ab, "namespaceURI")));
        EXPECT_EQ("", show(get(c, "prefix")));
        EXPECT_EQ("c", show(get(c, "localName")));
        EXPECT_EQ("u", show(get(c, "namespaceURI")));
        EXPECT_EQ("u", show(method(c, 7, {str("")})));
        EXPECT_EQ("v", show(method(c, 7, {str("a")})));
        EXPECT_EQ("(null)", show(method(c, 7, {str("zz")})));
        EXPECT_EQ("(null)", show(method(c, 7, {})));
        EXPECT_EQ("a", show(method(c, 8, {str("v")})));
        EXPECT_EQ("", show(method(c, 8, {str("u")})));
        EXPECT_EQ("(null)", show(method(c, 8, {str("w")})));
        // An element in no namespace has "" for its URI.
        ScriptObject* plain = xml("<p/>");
        EXPECT_EQ("", show(get(get(plain, "firstChild").asObject(), "namespaceURI")));
        // Renaming forgets the cached parts.
        set(ab, "nodeName", str("x:y"));
        EXPECT_EQ("x", show(get(ab, "prefix")));
        EXPECT_EQ("y", show(get(ab, "localName")));
    });
}

TEST_F(CoreLegacyXmlTest, TreeChanges) {
    inPlayer([&] {
        ScriptObject* document = xml("<a><b><c/></b></a>");
        ScriptObject* a = get(document, "firstChild").asObject();
        ScriptObject* b = get(a, "firstChild").asObject();
        ScriptObject* c = get(b, "firstChild").asObject();
        XmlDocumentRecord* record = xmlDocumentOf(A::fromObjectPointer(document));
        // Appending an ancestor to its descendant, or a node to itself, changes nothing.
        method(c, 4, {A::fromObjectPointer(a)});
        method(b, 4, {A::fromObjectPointer(b)});
        EXPECT_EQ("a(b(c))", dump(record));
        // insertBefore: null does nothing, undefined appends, a node inserts.
        ScriptObject* d = method(document, 10, {str("d")}).asObject();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ("(null)", show(get(d, "parentNode")));
        method(a, 3, {A::fromObjectPointer(d), A::null()});
        EXPECT_EQ("a(b(c))", dump(record));
        method(a, 3, {A::fromObjectPointer(d), A::undefined()});
        EXPECT_EQ("a(b(c),d)", dump(record));
        ScriptObject* e = method(document, 11, {str("e")}).asObject();
        method(a, 3, {A::fromObjectPointer(e), A::fromObjectPointer(b)});
        EXPECT_EQ("a(\"e\",b(c),d)", dump(record));
        // A before of another parent does nothing.
        method(a, 3, {A::fromObjectPointer(d), A::fromObjectPointer(c)});
        EXPECT_EQ("a(\"e\",b(c),d)", dump(record));
        // childNodes follows every change; the sibling links too.
        ScriptObject* children = get(a, "childNodes").asObject();
        ASSERT_NE(nullptr, children);
        EXPECT_EQ(3, children->arrayLength());
        method(b, 2);
        EXPECT_EQ("a(\"e\",d)", dump(record));
        EXPECT_EQ(2, children->arrayLength());
        EXPECT_EQ(d, get(e, "nextSibling").asObject());
        EXPECT_EQ(e, get(d, "previousSibling").asObject());
        EXPECT_EQ("(null)", show(get(b, "parentNode")));
        EXPECT_EQ("true", show(method(a, 5)));
        EXPECT_EQ("false", show(method(d, 5)));
        // Moving a node takes it from its old parent.
        method(b, 4, {A::fromObjectPointer(d)});
        EXPECT_EQ("a(\"e\")", dump(record));
        EXPECT_EQ("<b><c /><d /></b>", printed(b));
        // cloneNode: attributes, no children without deep; everything with it.
        ScriptObject* tagged = xml("<t k=\"v\"><u/></t>");
        ScriptObject* t = get(tagged, "firstChild").asObject();
        EXPECT_EQ("<t k=\"v\" />", printed(method(t, 1).asObject()));
        EXPECT_EQ("<t k=\"v\"><u /></t>", printed(method(t, 1, {A::fromBool(true)}).asObject()));
        // parseXML replaces the content.
        method(tagged, 12, {str("<n/>")});
        EXPECT_EQ("<n />", printed(tagged));
    });
}

TEST_F(CoreLegacyXmlTest, NodeAndDocumentProperties) {
    inPlayer([&] {
        // A new XML: no children, status 0, the default content type, not
        // ignoring white space; loaded undefined until set.
        ScriptObject* empty = construct("XML", {});
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(kXmlDocumentKind, empty->kind());
        EXPECT_EQ("false", show(method(empty, 5)));
        EXPECT_EQ("0", show(get(empty, "status")));
        EXPECT_EQ("application/x-www-form-urlencoded", show(get(empty, "contentType")));
        EXPECT_EQ("false", show(get(empty, "ignoreWhite")));
        EXPECT_EQ("(undefined)", show(get(empty, "loaded")));
        EXPECT_EQ("(undefined)", show(get(empty, "xmlDecl")));
        set(empty, "loaded", A::fromBool(true));
        EXPECT_EQ("true", show(get(empty, "loaded")));
        set(empty, "status", num(-3.7));
        EXPECT_EQ("-3", show(get(empty, "status")));
        set(empty, "status", A::undefined());
        EXPECT_EQ("-3", show(get(empty, "status")));
        set(empty, "contentType", str("text/xml"));
        EXPECT_EQ("text/xml", show(get(empty, "contentType")));
        set(empty, "xmlDecl", A::null());
        EXPECT_EQ("null", show(get(empty, "xmlDecl")));

        // ignoreWhite on the prototype applies to documents without their own.
        ScriptObject* xmlClass = global->findVariableNamed("XML")->value.unboxed().asObject();
        ScriptObject* prototype = xmlClass->findVariableNamed("prototype")->value.unboxed().asObject();
        const char* spaced = "<r> <a/> </r>";
        EXPECT_EQ("r(\" \",a,\" \")", dump(xmlDocumentOf(A::fromObjectPointer(xml(spaced)))));
        prototype->setVariableByName("ignoreWhite", A::fromBool(true));
        ScriptObject* ignoring = xml(spaced);
        EXPECT_EQ("r(a)", dump(xmlDocumentOf(A::fromObjectPointer(ignoring))));
        EXPECT_EQ("true", show(get(ignoring, "ignoreWhite")));
        ScriptObject* own = construct("XML", {});
        set(own, "ignoreWhite", A::fromBool(false));
        method(own, 12, {str(spaced)});
        EXPECT_EQ("r(\" \",a,\" \")", dump(xmlDocumentOf(A::fromObjectPointer(own))));
        prototype->deleteVariable(player()->legacy().nameToAtom("ignoreWhite"));

        // new XMLNode(type, value): an element's nodeValue is null, and once
        // a value is set its nodeName is null and it prints only children.
        ScriptObject* element = construct("XMLNode", {num(1), str("e")});
        ASSERT_NE(nullptr, element);
        EXPECT_EQ(kXmlNodeKind, element->kind());
        EXPECT_EQ("1", show(get(element, "nodeType")));
        EXPECT_EQ("e", show(get(element, "nodeName")));
        EXPECT_EQ("(null)", show(get(element, "nodeValue")));
        set(element, "nodeValue", str("v"));
        EXPECT_EQ("(null)", show(get(element, "nodeName")));
        EXPECT_EQ("", printed(element));
        ScriptObject* text = construct("XMLNode", {num(3), str("a<b")});
        EXPECT_EQ("a&lt;b", printed(text));
        EXPECT_EQ("(null)", show(get(text, "nodeName")));
        // Missing or undefined arguments make no node.
        ScriptObject* half = construct("XMLNode", {num(1)});
        EXPECT_EQ(nullptr, xmlNodeOf(A::fromObjectPointer(half)));

        // attributes: an object's variables copied, other values ignored.
        ScriptObject* source = keep(player()->legacy().createScriptObject(4));
        source->setVariableByName("q", str("1"));
        set(element, "attributes", A::fromObjectPointer(source));
        set(element, "attributes", str("ignored"));
        ScriptObject* copied = get(element, "attributes").asObject();
        ASSERT_NE(nullptr, copied);
        EXPECT_NE(source, copied);
        EXPECT_EQ("1", show(copied->findVariableNamed("q")->value));
        // Methods on objects of the wrong kind do nothing.
        EXPECT_EQ("(undefined)", show(method(source, 6)));
        EXPECT_EQ("(undefined)", show(getWith(element, source, "nodeType")));
        EXPECT_EQ("(undefined)", show(getWith(empty, element, "status")));
        EXPECT_EQ("(undefined)", show(method(element, 12, {str("<x/>")})));
    });
}

// Outside text sets the depth: a document nested 100,000 deep parses,
// prints, clones and is collected without the native stack.
TEST_F(CoreLegacyXmlTest, DeepDocumentsNeedNoNativeStack) {
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<a>";
    text += "x";
    for (int i = 0; i < kDepth; ++i) text += "</a>";
    inPlayer([&] {
        ScriptObject* document = xml(text.c_str());
        XmlDocumentRecord* record = xmlDocumentOf(A::fromObjectPointer(document));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0, record->status());
        std::u16string out;
        record->printDocument(player()->legacy(), out);
        EXPECT_EQ(text.size(), out.size());
        XmlNodeRecord* copy = record->children()[0]->clone(player()->legacy(), true);
        int depth = 0;
        for (XmlNodeRecord* n = copy; n && !n->children().empty(); n = n->children()[0]) ++depth;
        EXPECT_EQ(kDepth, depth);
        std::u16string copied;
        copy->print(player()->legacy(), copied);
        EXPECT_EQ(out, copied);
        // A node deep inside finds its namespace through every ancestor.
        XmlNodeRecord* leaf = copy;
        while (!leaf->children().empty()) leaf = leaf->children()[0];
        EXPECT_EQ("", utf8Of(leaf->parent()->namespaceURI(player()->legacy())));
    });
    // The collector marks and sweeps the trees.
    inCollector(gc, [&] { gc->collect(false, true); });
}

} // namespace
} // namespace player::testing
