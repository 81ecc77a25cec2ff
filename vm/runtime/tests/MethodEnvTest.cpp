// Method environments: the first-call stub the execution manager installs,
// which replaces itself with the invoker of the method's compiled code, and
// the refusal of a method without code.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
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
// The environment of the call-stack entry f ran under.
void* tracedEnv = nullptr;
uintptr_t compiledF(uintptr_t receiver, MethodEnv* env) {
    calls += 1;
    CallStackEntry* newest = env ? env->core()->callStack : nullptr;
    tracedEnv = newest ? newest->methodEnv() : nullptr;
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

class TestDebugger : public Debugger {
public:
    static TestDebugger* create(QvmCore* core) {
        return new (core->gc()->allocate(sizeof(TestDebugger), kAllocFlags)) TestDebugger(core);
    }
    bool filterException(ScriptException*, bool) override { return false; }
    void enterDebugger() override {}

private:
    explicit TestDebugger(QvmCore* core) : Debugger(core, 1) {}
};

TEST_F(MethodEnvTest, WithADebuggerATypedCallOfCompiledCodeLinksAnEntryOnlyForASampler) {
    // Compiled code links its own call frame, which stands for the call in
    // stack traces: the debugger's typed entry links no call-stack entry for
    // it, and still counts the call.
    core->setDebugger(TestDebugger::create(core));
    MethodEnv* f = vtable->methodAt(0);
    CallStackEntry* before = core->callStack;
    uint64_t args[] = {7};
    EXPECT_EQ(f->callProc()(f, 0, args), 8u);
    EXPECT_EQ(f->callProc(), &BaseExecMgr::debugTypedEntry);
    EXPECT_EQ(tracedEnv, before ? before->methodEnv() : nullptr);
    EXPECT_EQ(core->callStack, before);
    // A sampler reads the entries themselves: each call links its own,
    // generic calls too.
    core->entryHooks = true;
    EXPECT_EQ(f->callProc()(f, 0, args), 8u);
    EXPECT_EQ(tracedEnv, f);
    EXPECT_EQ(core->callStack, before);
    tracedEnv = nullptr;
    ExecMgr::of(core)->callWithArgs(f, intToAtom(1), 0, nullptr);
    EXPECT_EQ(tracedEnv, f);
    EXPECT_EQ(core->callStack, before);
    core->entryHooks = false;
    EXPECT_EQ(calls, 3);
    core->setDebugger(nullptr);
    tracedEnv = nullptr;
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

// A script that makes a class and a function: what verify-all mode reaches
// from it, round by round.
const char* kReachable = R"(
.method @inner
  .body
    returnvoid
.end
.method @move
  .body
    returnvoid
.end
.method @pointInit
  .body
    getlocal0
    constructsuper 0
    returnvoid
.end
.method @cinit
  .body
    returnvoid
.end
.method @never
  .body
    returnvoid
.end
.class @point "Point"
  extends "Object"
  method "move" disp 1 @move
  iinit @pointInit
  cinit @cinit
.end
.method @main
  .body
    getlocal0
    pushscope
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @point
    popscope
    pop
    newfunction @inner
    pop
    returnvoid
.end
.script
  init @main
  class "Point" id 1 @point
.end
)";

class VerifyAllTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        held.toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
    }
    void TearDown() override {
        core->settings.verifyAll = 0;
        core->settings.verifyOnly = 0;
        root.reset();
        ObjectModelTest::TearDown();
    }
    void load(const std::string& source) {
        block.emplace(library, source);
        held.env = QbcEnv::create(core, block->pool, nullptr);
    }
    BaseExecMgr* mgr() { return static_cast<BaseExecMgr*>(ExecMgr::of(core)); }

    std::optional<TestBlock> block;
    struct Held {
        Toplevel* toplevel = nullptr;
        QbcEnv* env = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
};

