// Well-formed documents give the tokenizer the same elements, attributes,
// text, CDATA sections, comments and processing instructions as libxml2's
// tree. Both sides are written out in one outline form: attributes (and
// namespace declarations) sorted by name, empty tags as start and end, the
// XML declaration, the DOCTYPE and white space outside the root left out.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <random>

#include "vm/classes/tests/XMLParserTestSupport.h"

namespace qvmplus {
namespace {

std::string utf8(const String* s) {
    std::string out;
    for (int32_t i = 0; i < s->length(); ++i) {
        uint32_t c = s->codeUnitAt(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s->length()) {
            const uint32_t low = s->codeUnitAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string sortedAttributes(std::vector<std::string> attrs) {
    std::sort(attrs.begin(), attrs.end());
    std::string out;
    for (const std::string& a : attrs) out += " " + a;
    return out;
}

std::string xmlText(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

std::string qualified(const xmlNs* ns, const xmlChar* name) {
    return ns && ns->prefix ? xmlText(ns->prefix) + ":" + xmlText(name) : xmlText(name);
}

void outlineNode(xmlNode* node, std::string& out) {
    for (; node; node = node->next) {
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            std::vector<std::string> attrs;
            for (xmlNs* ns = node->nsDef; ns; ns = ns->next)
                attrs.push_back((ns->prefix ? "xmlns:" + xmlText(ns->prefix) : std::string("xmlns")) + "=" +
                                xmlText(ns->href));
            for (xmlAttr* a = node->properties; a; a = a->next) {
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
                attrs.push_back(qualified(a->ns, a->name) + "=" + xmlText(value));
                xmlFree(value);
            }
            const std::string name = qualified(node->ns, node->name);
            out += "<" + name + sortedAttributes(attrs) + ">";
            outlineNode(node->children, out);
            out += "</" + name + ">";
            break;
        }
        case XML_TEXT_NODE:
            out += "T[" + xmlText(node->content) + "]";
            break;
        case XML_CDATA_SECTION_NODE:
            out += "C[" + xmlText(node->content) + "]";
            break;
        case XML_COMMENT_NODE:
            out += "![" + xmlText(node->content) + "]";
            break;
        case XML_PI_NODE:
            out += "?[" + xmlText(node->name) + (node->content ? " " + xmlText(node->content) : "") + "]";
            break;
        default:
            break;
        }
    }
}

class XMLParserLibxmlTest : public XMLParserTest {
protected:
    static std::string fromLibxml(const std::string& doc) {
        xmlDoc* tree = xmlReadMemory(doc.data(), int(doc.size()), "doc.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR);
        if (!tree) return "(not well-formed)";
        std::string out;
        outlineNode(tree->children, out);
        xmlFreeDoc(tree);
        return out;
    }

    std::string fromTokens(const std::string& doc) {
        XMLParser parser(core, core->stringFromUTF8(doc.data(), int32_t(doc.size())), flagsFor(13));
        XMLTag tag(gc);
        std::string out;
        int32_t depth = 0;
        int32_t lastType = 0;
        int32_t result;
        while ((result = parser.getNext(tag)) == XMLParser::kOk) {
            const std::string value = utf8(tag.value);
            const bool lastWasCData = lastType == XMLTag::kCDataType;
            lastType = tag.type;
            switch (tag.type) {
            case XMLTag::kElementType:
                if (value[0] == '/') {
                    out += "<" + value + ">";
                    --depth;
                } else {
                    std::vector<std::string> attrs;
                    uint32_t i = 0;
                    String* name = nullptr;
                    String* attrValue = nullptr;
                    while (tag.nextAttribute(i, name, attrValue))
                        attrs.push_back(utf8(name) + "=" + utf8(attrValue));
                    out += "<" + value + sortedAttributes(attrs) + ">";
                    if (tag.empty) {
                        out += "</" + value + ">";
                    } else {
                        ++depth;
                    }
                }
                break;
            case XMLTag::kTextType:
                if (depth > 0) out += "T[" + value + "]";
                break;
            case XMLTag::kCDataType:
                // libxml2 joins adjacent sections into one node.
                if (lastWasCData) {
                    out.insert(out.size() - 1, value);
                } else {
                    out += "C[" + value + "]";
                }
                break;
            case XMLTag::kCommentType:
                out += "![" + value + "]";
                break;
            case XMLTag::kInstructionType:
                out += "?[" + value + "]";
                break;
            default:
                break; // the declaration and the DOCTYPE
            }
        }
        if (result != XMLParser::kEnd) out += "(error " + std::to_string(result) + ")";
        return out;
    }
};

TEST_F(XMLParserLibxmlTest, DocumentsOfOurOwn) {
    const char* documents[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a catalogue -->
<catalogue version="2" xmlns="urn:c" xmlns:x="urn:x">
  <item id="a1" x:flag='yes'>First &amp; best</item>
  <item id="a2"/>
  <x:note>Price &lt; 10 &#8364; &#x4E2D;</x:note>
</catalogue>
<?after the root?>
)",
        R"(<!DOCTYPE r [
  <!ELEMENT r (#PCDATA|b)*>
  <!ATTLIST r a CDATA #IMPLIED>
  <!-- inside the subset -->
]>
<r a="1">text<b>bold</b> tail<![CDATA[ <not> &markup; ]]>end</r>)",
        R"(<r><?pi some data?><!--c1--><!-- c2 --><e q='say "hi"' d="it's"/></r>)",
        "<p>caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 &#233;&#xe9;&#xE9; &quot;&apos;&gt;</p>",
        "<a><b><c><d>deep</d></c></b><b2 k=\"&lt;&amp;&gt;\"/>\n\t</a>",
        "<s:root xmlns:s=\"urn:s\" s:a=\"1\" b=\"2\"><s:child/>&#38;&#60;</s:root>",
    };
    for (const char* doc : documents) {
        const std::string expected = fromLibxml(doc);
        ASSERT_NE(expected, "(not well-formed)") << doc;
        EXPECT_EQ(fromTokens(doc), expected) << doc;
    }
}

// Random trees of elements, attributes, text with references, comments and
// CDATA, from a fixed seed.
std::string generate(std::mt19937& random, int depth) {
    static const char* names[] = {"a", "b", "item", "x:y", "long-name", "n.1", "_u"};
    static const char* texts[] = {"t", " spaced ", "&amp;", "&lt;&gt;", "&#65;&#x3b1;", "\n", "\xC3\xA9"};
    const char* name = names[random() % 7];
    std::string out = std::string("<") + name;
    const int attrs = int(random() % 3);
    for (int i = 0; i < attrs; ++i) {
        const char quote = random() % 2 ? '"' : '\'';
        out += " at" + std::to_string(i) + "=" + quote + "v" + texts[random() % 5] + quote;
    }
    if (depth == 0 || random() % 4 == 0) return out + "/>";
    out += ">";
    const int children = int(random() % 4);
    for (int i = 0; i < children; ++i) {
        switch (random() % 5) {
        case 0:
            out += texts[random() % 7];
            break;
        case 1:
            out += "<!--" + std::string(texts[random() % 2]) + "-->";
            break;
        case 2:
            out += "<![CDATA[" + std::string(texts[random() % 4]) + "]]>";
            break;
        default:
            out += generate(random, depth - 1);
            break;
        }
    }
    return out + "</" + name + ">";
}

TEST_F(XMLParserLibxmlTest, GeneratedDocuments) {
    std::mt19937 random(44);
    for (int i = 0; i < 200; ++i) {
        const std::string doc = "<root xmlns:x=\"urn:x\">" + generate(random, 4) + "</root>";
        const std::string expected = fromLibxml(doc);
        ASSERT_NE(expected, "(not well-formed)") << doc;
        EXPECT_EQ(fromTokens(doc), expected) << doc;
    }
}

} // namespace
} // namespace qvmplus
