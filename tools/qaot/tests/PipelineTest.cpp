// A QL3 program built by nimbra_ql3_block (qlc, qaot, the C++ compiled into a
// library): the VM core loads it by its 24-byte reference, binds every
// translated method to its code and invoker, and generic calls run it.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "pipeline_app.h"
#include "tools/qbcfile/BlockDigest.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

namespace app = aot::pipeline_app;

class PipelineTest : public ObjectModelTest {
protected:
    void SetUp() override {
        core->settings.keepMethodNames = 1;
        core->aotBlocks.push_back(&app::blockInfo);
        toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
        held.toplevel = toplevel;
        held.pool = pool = load(reference());
        ASSERT_TRUE(pool);
        Traits* sums = testing::classNamed(pool, "Sums")->itraits;
        held.vtable = VTable::create(core, sums, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, sums, nullptr, nullptr, 0, nullptr, nullptr);
        held.vtable->resolveWithScope(
            ScopeChain::make(gc, held.vtable, QbcEnv::create(core, pool, nullptr), types, nullptr, nullptr));
        held.instance = ScriptObject::create(held.vtable, nullptr);
        mgr = static_cast<BaseExecMgr*>(ExecMgr::of(core));
    }
    void TearDown() override {
        root.reset();
        ObjectModelTest::TearDown();
    }

    static std::vector<uint8_t> reference() {
        return std::vector<uint8_t>(app::blockReference, app::blockReference + AotBlockReference::kSize);
    }
    PoolObject* load(const std::vector<uint8_t>& bytes) {
        return QbcReader::readBlock(core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                    Domain::create(core, library.builtinDomain), nullptr, 10);
    }
    // The environment of Sums's method of that name.
    MethodEnv* env(const std::string& name) {
        for (uint32_t i = 0; i < held.vtable->methodCount(); i++)
            if (MethodEnv* e = held.vtable->methodAt(i);
                e && e->method()->displayName().find(name) != std::string::npos)
                return e;
        ADD_FAILURE() << "no method " << name;
        return nullptr;
    }
    Atom call(const std::string& name, std::vector<Atom> args) {
        return mgr->callWithArgs(env(name), held.instance->atom(), int32_t(args.size()), args.data());
    }
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }

    struct Held {
        Toplevel* toplevel = nullptr;
        PoolObject* pool = nullptr;
        VTable* vtable = nullptr;
        ScriptObject* instance = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
    Toplevel* toplevel = nullptr;
    PoolObject* pool = nullptr;
    BaseExecMgr* mgr = nullptr;
};

TEST_F(PipelineTest, TheReferenceLoadsTheCompiledBlockWithItsCode) {
    const AotBlockInfo& info = app::blockInfo;
    EXPECT_EQ(pool->aotInfo, &info);
    EXPECT_EQ(pool->buffer().data, info.bytecode);
    EXPECT_EQ(info.digest, qbc::blockDigest(info.bytecode, info.bytecodeLength));
    AotBlockDigest named{};
    ASSERT_TRUE(AotBlockReference::parse(app::blockReference, AotBlockReference::kSize, named));
    EXPECT_EQ(named, info.digest);
    ASSERT_EQ(info.methodCount(), pool->methods.size());
    int compiled = 0;
    for (uint32_t i = 0; i < info.methodCount(); i++) {
        SCOPED_TRACE(pool->methods[i]->displayName());
        const AotMethodCode& c = info.methodCode[i];
        EXPECT_EQ(c.code == nullptr, c.invoker == nullptr);
        if (!c.code) continue;
        compiled++;
        EXPECT_TRUE(pool->methods[i]->has(MethodInfo::kHasCompiledCode));
        EXPECT_EQ(pool->methods[i]->entry(), c.code);
        EXPECT_EQ(pool->methods[i]->thunk(), c.invoker);
    }
    EXPECT_GE(compiled, 4); // the four methods of Sums at least
    // add and scaled have different shapes; half has its own.
    EXPECT_NE(env("add")->method()->thunk(), env("half")->method()->thunk());
}

TEST_F(PipelineTest, AStaleReferenceIsRefused) {
    for (size_t at : {size_t(4), size_t(23)}) {
        std::vector<uint8_t> stale = reference();
        stale[at] ^= 1;
        EXPECT_EQ(testing::errorOf([&] { load(stale); }), 1107) << at;
    }
}

TEST_F(PipelineTest, GenericCallsRunTheTranslatedMethodsThroughTheirInvokers) {
    EXPECT_EQ(core->atomToInt32(call("add", {core->intToAtom(2), core->intToAtom(40)})), 42);
    // Arguments converted to the parameters' forms on the way in.
    EXPECT_EQ(core->atomToInt32(call("add", {core->doubleToAtom(7.9), str("5")})), 12);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call("half", {core->intToAtom(5)})), 2.5);
    EXPECT_EQ(testing::text(core->atomToString(call("greet", {str("you")}))), "hi you");
    // The optional parameter's default filled in, or the given value; the
    // compiled method calls another compiled one directly.
    EXPECT_EQ(core->atomToInt32(call("scaled", {core->intToAtom(5)})), 15);
    EXPECT_EQ(core->atomToInt32(call("scaled", {core->intToAtom(5), core->intToAtom(-2)})), -10);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, WrongArgumentCountsRaiseArgumentErrors) {
    EXPECT_EQ(raisedErrorId([&] { call("add", {core->intToAtom(1)}); }), 1063);
    EXPECT_EQ(raisedErrorId([&] { call("half", {core->intToAtom(1), core->intToAtom(2)}); }), 1063);
    EXPECT_EQ(core->callFrames, nullptr);
}

} // namespace
} // namespace qvmplus
