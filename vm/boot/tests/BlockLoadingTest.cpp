// Blocks over the started builtin block: an application compiled in and
// named by its 24-byte reference runs its entry script; a failing entry
// script's error reaches the caller and leaves the core usable; a block
// without scripts is refused.
#include <vector>

#include "boot_app.h"
#include "boot_app_fails.h"
#include "tools/qasm/Assembler.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"

namespace qvmplus {
namespace {

class BlockLoadingTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::boot_app::blockInfo);
        core->aotBlocks.push_back(&aot::boot_app_fails::blockInfo);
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

TEST_F(BlockLoadingTest, AStaleReferenceIsRefused) {
    std::vector<uint8_t> stale(aot::boot_app::blockReference,
                               aot::boot_app::blockReference + AotBlockReference::kSize);
    stale[10] ^= 1;
    EXPECT_EQ(errorOf([&] { BuiltinCore::loadAndRun(core, toplevel(), stale.data(), stale.size()); }), 1107);
}

} // namespace
} // namespace qvmplus
