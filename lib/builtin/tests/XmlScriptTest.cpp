// The XML classes' script methods and the type description, run by an
// application over the real builtin block: each case's result as the
// application wrote it.
#include <deque>
#include <map>
#include <sstream>
#include <string>

#include "builtin_xml_app.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"

namespace qvmplus {
namespace {

struct Case {
    const char* name;
    const char* expected;
};

class XmlScriptTest : public BootTest {
protected:
    template <size_t N>
    void expect(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto it = results.find(c.name);
            ASSERT_NE(it, results.end()) << "the case did not run";
            EXPECT_EQ(it->second, c.expected);
        }
    }
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::builtin_xml_app::blockInfo);
        domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf([&] {
            BuiltinCore::loadAndRun(core, toplevel(), aot::builtin_xml_app::blockReference,
                                    AotBlockReference::kSize, domain);
        });
        ASSERT_EQ(id, 0) << message();
        // Each case in order: its result's text, or E and the id it raised.
        const Atom cases = globalOf("cases");
        ASSERT_TRUE(atomIsObject(cases));
        std::istringstream lines(text(globalOf("names")));
        for (std::string line; std::getline(lines, line);) {
            // The interned name keeps pointing at its text.
            const Atom f = read(cases, name(kept.emplace_back(line).c_str()));
            ASSERT_TRUE(atomIsObject(f)) << line;
            Atom result = undefinedAtom;
            const int32_t raised = errorOf([&] {
                Atom self = cases;
                result = static_cast<ScriptObject*>(atomPtr(f))->call(0, &self);
            });
            results[line] = raised ? "E" + std::to_string(raised) : text(result);
        }
    }
    Atom globalOf(const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        const Multiname m = name(local);
        ScriptEnv* script = env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m) : nullptr;
        EXPECT_NE(script, nullptr) << local;
        return script && script->global() ? read(script->global()->atom(), m) : undefinedAtom;
    }
    std::string xmlText(const char* global) { return text(globalOf(global)); }

    Domain* domain = nullptr;
    std::map<std::string, std::string> results;
    std::deque<std::string> kept;
};

TEST_F(XmlScriptTest, TheCasesGiveTheirResults) {
    const Case cases[] = {
        {"settings.start", "true,true,true,true,2"},
        {"settings.indentOnly", "true,true,true,true,4"},
        {"settings.wrongType", "true,true,true,false,4"},
        {"settings.restoreSaved", "true,true,true,false,4"},
        {"settings.defaultsUnchanged", "true,true,true,true,2/4"},
        {"settings.noArgument", "true,true,true,true,2"},
        {"xml.length", "1,1"},
        {"xml.filter", "ink"},
        {"xml.descendants", "blue"},
        {"xml.mutate", "3,5,1"},
        {"xml.print", "<a>\n  <b>t</b>\n</a>"},
        {"xml.valueOf", "true"},
        {"xml.protoToString", "[]"},
        {"xml.protoToStringOnString", "E1034"},
        {"xml.protoCopyOnNull", "E1034"},
        {"xml.protoToJSON", "XML,XML"},
        {"xml.protoValueOf", "true"},
        {"xml.protoHasOwn", "true,true"},
        {"ns.own", "urn:d"},
        {"ns.prefix", "urn:p"},
        {"ns.nullPrefix", "undefined"},
        {"ns.throughPrototype", "urn:d,urn:p"},
        {"list.constant", "1"},
        {"list.valueOf", "true"},
        {"list.length", "2"},
        {"list.toJSON", "XMLList,XMLList"},
        {"list.protoToString", "[]"},
        {"list.protoOnXML", "E1034"},
        {"list.protoValueOf", "true"},
        {"list.protoEnumerates", "[]"},
        {"list.namespaceMany", "E1086"},
        {"list.namespaceOne", "urn:p"},
        {"describe.class", "true,1"},
        {"describe.instance", "false,0"},
        {"describe.object", "0"},
        {"describe.distinct", "false,Square"},
        {"describe.noTraits", "E1009"},
    };
    expect(cases);
}

// The text of a QName reads its URI's length and last unit through String's
// methods, and the guarded prototype function raises through Error.
TEST_F(XmlScriptTest, QNameTexts) {
    const Case cases[] = {
        {"qname.uri", "urn:u::n"},     {"qname.empty", "n"},
        {"qname.any", "*::n"},         {"qname.private", "n"},
        {"qname.privateEnd", "ab::n"}, {"qname.valueOf", "true"},
        {"qname.protoOnProto", "[]"},  {"qname.protoOnObject", "E1004"},
    };
    expect(cases);
}

TEST_F(XmlScriptTest, DescribeTypeGivesTheElementTree) {
    const std::string instance = xmlText("instanceType");
    const char* const inOrder[] = {
        "<type name=\"Square\" base=\"Base\" isDynamic=\"true\" isFinal=\"false\" isStatic=\"false\">",
        "<extendsClass type=\"Base\"/>",
        "<extendsClass type=\"Object\"/>",
        "<implementsInterface type=\"Shape\"/>",
        "<variable name=\"count\" type=\"int\"/>",
        "<constant name=\"LABEL\" type=\"String\"/>",
        "<accessor name=\"size\" access=\"readonly\" type=\"int\" declaredBy=\"Base\"/>",
        "<method name=\"scale\" declaredBy=\"Square\" returnType=\"void\">",
        "<parameter index=\"1\" type=\"Number\" optional=\"false\"/>",
        "<parameter index=\"2\" type=\"String\" optional=\"true\"/>",
        "</method>",
    };
    size_t at = 0;
    for (const char* part : inOrder) {
        SCOPED_TRACE(part);
        const size_t found = instance.find(part, at);
        ASSERT_NE(found, std::string::npos) << instance;
        at = found;
    }
    // A class is described as a static type with its instances in a factory.
    const std::string cls = xmlText("classType");
    EXPECT_NE(cls.find("isStatic=\"true\""), std::string::npos) << cls;
    const size_t factory = cls.find("<factory type=\"Square\">");
    ASSERT_NE(factory, std::string::npos) << cls;
    EXPECT_NE(cls.find("<implementsInterface type=\"Shape\"/>", factory), std::string::npos) << cls;
    EXPECT_NE(cls.find("<parameter index=\"2\" type=\"String\" optional=\"true\"/>", factory),
              std::string::npos)
        << cls;
    EXPECT_EQ(xmlText("objectType").find("base="), std::string::npos);
    // The String of an element with complex content is its markup, also
    // after a collection.
    EXPECT_EQ(xmlText("classXml"), cls);
    gc->collect(false, true);
    EXPECT_EQ(xmlText("classXml"), cls);
}

} // namespace
} // namespace qvmplus
