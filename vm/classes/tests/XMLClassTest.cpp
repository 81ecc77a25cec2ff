// The XML class object: the settings it owns, their accessors, and the
// printer and tree construction reading them.
#include "vm/classes/XMLClass.h"
#include "vm/classes/E4XBuilder.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

class XMLClassTest : public ObjectFixture {
protected:
    XMLClass* makeXMLClass() { return ClassClosure::make<XMLClass>(cls("Object")->vtable()); }
};

TEST_F(XMLClassTest, SettingsStartTrueWithIndentTwoAndChangeThroughTheAccessors) {
    XMLClass* xml = makeXMLClass();
    EXPECT_TRUE(xml->get_ignoreComments() && xml->get_ignoreProcessingInstructions() &&
                xml->get_ignoreWhitespace() && xml->get_prettyPrinting());
    EXPECT_EQ(xml->get_prettyIndent(), 2);
    EXPECT_EQ(xml->length(), nullObjectAtom);
    ASSERT_NE(xml->prototype(), nullptr);

    xml->set_ignoreWhitespace(false);
    EXPECT_FALSE(xml->get_ignoreWhitespace());
    EXPECT_EQ(xml->settings().settingFlags, 11);
    xml->set_prettyIndent(-3);
    EXPECT_EQ(xml->get_prettyIndent(), -3);

    // Each class object (one per toplevel) has its own.
    XMLClass* other = makeXMLClass();
    EXPECT_TRUE(other->get_ignoreWhitespace());
    EXPECT_EQ(other->get_prettyIndent(), 2);
}

TEST_F(XMLClassTest, ConstructionAndPrintingReadTheClassSettings) {
    XMLClass* xml = makeXMLClass();
    String* source = core->stringFromLatin1("<a> <!--c--><b>t</b></a>", -1);
    auto printed = [&] {
        E4XBuilder builder(core, toplevel(), xml->settings());
        E4XNode* node = builder.xmlNodeFromText(source, core->publicNamespace());
        E4XPrinter printer(core, toplevel(), xml->settings());
        return text(printer.toXMLString(node));
    };
    EXPECT_EQ(printed(), "<a>\n  <b>t</b>\n</a>");
    xml->set_ignoreComments(false);
    xml->set_prettyPrinting(false);
    EXPECT_EQ(printed(), "<a><!--c--><b>t</b></a>");
    xml->set_ignoreWhitespace(false);
    EXPECT_EQ(printed(), "<a> <!--c--><b>t</b></a>");
}

} // namespace
} // namespace qvmplus
