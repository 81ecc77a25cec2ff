// XML objects in the classes world: the methods that give Arrays of
// namespaces, and notification functions that are script Functions.
#include <string>
#include <vector>

#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/classes/tests/ClassesFixture.h"
#include "vm/core/Namespace.h"

namespace qvmplus::classes_test {
namespace {

class XMLObjectClassesTest : public ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        xmlClass = ClassClosure::make<XMLClass>(cls(kObjectClass)->vtable());
        held.scratch[0] = xmlClass;
    }
    XMLObject* xml(const char* source) {
        Atom s = core->stringFromLatin1(source, -1)->atom();
        return static_cast<XMLObject*>(QvmCore::atomToScriptObject(xmlClass->toXML(s)));
    }
    // The URIs (and prefixes) of an Array of namespaces.
    std::string uris(Atom array) {
        auto* a = static_cast<ArrayObject*>(QvmCore::atomToScriptObject(array));
        std::string out;
        for (uint32_t i = 0; i < a->getLength(); i++) {
            auto* ns = static_cast<Namespace*>(atomPtr(a->getPropertyByIndex(i)));
            if (!out.empty()) out += " ";
            Atom p = ns->prefix();
            if (atomIsString(p)) out += text(static_cast<String*>(atomPtr(p))) + "=";
            out += text(ns->uri());
        }
        return out;
    }
    XMLClass* xmlClass = nullptr;
};

TEST_F(XMLObjectClassesTest, InScopeNamespacesAndDeclarations) {
    XMLObject* x = xml(
        "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><c xmlns:p=\"urn:p\" xmlns:s=\"urn:s\" xmlns=\"\"/></p:r>");
    XMLObject* c = XMLObject::create(xmlClass, x->node()->childAt(0));
    // Nearest first; a prefix declared again nearer hides the outer one
    // (here the empty default hides urn:d).
    EXPECT_EQ(uris(c->inScopeNamespaces()), "p=urn:p s=urn:s =");
    // The repeated p and the empty default are not declarations of c's own.
    EXPECT_EQ(uris(c->namespaceDeclarations()), "s=urn:s");
    EXPECT_EQ(uris(xml("<a/>")->inScopeNamespaces()), "=" + text(core->currentPublicNamespace()->uri()));
    EXPECT_EQ(uris(xml("t")->namespaceDeclarations()), "");
}

TEST_F(XMLObjectClassesTest, ScriptFunctionsReceiveTheChanges) {
    std::vector<std::string> events;
    give(method(kPlain), [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 5);
        events.push_back(text(core->atomToString(argv[2])));
        return undefinedAtom;
    });
    FunctionObject* f = plainFunction(kPlain);
    held.scratch[1] = f;
    XMLObject* x = xml("<r><c/></r>");
    x->setNotification(f->atom());
    EXPECT_EQ(x->notification(), f->atom());
    x->setPropertyByName(core->stringFromLatin1("@a", -1)->atom(), core->stringFromLatin1("1", -1)->atom());
    x->deletePropertyByName(core->stringFromLatin1("c", -1)->atom());
    x->addNamespace(core->stringFromLatin1("urn:n", -1)->atom());
    EXPECT_EQ(events, (std::vector<std::string>{"attributeAdded", "nodeRemoved", "namespaceAdded"}));
    EXPECT_EQ(raisedId([&] { x->setNotification(objectClass()->newObject()->atom()); }), 1508);
}

} // namespace
} // namespace qvmplus::classes_test