TEST_F(VerifyAllTest, VerifiesAndPreparesWhatTheScriptsReach) {
    core->settings.verifyAll = 1;
    load(kReachable);
    PoolObject* pool = block->pool;
    // Methods 0..5 in source order: inner, move, pointInit, cinit, never, main.
    ASSERT_GE(pool->methods.size(), 6u);
    MethodInfo* inner = pool->methods[0];
    MethodInfo* move = pool->methods[1];
    MethodInfo* never = pool->methods[4];
    MethodInfo* main = pool->methods[5];
    move->markCompiled(reinterpret_cast<const void*>(&compiledF), &invokeF);
    mgr()->verifyAllHook(held.toplevel, held.env);

    // The script, then the class its code makes (both types' initializers
    // and methods) and the function, each once its scope was known.
    for (MethodInfo* m : {main, inner, move, pool->methods[2], pool->methods[3]}) {
        EXPECT_TRUE(m->has(MethodInfo::kVerified)) << "method " << m->index();
        EXPECT_FALSE(m->has(MethodInfo::kVerifyQueued)) << "method " << m->index();
    }
    EXPECT_EQ(move->invoker(), &BaseExecMgr::nativeArgvInvoker);
    EXPECT_EQ(inner->invoker(), &BaseExecMgr::noCodeInvoker);
    EXPECT_EQ(pool->methods[2]->invoker(), &BaseExecMgr::noCodeConstructor);
    // Nothing reaches it.
    EXPECT_FALSE(never->has(MethodInfo::kVerified | MethodInfo::kVerifyQueued));
    EXPECT_EQ(never->invoker(), nullptr);

    // Without the switch the hook does nothing.
    core->settings.verifyAll = 0;
    never->ensureResolved(held.toplevel);
    mgr()->verifyAllHook(held.toplevel, held.env);
    EXPECT_FALSE(never->has(MethodInfo::kVerified));
}

TEST_F(VerifyAllTest, VerifyOnlyModeAnswersUndefinedForEveryVerifiedMethod) {
    core->settings.verifyAll = 1;
    core->settings.verifyOnly = 1;
    load(kReachable);
    MethodInfo* move = block->pool->methods[1];
    move->markCompiled(reinterpret_cast<const void*>(&compiledF), &invokeF);
    mgr()->verifyAllHook(held.toplevel, held.env);
    EXPECT_EQ(move->invoker(), &BaseExecMgr::verifyOnlyStub);
    EXPECT_EQ(block->pool->methods[0]->invoker(), &BaseExecMgr::verifyOnlyStub);
    uintptr_t argv[1] = {nullObjectAtom};
    EXPECT_EQ(move->invoker()(nullptr, 0, argv), undefinedAtom);
    EXPECT_EQ(calls, 0);
}

TEST_F(VerifyAllTest, AVerifyErrorOfAReachedMethodReachesTheHooksCaller) {
    core->settings.verifyAll = 1;
    std::string source = kReachable;
    // inner pops from an empty stack.
    const std::string body = ".method @inner\n  .body\n    returnvoid";
    source.replace(source.find(body), body.size(), ".method @inner\n  .body\n    pop\n    returnvoid");
    load(source);
    EXPECT_EQ(raisedErrorId([&] { mgr()->verifyAllHook(held.toplevel, held.env); }), 1024);
    MethodInfo* inner = block->pool->methods[0];
    EXPECT_FALSE(inner->has(MethodInfo::kVerified | MethodInfo::kVerifyQueued));
    // The script itself was verified before the error and is not verified
    // again; the failing function stays unprepared, and its first call
    // meets the same error.
    EXPECT_TRUE(block->pool->methods[5]->has(MethodInfo::kVerified));
    EXPECT_EQ(raisedErrorId([&] { mgr()->verifyAllHook(held.toplevel, held.env); }), 0);
    EXPECT_EQ(inner->invoker(), nullptr);
    EXPECT_EQ(raisedErrorId([&] { mgr()->prepareMethod(inner, held.toplevel, held.env); }), 1024);
}

} // namespace
} // namespace qvmplus
