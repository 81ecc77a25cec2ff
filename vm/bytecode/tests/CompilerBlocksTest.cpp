// Every block the compiler makes from its corpus reads with the VM's reader:
// each group in a fresh core, after the corpus's core library and the stub
// library it was compiled against.
#include "tools/qlc/gen/tests/GenSupport.h"

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using qlc::test::compileCorpusGroup;
using qlc::test::Compiled;
using qlc::test::compileSources;

TEST(CompilerBlocks, EveryCorpusGroupReads) {
    const Compiled& stubs = qlc::test::corpusStubs();
    ASSERT_TRUE(stubs.block);
    const Compiled builtin = compileCorpusGroup({"Builtin.ql"}, false);
    ASSERT_TRUE(builtin.block);
    testing::CompiledBlocks blocks;
    auto readCompiled = [&](QvmCore& core, Domain* domain, const Compiled& c) {
        return blocks.read(core, domain, c);
    };
    for (const auto& [names, withStubs] : qlc::test::kCorpusGroups) {
        SCOPED_TRACE(names.front());
        Compiled c = compileCorpusGroup(names, withStubs);
        ASSERT_TRUE(c.block) << (c.errors.empty() ? "" : c.errors.front());

        testing::TestVm vm;
        QvmCore& core = vm.core();
        Domain* builtinDomain = Domain::create(&core);
        Domain* domain = Domain::create(&core, builtinDomain);
        try {
            if (names.front() != "Builtin.ql") readCompiled(core, builtinDomain, builtin);
            if (withStubs) {
                // The stubs extend Error, which the compiler knows without a block.
                Compiled errorClass = compileSources(
                    {{"Error.ql", "package { public dynamic class Error {} }"}}, {builtin.bytes});
                ASSERT_TRUE(errorClass.block);
                readCompiled(core, builtinDomain, errorClass);
                readCompiled(core, builtinDomain, stubs);
            }
            auto pool = readCompiled(core, domain, c);
            EXPECT_EQ(pool->methods.size(), c.block->methods.size());
            EXPECT_EQ(pool->classes.size(), c.block->classes.size());
            ASSERT_EQ(pool->scripts.size(), names.size());
            for (uint32_t i = 0; i < pool->classes.size(); i++) {
                ASSERT_NE(pool->classes[i], nullptr);
                EXPECT_EQ(pool->classes[i]->itraits->init->index(), int(c.block->instances[i].iinit));
            }
            for (uint32_t i = 0; i < c.block->bodies.size(); i++)
                EXPECT_NE(
                    pool->methods[c.block->bodies[i].method]->bodyPosition() +
                        uint32_t(pool->methods[c.block->bodies[i].method]->activationTraits() != nullptr),
                    0u);
        } catch (const VerifyError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

} // namespace
} // namespace qvmplus
