// The differential run's VM half: runs the application made from the table's
// rows and compares each outcome with the text the reference engine gave, or
// the one a departure marker names (the file named by DIFFERENTIAL_EXPECTED,
// written by differential/run.mjs: each text after an "=").
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "builtin_diff.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"

namespace qvmplus {
namespace {

// The non-empty lines of a file, without the comment lines ("#...").
std::vector<std::string> linesOf(const char* path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

class DifferentialTest : public BootTest {};

TEST_F(DifferentialTest, ResultsMatchTheReferenceEngine) {
    const char* expectedFile = std::getenv("DIFFERENTIAL_EXPECTED");
    if (!expectedFile) GTEST_SKIP() << "run through differential/run.mjs";
    const std::vector<std::string> cases = linesOf(DIFFERENTIAL_CASES);
    const std::vector<std::string> expected = linesOf(expectedFile);
    ASSERT_EQ(cases.size(), expected.size());

    core->aotBlocks.push_back(&aot::builtin_diff::blockInfo);
    Domain* domain = Domain::create(core, core->builtinDomain);
    ASSERT_EQ(errorOf([&] {
                  BuiltinCore::loadAndRun(core, toplevel(), aot::builtin_diff::blockReference,
                                          AotBlockReference::kSize, domain);
              }),
              0)
        << message();
    DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
    ASSERT_NE(env, nullptr);
    const Multiname m = name("diffResults");
    ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
    ASSERT_NE(script, nullptr);
    const Atom results = read(script->global()->atom(), m);
    ASSERT_EQ(text(read(results, name("length"))), std::to_string(cases.size()));
    for (size_t i = 0; i < cases.size(); i++) {
        // The index's own interned text: name() keeps the characters it is
        // given, which a temporary would not outlive.
        const Atom v = read(results, Multiname(core->internUintText(uint32_t(i)), core->publicNamespace()));
        EXPECT_EQ("=" + escaped(text(v)), expected[i]) << cases[i];
    }
}

} // namespace
} // namespace qvmplus
