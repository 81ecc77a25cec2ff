// Linked into the code generator's tests a second time, with the VM: every
// block that a test compiles without errors is read by the VM's reader and
// all its bodies verified, in a fresh core after the core library (the
// corpus's Builtin.ql with the core types the verifier needs) and the blocks
// it was compiled against. A block the compiler accepts must load and verify.
#include "tools/qlc/gen/tests/GenSupport.h"

#include <gtest/gtest-spi.h>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/bytecode/tests/VerifierTestSupport.h"
#include "vm/bytecode/tests/VerifyAll.h"

namespace qvmplus {
namespace {

using qlc::test::Compiled;

// The core library, compiled once (the hook is off while it compiles).
const Compiled& coreLibrary() {
    static const Compiled core = qlc::test::compileCorpusGroup(
        {"Builtin.ql"}, false, {{"CoreTypes.ql", qlc::test::readFile(VERIFIER_SUPPORT_DIR "/CoreTypes.ql")}});
    return core;
}

// Whether the block defines the core library's classes itself. Such a block
// (the corpus's Builtin.ql) needs the core types it leaves out; the VM's
// verifier tests check it together with them.
bool isCoreLibrary(const Compiled& c) {
    for (const qbc::Instance& in : c.block->instances)
        if (qlc::test::multinameText(*c.block, in.name) == "22:::Object") return true;
    return false;
}

void loadAndVerify(const Compiled& c, const std::vector<std::vector<uint8_t>>& imports) {
    if (isCoreLibrary(c)) return;
    const Compiled& core = coreLibrary();
    ASSERT_TRUE(core.block) << (core.errors.empty() ? "" : core.errors.front());
    testing::TestVm vm;
    testing::ReaderCore& rc = vm.core();
    testing::CompiledBlocks blocks;
    Domain* builtinDomain = Domain::create(&rc);
    Domain* domain = Domain::create(&rc, builtinDomain);
    PoolObject* pool = nullptr;
    try {
        blocks.read(rc, builtinDomain, core);
        for (const std::vector<uint8_t>& bytes : imports) {
            Compiled imported;
            imported.bytes = bytes;
            imported.block = qbc::BlockReader::read(bytes);
            blocks.read(rc, builtinDomain, imported);
        }
        pool = blocks.read(rc, domain, c);
    } catch (const VerifyError& e) {
        ADD_FAILURE() << "the VM refuses a block the compiler accepted: " << e.what();
        return;
    }
    testing::VerifyAllResult r = testing::verifyAll(pool, vm.gc());
    std::string problems;
    for (const std::string& p : r.problems) problems += "\n  " + p;
    if (!problems.empty())
        ADD_FAILURE() << "the VM's verifier refuses a block the compiler accepted:" << problems;
}

// The hook reports a block that the VM refuses: a subclass compiled
// against one version of its base and loaded after another.
TEST(VmBlocks, ARefusedBlockIsReported) {
    auto base = [](const char* type) {
        return qlc::test::compileSources({{"a.ql", std::string("package p { public class A { public function "
                                                               "m(): ") +
                                                       type + " { return 1; } } }"}});
    };
    Compiled asLoaded = base("int"), asCompiled = base("Number");
    Compiled sub =
        qlc::test::compileSources({{"b.ql", "package q { import p.A; public class B extends A {\n"
                                            "  override public function m(): Number { return 2; } } }"}},
                                  {asCompiled.bytes});
    ASSERT_TRUE(sub.block) << (sub.errors.empty() ? "" : sub.errors.front());
    EXPECT_NONFATAL_FAILURE(loadAndVerify(sub, {asLoaded.bytes}), "Illegal override of B/m() in q.B");
}

const bool kInstalled = [] {
    qlc::test::acceptedBlockHook() = loadAndVerify;
    return true;
}();

} // namespace
} // namespace qvmplus
