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

using qlc::test::Compiled;
using qlc::test::compileSources;
using qlc::test::readFile;

// Reads a compiled block with a binding record that has a native record for
// each of its native methods, as a compiled-in library's would.
PoolObject* readCompiled(QvmCore& core, Domain* domain, const Compiled& c) {
    static std::vector<std::unique_ptr<AotBlockInfo>> infos;
    static std::vector<std::unique_ptr<BlockNativeInfo>> bindings;
    infos.push_back(std::make_unique<AotBlockInfo>());
    auto binding = std::make_unique<BlockNativeInfo>(infos.back().get());
    for (uint32_t i = 0; i < c.block->methods.size(); i++)
        if (c.block->methods[i].flags & MethodInfo::kNative) binding->nativeMethods[i] = NativeMethodRecord{};
    bindings.push_back(std::move(binding));
    return QbcReader::readBlock(&core, ScriptBuffer::copyOf(c.bytes.data(), c.bytes.size()), nullptr, domain,
                                bindings.back().get(), 34);
}

TEST(CompilerBlocks, EveryCorpusGroupReads) {
    const Compiled stubs = compileSources({{"Stubs.ql", readFile(QLC_SUPPORT_DIR "/Stubs.ql")}});
    ASSERT_TRUE(stubs.block);
    const Compiled builtin =
        compileSources({{"Builtin.ql", readFile(QLC_CORPUS_DIR "/valid/Builtin.ql")}});
    ASSERT_TRUE(builtin.block);
    const std::vector<std::pair<std::vector<std::string>, bool>> groups = {
        {{"Builtin.ql"}, false},
        {{"Xml.ql"}, false},
        {{"Expressions.ql"}, true},
        {{"Statements.ql"}, true},
        {{"Namespaces.ql", "Asi.ql"}, true},
        {{"Namespaces.ql", "Script.ql"}, true},
        {{"TweenCore.ql", "SimpleTimeline.ql"}, true},
    };
    for (const auto& [names, withStubs] : groups) {
        SCOPED_TRACE(names.front());
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& n : names) files.emplace_back(n, readFile(std::string(QLC_CORPUS_DIR "/valid/") + n));
        Compiled c = compileSources(files, withStubs ? std::vector<std::vector<uint8_t>>{stubs.bytes}
                                                     : std::vector<std::vector<uint8_t>>{});
        ASSERT_TRUE(c.block) << (c.errors.empty() ? "" : c.errors.front());

        testing::TestVm vm;
        QvmCore& core = vm.core();
        Domain* builtinDomain = Domain::create(&core);
        Domain* domain = Domain::create(&core, builtinDomain);
        try {
            if (names.front() != "Builtin.ql") readCompiled(core, builtinDomain, builtin);
            if (withStubs) {
                // The stubs extend Error, which the compiler knows without a block.
                Compiled errorClass = compileSources({{"Error.ql", "package { public dynamic class Error {} }"}},
                                                     {builtin.bytes});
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
                EXPECT_NE(pool->methods[c.block->bodies[i].method]->bodyPosition() +
                              uint32_t(pool->methods[c.block->bodies[i].method]->activationTraits() != nullptr),
                          0u);
        } catch (const VerifyError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
}  // namespace qvmplus
