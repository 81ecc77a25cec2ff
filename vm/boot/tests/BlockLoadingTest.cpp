// Blocks over the started builtin block: an application compiled in and
// named by its 24-byte reference runs its entry script; a failing entry
// script's error reaches the caller and leaves the core usable; a block
// without scripts is refused; a compiled block read in place through its
// descriptor's layout is the block a walk of its bytes reads.
#include <algorithm>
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

TEST_F(BlockLoadingTest, ACompiledBlockReadInPlaceIsTheBlockAWalkReads) {
    // Read in place, a compiled block takes where its strings, multinames
    // and method infos lie from its descriptor's layout; read from a copy,
    // the reader walks them. Both must give the same pool.
    for (const AotBlockInfo* info : {&aot::boot_lib::blockInfo, &aot::boot_app::blockInfo}) {
        const AotBlockLayout& layout = info->layout;
        ASSERT_FALSE(layout.strings.empty());
        ASSERT_FALSE(layout.multinames.empty());
        ASSERT_FALSE(layout.methods.empty());
        auto read = [&](ScriptBuffer buffer) {
            BlockNativeInfo binding(core, nullptr, info, 0, 0);
            return QbcReader::readBlock(core, std::move(buffer), toplevel(),
                                        Domain::create(core, core->builtinDomain), &binding, 0);
        };
        PoolObject* inPlace = read(ScriptBuffer::inPlace(info->bytecode, info->bytecodeLength));
        PoolObject* walked = read(ScriptBuffer::copyOf(info->bytecode, info->bytecodeLength));
        ASSERT_EQ(inPlace->stringCount(), walked->stringCount());
        EXPECT_EQ(inPlace->stringCount(), layout.strings.size() + 1);
        for (uint32_t i = 1; i < walked->stringCount(); i++)
            EXPECT_EQ(textOf(inPlace->stringAt(i)), textOf(walked->stringAt(i))) << "string " << i;
        EXPECT_EQ(inPlace->multinameOffsets, walked->multinameOffsets);
        EXPECT_EQ(inPlace->multinameCount(), layout.multinames.size() + 1);
        ASSERT_EQ(inPlace->methods.size(), walked->methods.size());
        EXPECT_EQ(inPlace->methods.size(), layout.methods.size());
        for (uint32_t i = 0; i < walked->methods.size(); i++) {
            SCOPED_TRACE(i);
            const MethodInfo* a = inPlace->methods[i];
            const MethodInfo* b = walked->methods[i];
            EXPECT_EQ(a->infoPosition(), b->infoPosition());
            EXPECT_EQ(a->flags(), b->flags());
            EXPECT_EQ(a->displayName(), b->displayName());
            EXPECT_EQ(a->paramCount(), b->paramCount());
            EXPECT_EQ(a->optionalCount(), b->optionalCount());
            EXPECT_EQ(a->bodyPosition(), b->bodyPosition());
            EXPECT_EQ(textOf(a->name()), textOf(b->name()));
        }
        // What follows the method infos reads the same too.
        ASSERT_EQ(inPlace->classes.size(), walked->classes.size());
        for (uint32_t c = 0; c < walked->classes.size(); c++)
            EXPECT_EQ(textOf(inPlace->classes[c]->itraits->name), textOf(walked->classes[c]->itraits->name));
    }
    // The lib block's method with optional and rest parameters is among them.
    const std::span<const AotMethodHeader> lib = aot::boot_lib::blockInfo.layout.methods;
    EXPECT_TRUE(std::any_of(lib.begin(), lib.end(), [](const AotMethodHeader& h) {
        return (h.flags() & MethodInfo::kHasOptional) && (h.flags() & MethodInfo::kNeedRest);
    }));
}

TEST_F(BlockLoadingTest, AnInPlaceReadTakesTheLayoutNotTheBytes) {
    // A descriptor whose layout puts one method's info where another's is:
    // the in-place read gives the first the second's signature and name,
    // which shows the layout is what it reads.
    AotBlockInfo info = aot::boot_app::blockInfo;
    auto read = [&](ScriptBuffer buffer) {
        BlockNativeInfo binding(core, nullptr, &info, 0, 0);
        return QbcReader::readBlock(core, std::move(buffer), toplevel(),
                                    Domain::create(core, core->builtinDomain), &binding, 0);
    };
    PoolObject* walked = read(ScriptBuffer::copyOf(info.bytecode, info.bytecodeLength));
    std::vector<AotMethodHeader> headers(info.layout.methods.begin(), info.layout.methods.end());
    ASSERT_EQ(headers.size(), walked->methods.size());
    uint32_t other = 1;
    while (other < headers.size() &&
           walked->methods[other]->displayName() == walked->methods[0]->displayName())
        other++;
    ASSERT_LT(other, headers.size());
    headers[0].position = headers[other].position;
    info.layout.methods = headers;
    PoolObject* pool = read(ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength));
    EXPECT_EQ(pool->methods[0]->infoPosition(), walked->methods[other]->infoPosition());
    EXPECT_EQ(pool->methods[0]->displayName(), walked->methods[other]->displayName());
    // A verifying run walks and checks the bytes themselves, whatever the
    // layout says.
    core->settings.verifyAll = true;
    PoolObject* verified = read(ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength));
    core->settings.verifyAll = false;
    EXPECT_EQ(verified->methods[0]->infoPosition(), walked->methods[0]->infoPosition());
}

TEST_F(BlockLoadingTest, TheApplicationsCompiledBlocksRunInTheirContext) {
    Domain* domain = Domain::create(core, core->builtinDomain);
    DomainEnv* env = DomainEnv::create(core, domain, toplevel()->domainEnv());
    CoreStartup::rememberDomainEnv(core, env);
    CodeContext* context = CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
    const AotBlockInfo* blocks[] = {&aot::boot_app::blockInfo};
    int32_t ran = 0;
    ASSERT_EQ(errorOf([&] { ran = CoreStartup::runCompiledAppBlocks(core, toplevel(), context, blocks); }), 0)
        << message();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(core->atomToInt32(globalOf(domain, "result")), 32);
    EXPECT_EQ(CoreStartup::runCompiledAppBlocks(core, toplevel(), context, {}), 0);
}

TEST_F(BlockLoadingTest, AStaleReferenceIsRefused) {
    std::vector<uint8_t> stale(aot::boot_app::blockReference,
                               aot::boot_app::blockReference + AotBlockReference::kSize);
    stale[10] ^= 1;
    EXPECT_EQ(errorOf([&] { BuiltinCore::loadAndRun(core, toplevel(), stale.data(), stale.size()); }), 1107);
}

} // namespace
} // namespace qvmplus
