// Blocks over the started builtin block: an application compiled in and
// named by its 24-byte reference runs its entry script; a failing entry
// script's error reaches the caller and leaves the core usable; a block
// without scripts is refused.
#include <vector>

#include "boot_app.h"
#include "boot_app_fails.h"
#include "boot_lib.h"
#include "boot_lib_app.h"
#include "tools/qasm/Assembler.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/core/CodeContext.h"

namespace qvmplus {
namespace {

class BlockLoadingTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::boot_app::blockInfo);
        core->aotBlocks.push_back(&aot::boot_app_fails::blockInfo);
        core->aotBlocks.push_back(&aot::boot_lib_app::blockInfo);
    }
    // The value of a public global the block read into domain defines.
    Atom globalOf(Domain* domain, const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        EXPECT_NE(env, nullptr);
        if (!env) return undefinedAtom;
        const Multiname m = name(local);
        ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
        EXPECT_NE(script, nullptr) << local;
        if (!script || !script->global()) return undefinedAtom;
        return read(script->global()->atom(), m);
    }
};

TEST_F(BlockLoadingTest, AnApplicationNamedByItsReferenceRunsItsEntryScript) {
    Domain* domain = Domain::create(core, core->builtinDomain);
    const int32_t id = errorOf([&] {
        BuiltinCore::loadAndRun(core, toplevel(), aot::boot_app::blockReference, AotBlockReference::kSize,
                                domain);
    });
    ASSERT_EQ(id, 0) << message();
    EXPECT_EQ(core->atomToInt32(globalOf(domain, "result")), 32);
}

TEST_F(BlockLoadingTest, AnEntryScriptsErrorReachesTheCallerAndTheCoreGoesOn) {
    const uint32_t frames = [&] {
        uint32_t n = 0;
        for (TryFrame* f = core->tryFrames; f; f = f->previous()) n++;
        return n;
    }();
    EXPECT_EQ(errorOf([&] {
                  BuiltinCore::loadAndRun(core, toplevel(), aot::boot_app_fails::blockReference,
                                          AotBlockReference::kSize);
              }),
              1009);
    uint32_t after = 0;
    for (TryFrame* f = core->tryFrames; f; f = f->previous()) after++;
    EXPECT_EQ(after, frames);
    EXPECT_EQ(core->callFrames, nullptr);
    // The next application runs as if nothing happened.
    Domain* domain = Domain::create(core, core->builtinDomain);
    EXPECT_EQ(errorOf([&] {
                  BuiltinCore::loadAndRun(core, toplevel(), aot::boot_app::blockReference,
                                          AotBlockReference::kSize, domain);
              }),
              0);
    EXPECT_EQ(core->atomToInt32(globalOf(domain, "result")), 32);
}

TEST_F(BlockLoadingTest, ABlockWithoutScriptsHasNoEntryPoint) {
    const std::vector<uint8_t> bytes = qasm::Assembler::assemble(R"(
.method @lonely
  .body
    returnvoid
.end
)");
    Domain* domain = Domain::create(core, core->builtinDomain);
    EXPECT_EQ(errorOf([&] { BuiltinCore::loadAndRun(core, toplevel(), bytes.data(), bytes.size(), domain); }),
              1047);
    // Nothing of it is registered: the domain defines nothing.
    EXPECT_TRUE(domain->table().empty());
}

TEST_F(BlockLoadingTest, AnApplicationUsesTheLibraryBoundBeforeIt) {
    Domain* domain = nullptr;
    ASSERT_EQ(
        errorOf([&] { domain = BuiltinCore::bindLibrary(core, toplevel(), aot::boot_lib::libraryBlock); }), 0)
        << message();
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->parent(), core->builtinDomain);
    // The library's script environments outlive a collection.
    gc->collect(false, true);
    const int32_t id = errorOf([&] {
        BuiltinCore::loadAndRun(core, toplevel(), aot::boot_lib_app::blockReference, AotBlockReference::kSize,
                                domain);
    });
    ASSERT_EQ(id, 0) << message();
    EXPECT_EQ(core->atomToInt32(globalOf(domain, "result")), 42);
    // Without the library the application's import finds nothing.
    EXPECT_NE(errorOf([&] {
                  BuiltinCore::loadAndRun(core, toplevel(), aot::boot_lib_app::blockReference,
                                          AotBlockReference::kSize);
              }),
              0);
}

TEST_F(BlockLoadingTest, TheEntryScriptIsTheLastOneAndEachScriptHasAnEnvironment) {
    const std::vector<uint8_t> bytes = qasm::Assembler::assemble(R"(
.method @s0
  .body
    returnvoid
.end
.method @s1
  .body
    returnvoid
.end
.method @s2
  .body
    returnvoid
.end
.script
  init @s0
.end
.script
  init @s1
.end
.script
  init @s2
.end
)");
    Domain* domain = Domain::create(core, core->builtinDomain);
    BlockNativeInfo whole;
    PoolObject* pool = QbcReader::readBlock(core, ScriptBuffer::copyOf(bytes.data(), bytes.size()),
                                            toplevel(), domain, &whole, 0);
    ASSERT_EQ(pool->scripts.size(), 3u);
    DomainEnv* env = DomainEnv::create(core, domain, toplevel()->domainEnv());
    CodeContext* context = CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
    QbcEnv* blockEnv = QbcEnv::create(core, pool, context);
    ScriptEnv* entry = CoreStartup::makeScriptEnvs(core, toplevel(), blockEnv);
    EXPECT_EQ(entry->method(), pool->scripts[2]->init);
    for (uint32_t i = 0; i < 3; i++) {
        MethodEnv* made = blockEnv->methodAt(uint32_t(pool->scripts[i]->init->index()));
        ASSERT_NE(made, nullptr) << i;
        EXPECT_EQ(made->method(), pool->scripts[i]->init);
    }
}

TEST_F(BlockLoadingTest, AStaleReferenceIsRefused) {
    std::vector<uint8_t> stale(aot::boot_app::blockReference,
                               aot::boot_app::blockReference + AotBlockReference::kSize);
    stale[10] ^= 1;
    EXPECT_EQ(errorOf([&] { BuiltinCore::loadAndRun(core, toplevel(), stale.data(), stale.size()); }), 1107);
}

} // namespace
} // namespace qvmplus
