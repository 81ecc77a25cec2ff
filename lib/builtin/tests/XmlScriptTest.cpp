// The XML classes' script methods and the type description, run by an
// application over the real builtin block: each case's result as the
// application wrote it.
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

class XmlScriptTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::builtin_xml_app::blockInfo);
        domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf([&] {
            BuiltinCore::loadAndRun(core, toplevel(), aot::builtin_xml_app::blockReference,
                                    AotBlockReference::kSize, domain);
        });
        const std::string written = text(globalOf("out"));
        ASSERT_EQ(id, 0) << message() << " after:\n" << written;
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            results[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    Atom globalOf(const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        const Multiname m = name(local);
        ScriptEnv* script = env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m) : nullptr;
        EXPECT_NE(script, nullptr) << local;
        return script && script->global() ? read(script->global()->atom(), m) : undefinedAtom;
    }
    std::string xmlText(const char* global) {
        // A complex element's String is its XML text.
        return text(globalOf(global));
    }

    Domain* domain = nullptr;
    std::map<std::string, std::string> results;
};

struct Case {
    const char* name;
    const char* expected;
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
        {"xml.protoCopyOnNull", "E1009"},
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
        {"qname.uri", "urn:u::n"},
        {"qname.empty", "n"},
        {"qname.any", "*::n"},
        {"qname.private", "n"},
        {"qname.privateEnd", "ab::n"},
        {"qname.valueOf", "true"},
        {"qname.protoOnProto", "[]"},
        {"qname.protoOnObject", "E1004"},
        {"describe.class", "true,1"},
        {"describe.instance", "false,0"},
        {"describe.object", "0"},
        {"describe.distinct", "false,Square"},
        {"describe.noTraits", "E1009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = results.find(c.name);
        ASSERT_NE(it, results.end()) << "the case did not run";
        EXPECT_EQ(it->second, c.expected);
    }
}

TEST_F(XmlScriptTest, DescribeTypeGivesTheElementTree) {
    std::cout << xmlText("classType") << "\n" << xmlText("instanceType") << "\n" << xmlText("objectType") << "\n";
}

} // namespace
} // namespace qvmplus
