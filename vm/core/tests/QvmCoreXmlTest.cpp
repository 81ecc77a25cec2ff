// The core's XML text operations on tagged values: each kind of value
// reaches the name test, the escaping and the element-content text through
// its text.
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

class QvmCoreXmlTest : public QvmCoreTest {};

TEST_F(QvmCoreXmlTest, NameTestOfValues) {
    EXPECT_FALSE(core->isValidXmlName(nullObjectAtom));
    EXPECT_FALSE(core->isValidXmlName(nullStringAtom));
    EXPECT_FALSE(core->isValidXmlName(undefinedAtom)); // not the text "undefined"
    EXPECT_TRUE(core->isValidXmlName(strAtom("_a-1.b")));
    EXPECT_FALSE(core->isValidXmlName(strAtom("a:b")));
    EXPECT_TRUE(core->isValidXmlName(trueAtom)); // "true"
    EXPECT_FALSE(core->isValidXmlName(core->intToAtom(5)));
    FakeObject* named = fake(undefinedAtom, str("item"));
    EXPECT_TRUE(core->isValidXmlName(named->atom()));
    FakeObject* spaced = fake(undefinedAtom, str("two words"));
    EXPECT_FALSE(core->isValidXmlName(spaced->atom()));
}

TEST_F(QvmCoreXmlTest, EscapingOfValues) {
    EXPECT_EQ(text(core->escapeAttributeValue(strAtom("\"\t>"))), "&quot;&#x9;>");
    EXPECT_EQ(text(core->escapeAttributeValue(nullObjectAtom)), "null");
    EXPECT_EQ(text(core->escapeAttributeValue(core->doubleToAtom(1.5))), "1.5");
    FakeObject* object = fake(undefinedAtom, str("<a & b>"));
    EXPECT_EQ(text(core->escapeAttributeValue(object->atom())), "&lt;a &amp; b>");
    EXPECT_EQ(text(core->escapeElementValue(str(" a<b "), true)), "a&lt;b");
}

TEST_F(QvmCoreXmlTest, ElementContentTextOfValues) {
    struct Case {
        Atom value;
        const char* expected;
    } cases[] = {
        {strAtom(" x "), "x"},
        {strAtom(" <a&b> "), "&lt;a&amp;b&gt;"},
        {strAtom("\t\n"), ""},
        {qvmplus::intToAtom(5), "5"},
        {core->doubleToAtom(-2.5), "-2.5"},
        {nullObjectAtom, "null"},
        {undefinedAtom, "undefined"},
        {falseAtom, "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(core->atomToStringXmlAware(c.value)), c.expected);
    FakeObject* object = fake(undefinedAtom, str(" 1 < 2 "));
    EXPECT_EQ(text(core->atomToStringXmlAware(object->atom())), "1 &lt; 2");
}

} // namespace
} // namespace qvmplus
