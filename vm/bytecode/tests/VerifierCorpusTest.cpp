// Every method body that the compiler makes from its corpus verifies: each
// group in a fresh core, after the corpus's core library and the stub
// library it was compiled against, methods taken in the order their
// declaring scopes become known.
#include "tools/qlc/gen/tests/GenSupport.h"

#include <cstdlib>
#include <iostream>
#include <map>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/bytecode/tests/VerifierTestSupport.h"
#include "vm/bytecode/tests/VerifyAll.h"

namespace qvmplus {
namespace {

using qlc::test::compileCorpusGroup;
using qlc::test::Compiled;
using qlc::test::readFile;

TEST(VerifierCorpusTest, EveryCorpusBodyVerifies) {
    const Compiled& stubs = qlc::test::corpusStubs();
    ASSERT_TRUE(stubs.block);
    // The corpus's core library, with the core classes it leaves out.
    const std::pair<std::string, std::string> coreTypes{"CoreTypes.ql",
                                                        readFile(VERIFIER_SUPPORT_DIR "/CoreTypes.ql")};
    const Compiled builtin = compileCorpusGroup({"Builtin.ql"}, false, {coreTypes});
    ASSERT_TRUE(builtin.block) << (builtin.errors.empty() ? "" : builtin.errors.front());
    testing::CompiledBlocks blocks;
    auto read = [&](QvmCore& core, Domain* domain, const Compiled& c) {
        return blocks.read(core, domain, c);
    };
    int total = 0;
    std::map<std::string, int> events;
    for (const auto& [names, withStubs] : qlc::test::kCorpusGroups) {
        SCOPED_TRACE(names.front());
        Compiled c = names.front() == "Builtin.ql" ? compileCorpusGroup(names, withStubs, {coreTypes})
                                                   : compileCorpusGroup(names, withStubs);
        ASSERT_TRUE(c.block) << (c.errors.empty() ? "" : c.errors.front());

        testing::TestVm vm;
        testing::ReaderCore& core = vm.core();
        Domain* builtinDomain = Domain::create(&core);
        Domain* domain = Domain::create(&core, builtinDomain);
        PoolObject* pool = nullptr;
        try {
            if (names.front() != "Builtin.ql") read(core, builtinDomain, builtin);
            if (withStubs) read(core, builtinDomain, stubs);
            pool = read(core, names.front() == "Builtin.ql" ? builtinDomain : domain, c);
        } catch (const VerifyError& e) {
            FAIL() << e.what();
        }
        testing::RecordingWriter rec;
        testing::VerifyAllResult r = testing::verifyAll(pool, vm.gc(), &rec);
        for (const std::string& e : rec.events) events[e.substr(0, e.find(' '))]++;
        for (const std::string& p : r.problems) ADD_FAILURE() << p;
        // The verifier's trace of a failure, when asked for.
        if (!r.problems.empty() && getenv("VERIFIER_CORPUS_TRACE")) std::cerr << vm.console.text;
        EXPECT_EQ(size_t(r.verified), c.block->bodies.size());
        // Verifying again finds the same scopes and the same handler tables.
        if (getenv("VERIFIER_CORPUS_TRACE")) core.settings.verboseFlags = Verifier::kVerboseVerify;
        testing::VerifyAllResult again = testing::verifyAll(pool, vm.gc());
        if (!again.problems.empty() && getenv("VERIFIER_CORPUS_TRACE")) std::cerr << vm.console.text;
        for (const std::string& p : again.problems) ADD_FAILURE() << "again: " << p;
        total += r.verified;
    }
    EXPECT_GT(total, 100);
    // The compiler's code is bound early where its types allow.
    EXPECT_GT(events["getslot"], 0);
    EXPECT_GT(events["setslot"], 0);
    EXPECT_GT(events["callmethod"], 0);
    EXPECT_GT(events["finddef"] + events["getouterscope"] + events["getscopeobject"], 0);
}

} // namespace
} // namespace qvmplus
