// Method environments: the first-call stub the execution manager installs,
// which replaces itself with the invoker of the method's compiled code, and
// the refusal of a method without code.
#include <gtest/gtest.h>

#include <optional>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

const char* kClass = R"(
.method @f
  .body
    returnvoid
.end
.method @g
  .body
    returnvoid
.end
.class @A "A"
  extends "Object"
  method "f" @f
  method "g" @g
.end
.script
  class "A" id 1 @A
.end
)";

int calls = 0;
// The compiled code of f and its invoker (generic calls with native
// arguments in 8-byte slots).
uintptr_t compiledF(uintptr_t receiver, MethodEnv* env) {
    calls += 1;
    return receiver + (env ? 1 : 0);
}
uintptr_t invokeF(MethodEnv* env, int32_t argc, uint64_t* args) {
    return uintptr_t(argc) * 1000 + compiledF(uintptr_t(args[0]), env);
}

class MethodEnvTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        toplevel = Toplevel::create(core);
        root.emplace(gc, &toplevel, sizeof toplevel);
        calls = 0;
        block.method(0)->markCompiled(reinterpret_cast<const void*>(&compiledF), &invokeF);
        Traits* a = block.instanceType("A");
        vtable = VTable::create(core, a, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
        vtable->resolveWithScope(
            ScopeChain::make(gc, vtable, QbcEnv::create(core, block.pool, nullptr), types, nullptr, nullptr));
    }
    void TearDown() override {
        root.reset();
        ObjectModelTest::TearDown();
    }

    TestBlock block{library, kClass};
    Toplevel* toplevel = nullptr;
    std::optional<HXgc::GCRoot> root;
    VTable* vtable = nullptr;
};

TEST_F(MethodEnvTest, TheFirstCallInstallsTheInvokerAsTheCallProcedure) {
    MethodEnv* f = vtable->methodAt(0);
    ASSERT_EQ(f->method(), block.method(0));
    EXPECT_EQ(f->callProc(), &BaseExecMgr::envFirstCallStub);
    EXPECT_EQ(f->toplevel(), toplevel);
    EXPECT_EQ(f->vtable(), vtable);
    EXPECT_EQ(f->core(), core);

    // Compiled code is entered through compiledCodeInvoker, which hands a
    // complete area to the method's invoker; the count is checked.
    uint64_t args[] = {7};
    EXPECT_EQ(f->callProc()(f, 0, args), 8u);
    EXPECT_EQ(f->callProc(), &compiledCodeInvoker);
    EXPECT_EQ(f->callProc()(f, 0, args), 8u);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(raisedErrorId([&] { f->callProc()(f, 1, args); }), 1063);
    EXPECT_EQ(calls, 2);
}

TEST_F(MethodEnvTest, AMethodWithoutCodeRaisesVerifyError1107AndStaysUnbound) {
    MethodEnv* g = vtable->methodAt(1);
    uint64_t args[] = {0};
    EXPECT_EQ(raisedErrorId([&] { g->callProc()(g, 0, args); }), 1107);
    EXPECT_EQ(g->callProc(), &BaseExecMgr::envFirstCallStub);
    // Through the typed entry too the count is checked first.
    EXPECT_EQ(raisedErrorId([&] { g->callProc()(g, 1, args); }), 1063);
    EXPECT_EQ(calls, 0);
}

TEST_F(MethodEnvTest, EveryCoreHasItsOwnExecutionManager) {
    ExecMgr* mine = ExecMgr::of(core);
    HXgc::GCWeakRef* ref = HXgc::GC::weakRefFor(mine);
    void* slots[1] = {ref};
    HXgc::GCRoot refRoot(gc, slots, sizeof slots);
    collectAll();
    // The core keeps it alive.
    EXPECT_EQ(ref->referent(), mine);
    EXPECT_EQ(ExecMgr::of(core), mine);
    EXPECT_EQ(static_cast<BaseExecMgr*>(mine)->core(), core);
}

TEST_F(MethodEnvTest, AScriptEnvironmentMakesItsGlobalObjectOnce) {
    Traits* script = block.pool->scripts[0];
    MethodInfo* init = script->init;
    ASSERT_NE(init, nullptr);
    VTable* vt = VTable::create(core, script, nullptr, toplevel);
    ScopeTypeChain* types = ScopeTypeChain::build(gc, script, nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* scope = ScopeChain::forScript(gc, types, vt, QbcEnv::create(core, block.pool, nullptr));
    EXPECT_EQ(scope->defaultXmlNamespace(), core->currentPublicNamespace());
    EXPECT_EQ(scope->size(), 0);

    void* slots[2] = {};
    HXgc::GCRoot envRoot(gc, slots, sizeof slots);
    ScriptEnv* env = ScriptEnv::create(gc, init, scope);
    slots[0] = env;
    EXPECT_EQ(env->global(), nullptr);
    ScriptObject* global = env->initGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(env->global(), global);
    EXPECT_EQ(global->vtable(), vt);
    EXPECT_TRUE(vt->isResolved());
    EXPECT_EQ(global->getDelegate(), nullptr) << "no Object class yet";

    auto* ref = HXgc::GC::weakRefFor(global);
    slots[1] = ref;
    global = nullptr;
    collectAll();
    EXPECT_NE(ref->referent(), nullptr) << "the environment keeps its global";
    slots[0] = nullptr;
    env = nullptr;
    collectAll();
    collectAll();
    EXPECT_EQ(ref->referent(), nullptr);
}

} // namespace
} // namespace qvmplus
