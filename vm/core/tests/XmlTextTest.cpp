// The XML name test against libxml2's own NCName check over every BMP code
// unit in first and later position and over generated names, and the
// escaping rules on the cases that mark them.
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <random>
#include <string>

#include "vm/core/XmlText.h"
#include "vm/core/tests/StringTestSupport.h"

namespace qvmplus {
namespace {

void ignoreLibxml2Message(void*, const char*, ...) {}

class XmlTextTest : public StringTest {
protected:
    void SetUp() override {
        StringTest::SetUp();
        // libxml2 reports the units it refuses (U+FFFE ...) on stderr.
        xmlSetGenericErrorFunc(nullptr, ignoreLibxml2Message);
    }
    bool ours(const std::u16string& name) { return XmlText::isValidXmlName(utf16(name)); }

    // libxml2's verdict on the name's UTF-8 text. A unit that is half of a
    // surrogate pair cannot be written in UTF-8: no name holding one is valid.
    static bool libxml2(const std::u16string& name) {
        std::string bytes;
        for (char16_t u : name) {
            if (u >= 0xD800 && u <= 0xDFFF) return false;
            if (u < 0x80) {
                bytes += char(u);
            } else if (u < 0x800) {
                bytes += char(0xC0 | (u >> 6));
                bytes += char(0x80 | (u & 63));
            } else {
                bytes += char(0xE0 | (u >> 12));
                bytes += char(0x80 | ((u >> 6) & 63));
                bytes += char(0x80 | (u & 63));
            }
        }
        if (bytes.find('\0') != std::string::npos) return false; // not representable in its C string
        return xmlValidateNCName(reinterpret_cast<const xmlChar*>(bytes.c_str()), 0) == 0;
    }
};

TEST_F(XmlTextTest, NameRulesOfTheCases) {
    EXPECT_TRUE(ours(u"_a-1.b"));
    EXPECT_TRUE(ours(u"\u00e9"));
    EXPECT_TRUE(ours(u"a\u0300"));
    EXPECT_TRUE(ours(u"x\u00b7\u3005")); // extenders after the first unit
    for (const char16_t* name : {u"1a", u"-a", u"a:b", u"", u"\u0300a", u"\u00b7", u"a b", u"\U00010000"})
        EXPECT_FALSE(ours(name));
    EXPECT_FALSE(XmlText::isValidXmlName(nullptr));
    EXPECT_TRUE(XmlText::isValidXmlName(latin1("abc"))); // 8-bit text too
}

TEST_F(XmlTextTest, AgreesWithLibxml2OnEveryUnitFirstAndLater) {
    int disagreements = 0;
    for (uint32_t u = 1; u < 0x10000; ++u) {
        std::u16string first(1, char16_t(u)), later = u"a" + first, afterUnderscore = u"_" + first + u"z";
        for (const std::u16string& name : {first, later, afterUnderscore}) {
            if (ours(name) != libxml2(name) && ++disagreements <= 20)
                ADD_FAILURE() << "unit U+" << std::hex << u << " in a name of length " << name.size();
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST_F(XmlTextTest, AgreesWithLibxml2OnGeneratedNames) {
    // Names of 1 to 6 units from a pool weighted toward the interesting classes:
    // combining characters, extenders, digits of other scripts, ASCII marks.
    const std::u16string pool =
        u"aZ_-.:0 9\u00c0\u00d7\u0300\u0345\u0360\u0483\u0591\u05bf\u064b\u0670\u0901\u093c"
        u"\u0966\u0e31\u0e46\u0f18\u0f39\u20d0\u302a\u3099\u309a\u00b7\u02d0\u0387\u3005"
        u"\u30fc\u4e00\u9fa5\u3007\u3021\u0660\u06f0\u0f20\uac00\ud7a3\uff21\u2000"
        u"\xd800";
    std::mt19937 random(20261216);
    int disagreements = 0;
    for (int i = 0; i < 20000; ++i) {
        std::u16string name;
        int length = 1 + int(random() % 6);
        for (int k = 0; k < length; ++k) name += pool[random() % pool.size()];
        if (ours(name) != libxml2(name) && ++disagreements <= 20) ADD_FAILURE() << "generated name " << i;
    }
    EXPECT_EQ(disagreements, 0);
}

TEST_F(XmlTextTest, ElementValueEscaping) {
    EXPECT_EQ(text(XmlText::escapeElementValue(&*core, latin1(" a<b "), true)), u"a&lt;b");
    EXPECT_EQ(text(XmlText::escapeElementValue(&*core, latin1(" a<b "), false)), u" a&lt;b ");
    EXPECT_EQ(text(XmlText::escapeElementValue(&*core, latin1("\t\n"), true)), u"");
    EXPECT_EQ(
        text(XmlText::escapeElementValue(&*core, utf16(std::u16string(u"\r&>\"\0\u20ac\xd800 ", 8)), true)),
        std::u16string(u"&amp;&gt;\"&#x0;\u20ac\xd800"));
}

TEST_F(XmlTextTest, AttributeValueEscaping) {
    EXPECT_EQ(text(XmlText::escapeAttributeValue(&*core, latin1("\"\t>"))), u"&quot;&#x9;>");
    EXPECT_EQ(text(XmlText::escapeAttributeValue(&*core, utf16(std::u16string(u" \n\r&<'\0\u00e9 ", 9)))),
              u" &#xA;&#xD;&amp;&lt;'&#x0;\u00e9 ");
    EXPECT_EQ(text(XmlText::escapeAttributeValue(&*core, nullptr)), u"null");
}

} // namespace
} // namespace qvmplus
