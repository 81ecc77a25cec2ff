// Native code calling script callables, and the code contexts of functions
// and of the classes of objects.
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "vm/bytecode/QbcEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptFunctionCalls.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

const char* kClasses = R"(
.method @pinit
  .body
    returnvoid
.end
.class @P "P"
  extends "Object"
  iinit @pinit
.end
.script
  class "P" id 1 @P
.end
)";

// A callable object that records how it was called.
struct Callable : ScriptObject {
    using ScriptObject::ScriptObject;
    Atom call(int32_t argc, Atom* argv) override {
        seenArgc = argc;
        seenReceiver = argv[0];
        return intToAtom(argc * 10);
    }
    MethodEnv* functionCallEnv() override { return callEnv; }
    int32_t seenArgc = -1;
    Atom seenReceiver = 0;
    MethodEnv* callEnv = nullptr;
};

class ScriptFunctionCallsTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        held.toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
        held.blockEnv = QbcEnv::create(core, block.pool, &context);
        held.f = vtableFor(type("Function"));
        held.p = vtableFor(block.instanceType("P"));
    }
    void TearDown() override {
        root.reset();
        ObjectModelTest::TearDown();
    }
    VTable* vtableFor(Traits* t) {
        VTable* vt = VTable::create(core, t, nullptr, held.toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        vt->resolveWithScope(ScopeChain::make(gc, vt, held.blockEnv, types, nullptr, nullptr));
        return vt;
    }
    Callable* callable(VTable* vt) {
        return new (ScriptObject::allocate(vt, sizeof(Callable))) Callable(vt, nullptr);
    }

    TestBlock block{library, kClasses};
    CodeContext context{nullptr, nullptr};
    struct Held {
        Toplevel* toplevel = nullptr;
        QbcEnv* blockEnv = nullptr;
        VTable* f = nullptr;
        VTable* p = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
};

TEST_F(ScriptFunctionCallsTest, FunctionsAreInstancesOfFunction) {
    Callable* fn = callable(held.f);
    ScriptObject* plain = ScriptObject::create(held.p, nullptr);
    EXPECT_FALSE(isScriptFunction(nullptr));
    EXPECT_TRUE(isScriptFunction(fn));
    EXPECT_FALSE(isScriptFunction(plain));
}

TEST_F(ScriptFunctionCallsTest, CallsPassCountAndArgumentsThrough) {
    Callable* fn = callable(held.f);
    Atom argv[3] = {intToAtom(7), intToAtom(1), intToAtom(2)};
    EXPECT_EQ(callScriptFunction(fn, 2, argv), intToAtom(20));
    EXPECT_EQ(fn->seenReceiver, intToAtom(7));
    EXPECT_EQ(callScriptFunctionWithoutArguments(fn), intToAtom(0));
    EXPECT_EQ(fn->seenReceiver, nullObjectAtom);
    EXPECT_EQ(fn->seenArgc, 0);
    EXPECT_EQ(callAtomAsFunction(held.toplevel, fn->atom(), 2, argv), intToAtom(20));

    const Atom notCallable[] = {intToAtom(5), core->internStaticLatin1("f")->atom(), undefinedAtom,
                                nullObjectAtom};
    for (Atom f : notCallable)
        EXPECT_EQ(raisedErrorId([&] { callAtomAsFunction(held.toplevel, f, 2, argv); }), 1006) << f;
    // A plain object is an object, but its own call refuses.
    ScriptObject* plain = ScriptObject::create(held.p, nullptr);
    EXPECT_EQ(raisedErrorId([&] { callAtomAsFunction(held.toplevel, plain->atom(), 2, argv); }), 1006);
}

TEST_F(ScriptFunctionCallsTest, CodeContextsOfFunctionsAndOfClasses) {
    Callable* fn = callable(held.f);
    ScriptObject* p = ScriptObject::create(held.p, nullptr);
    // A function answers through the environment it calls; it has none yet.
    EXPECT_EQ(functionCodeContext(fn), nullptr);
    fn->callEnv = held.p->init();
    EXPECT_EQ(functionCodeContext(fn), &context);
    EXPECT_EQ(functionCodeContext(p), nullptr);
    EXPECT_EQ(functionCodeContext(nullptr), nullptr);

    ASSERT_NE(held.p->init(), nullptr);
    EXPECT_EQ(objectClassCodeContext(p), &context);
    EXPECT_EQ(objectClassCodeContext(fn), nullptr) << "functions answer through functionCodeContext";
    EXPECT_EQ(objectClassCodeContext(nullptr), nullptr);
}

} // namespace
} // namespace qvmplus
