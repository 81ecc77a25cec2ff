// RegExp's and JSON's script methods run by an application over the started
// builtin block: each case is a function of the application, called here.
#include <string>

#include "regexp_json_app.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/classes/FunctionObject.h"

namespace qvmplus {
namespace {

class RegExpJsonTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::regexp_json_app::blockInfo);
        Domain* domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf([&] {
            BuiltinCore::loadAndRun(core, toplevel(), aot::regexp_json_app::blockReference,
                                    AotBlockReference::kSize, domain);
        });
        ASSERT_EQ(id, 0) << message();
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        ASSERT_NE(env, nullptr);
        const Multiname m = name("cases");
        ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
        ASSERT_NE(script, nullptr);
        cases_ = read(script->global()->atom(), m);
    }

    // The text case label's function returns, or "!" and the errorID of
    // the error it raises.
    std::string run(const char* label) {
        const Atom f = read(cases_, name(label));
        if (!atomIsObject(f)) return "(no case)";
        std::string out;
        const int32_t id = errorOf([&] {
            out = text(static_cast<FunctionObject*>(atomPtr(f))->callNative(nullObjectAtom, 0, nullptr));
        });
        return id ? "!" + std::to_string(id) : out;
    }

    void expectCases(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (const auto& [label, expected] : cases) EXPECT_EQ(run(label), expected) << label;
    }

    // Held by the application's global, which outlives the test.
    Atom cases_ = undefinedAtom;
};

TEST_F(RegExpJsonTest, RegExpPrintsTestsAndChecksItsReceiver) {
    expectCases({
        {"print-all", "/a+b/gimsx"},
        {"print-none", "/a+b/"},
        {"test-default", "true"},
        {"test-null", "true"},
        {"test-undefined", "true"},
        {"exec-index", "1"},
        {"exec-miss", "null"},
        {"test-global", "true,false,0"},
        {"proto-enum", "0"},
        {"length", "1"},
        {"subclass", "true,/x+/,true,1"},
        {"recv-object", "!1034"},
        {"recv-null", "!1009"},
    });
}

TEST_F(RegExpJsonTest, ParseChecksItsTextAndWalksTheReviverDepthFirst) {
    expectCases({
        {"parse-plain", "2"},
        {"parse-bad", "!1132"},
        {"reviver-names", "0|1|"},
        {"reviver-delete", "false,2"},
        {"reviver-top-undefined", "null"},
        {"reviver-depth-first", "y|x|"},
    });
}

TEST_F(RegExpJsonTest, StringifyChecksTheReplacerAndComputesTheGap) {
    expectCases({
        {"stringify-plain", "{\"a\":1}"},
        {"replacer-array", "{\"a\":1,\"1\":2}"},
        {"replacer-hole", "{\"b\":2}"},
        {"replacer-function", "{\"b\":2}"},
        {"toJSON-ql3", "[\"point\"]"},
        {"cycle", "!1129"},
        {"construct", "!2012"},
    });
}

// The errors the script half raises itself, through Error.throwError.
TEST_F(RegExpJsonTest, ParseAndStringifyRaiseTheirArgumentErrors) {
    if (run("needs-throwError") != "!1034") GTEST_SKIP() << "Error.throwError needs String's methods";
    expectCases({
        {"parse-null-text", "!1132"},
        {"replacer-undefined", "!1131"},
        {"replacer-number", "!1131"},
    });
}

TEST_F(RegExpJsonTest, TheGapComesFromNumbersAndStrings) {
    if (run("needs-substring") != "a") GTEST_SKIP() << "the gap needs String's substring";
    expectCases({
        {"gap-4", "[\n    1\n]"},
        {"gap-15", "[\n          1\n]"},
        {"gap-2.7", "[\n  1\n]"},
        {"gap-0", "[1]"},
        {"gap-neg", "[1]"},
        {"gap-nan", "[1]"},
        {"gap-string12", "[\nabcdefghij1\n]"},
        {"gap-bool", "[1]"},
    });
}

} // namespace
} // namespace qvmplus
