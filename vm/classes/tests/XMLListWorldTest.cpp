// XMLList objects in a world whose XML classes have their real layout, under
// a collector that runs a full collection on every allocation: the bare
// items, their wrappers, the targets and the nodes that writes add are all
// the list keeps of a tree nothing else holds.
#include <gtest/gtest.h>

#include <string>

#include "vm/classes/tests/ClassesFixtureSupport.h"
#include "vm/classes/tests/XMLWorld.h"
#include "vm/core/String.h"

namespace qvmplus::xml_test {
namespace {

class XMLListWorldTest : public classes_world_support::WorldTest<XMLWorld> {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.mode = HXgc::kGCModeGreedy;
        return config;
    }
    void SetUp() override {
        WorldTest::SetUp();
        xmlClass()->set_prettyPrinting(false);
    }
    Atom name(const char* s) { return core->internStaticLatin1(s)->atom(); }
    std::string printed(ScriptObject* o) {
        if (auto* l = dynamic_cast<XMLListObject*>(o)) return text(l->toXMLString());
        return text(static_cast<XMLObject*>(o)->toXMLString());
    }
    XMLListObject* read(ScriptObject* o, const char* property) {
        return asXMLListObject(o->getPropertyByName(name(property)));
    }
};

TEST_F(XMLListWorldTest, ItemsAndTargetsSurviveCollections) {
    XMLObject* x = asXMLObject(xmlClass()->toXML(name("<r><a>1</a><a>2</a><z/></r>")));
    XMLListObject* a = read(x, "a");
    held.scratch[0] = a;
    x = nullptr;
    EXPECT_EQ(printed(a), "<a>1</a>\n<a>2</a>");
    XMLObject* first = a->itemAt(0);
    EXPECT_EQ(text(first->toPrimitiveStringHint()), "1");
    EXPECT_EQ(a->itemAt(0), first);
    a->setPropertyByIndex(7, name("3"));
    ASSERT_EQ(a->length(), 3u);
    E4XNode* r = a->nodeAt(0)->parent();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(printed(XMLObject::create(xmlClass(), r)), "<r><a>1</a><a>2</a><a>3</a><z/></r>");
    XMLListObject* copy = a->copy();
    held.scratch[1] = copy;
    a->deletePropertyByIndex(0);
    EXPECT_EQ(printed(copy), "<a>1</a>\n<a>2</a>\n<a>3</a>");
    EXPECT_EQ(printed(a), "<a>2</a>\n<a>3</a>");
    XMLListObject* b = read(a, "b");
    EXPECT_EQ(raisedId([&] { b->setPropertyByName(name("c"), name("v")); }), kXmlListAssignmentError);
    // The + of two XML values is a new list of both (the builtin types let
    // the core see them as XML).
    Atom sum = core->addAtoms(copy->atom(), a->itemAt(0)->atom());
    ASSERT_NE(asXMLListObject(sum), nullptr);
    EXPECT_EQ(printed(asXMLListObject(sum)), "<a>1</a>\n<a>2</a>\n<a>3</a>\n<a>2</a>");
}

} // namespace
} // namespace qvmplus::xml_test
