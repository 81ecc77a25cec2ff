// Call frames and compiled try blocks: d1 has a try whose catch takes what
// d4 throws three compiled calls deeper; every method links its frame on
// entry and unlinks it on exit; what the catch restores; a typed clause that
// does not match; a finally that runs and throws on.
#include <gtest/gtest.h>

#include <cstdio>

#include "gc/GC.h"
#include "gc/Platform.h"
#include "vm/core/CallStackEntry.h"
#include "vm/runtime/AotFrames.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {

namespace {
// What the methods saw, for the test to check.
struct Observed {
    int depthInD4 = 0;
    ScriptCallFrame* headAfterCatch = nullptr;
    TryFrame* tryHeadAfterCatch = nullptr;
    CallStackEntry* callStackAfterCatch = nullptr;
    char* tempTopAfterCatch = nullptr;
    TryFrame* d1Frame = nullptr;
    ScriptCallFrame* d1Record = nullptr;
    Atom caught = 0;
    int finallyRuns = 0;
    int throwAgainInCatchBody = 0;
    // What d1 does: 0 catch everything; 1 a typed clause of a type the
    // value is not; 2 only a finally; 3 catch, then a throw from the catch
    // body's own call comes back to a later region of d1.
    int mode = 0;
    Traits* clauseType = nullptr;
} observed;
} // namespace

// d1(): try { d2() } catch (e) { ... }, in the four forms of observed.mode.
Atom aotA_d1(Atom receiver, MethodEnv* env) {
    ScriptCallFrame frame;
    aotPushCallFrame(env, &frame);
    Atom result = undefinedAtom;
    {
        AotTry t(env);
        observed.d1Frame = &t.frame();
        observed.d1Record = &frame;
        try {
            aotA_d2(receiver, env);
        } catch (const ScriptThrow&) {
            Atom x;
            bool matched;
            try {
                t.resumeAfterThrow();
                x = t.caughtException();
                matched = observed.mode == 0 || observed.mode == 3 ? t.isType(x, nullptr)
                          : observed.mode == 1                     ? t.isType(x, observed.clauseType)
                                                                   : false;
            } catch (...) {
                aotThrowFailed("throw failed");
            }
            QvmCore* core = aotCoreOf(env);
            observed.headAfterCatch = core->callFrames;
            observed.tryHeadAfterCatch = core->tryFrames;
            observed.callStackAfterCatch = core->callStack;
            observed.tempTopAfterCatch = core->gc()->tempTop;
            if (observed.mode == 2) observed.finallyRuns++;
            if (!matched) t.passOn();
            t.reenter();
            observed.caught = x;
            result = x;
        }
        if (observed.mode == 3) {
            // A second region: its throw comes back to d1 after the first catch.
            try {
                aotA_d4(receiver, env);
            } catch (const ScriptThrow&) {
                t.resumeAfterThrow();
                observed.throwAgainInCatchBody++;
                t.reenter();
            }
        }
        t.leave();
    }
    aotPopCallFrame(env, &frame);
    return result;
}

// d2 and d3: no try; call on, return the result.
Atom aotA_d2(Atom receiver, MethodEnv* env) {
    ScriptCallFrame frame;
    aotPushCallFrame(env, &frame);
    // Temporary-stack space taken here is given back by the catch.
    HXgc::GC::TempStackCookie cookie;
    aotCoreOf(env)->gc()->pushTempStack(64, cookie);
    Atom r = aotA_d3(receiver, env);
    aotPopCallFrame(env, &frame);
    return r;
}

Atom aotA_d3(Atom receiver, MethodEnv* env) {
    ScriptCallFrame frame;
    aotPushCallFrame(env, &frame);
    CallStackEntry entry;
    entry.initForNative(aotCoreOf(env), 1, 2, 0);
    Atom r = aotA_d4(receiver, env);
    entry.exit();
    aotPopCallFrame(env, &frame);
    return r;
}

// d4: throws its receiver.
Atom aotA_d4(Atom receiver, MethodEnv* env) {
    ScriptCallFrame frame;
    aotPushCallFrame(env, &frame);
    for (ScriptCallFrame* f = aotCoreOf(env)->callFrames; f; f = f->previous) observed.depthInD4++;
    aotThrow(env, receiver);
}

uintptr_t invokeAtomOfReceiver(MethodEnv* env, int32_t, uint64_t* args) {
    return aotA_d1(Atom(args[0]), env);
}

namespace {

class FramesTest : public AotTest {
protected:
    void SetUp() override {
        AotTest::SetUp();
        observed = Observed{};
        env = envOf(kD1);
    }
    MethodEnv* env = nullptr;
};

TEST_F(FramesTest, EveryCompiledMethodLinksItsFrameAndUnlinksIt) {
    ScriptCallFrame outer;
    aotPushCallFrame(env, &outer);
    EXPECT_EQ(core->callFrames, &outer);
    EXPECT_EQ(outer.word, reinterpret_cast<uintptr_t>(env));
    EXPECT_TRUE(outer.isMethodFrame());
    aotPopCallFrame(env, &outer);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(FramesTest, ACatchThreeCallsDeeperRestoresEveryListAndTheTemporaryStack) {
    ScriptCallFrame caller;
    aotPushCallFrame(env, &caller);
    CallStackEntry* stackBefore = core->callStack;
    char* tempBefore = gc->tempTop;
    TryFrame* tryBefore = core->tryFrames;

    const Atom thrown = intToAtom(42);
    EXPECT_EQ(aotA_d1(thrown, env), thrown);
    EXPECT_EQ(observed.caught, thrown);
    // In d4 the list held d4, d3, d2, d1 and the caller.
    EXPECT_EQ(observed.depthInD4, 5);
    // After the catch: d1's own record heads the list, and the other lists
    // and the temporary stack are as at d1's try entry.
    EXPECT_EQ(observed.headAfterCatch, observed.d1Record);
    EXPECT_EQ(observed.tryHeadAfterCatch, tryBefore);
    EXPECT_EQ(observed.callStackAfterCatch, stackBefore);
    EXPECT_EQ(observed.tempTopAfterCatch, tempBefore);
    // And after d1 returned, the caller's.
    EXPECT_EQ(core->callFrames, &caller);
    EXPECT_EQ(core->tryFrames, tryBefore);
    EXPECT_EQ(TryFrame::currentCompiledHandler(), nullptr);
    aotPopCallFrame(env, &caller);
}

TEST_F(FramesTest, AfterACatchALaterRegionCatchesAgain) {
    observed.mode = 3;
    EXPECT_EQ(aotA_d1(intToAtom(7), env), intToAtom(7));
    EXPECT_EQ(observed.throwAgainInCatchBody, 1);
    EXPECT_EQ(core->callFrames, nullptr);
    EXPECT_EQ(core->tryFrames, nullptr);
}

// The native frame outside d1: what d1 passes on reaches it.
template <class Work>
Atom caughtOutside(QvmCore* core, int& caughtCount, Work&& work) {
    TryFrame native(core);
    try {
        work();
    } catch (const ScriptThrow&) {
        native.resumeAfterThrow();
        caughtCount++;
        return core->currentException->atom();
    }
    return 0;
}

TEST_F(FramesTest, AnUnmatchedTypedClausePassesTheValueOnToTheOuterNativeFrame) {
    observed.mode = 1;
    observed.clauseType = typeA(); // an int is no A
    int caught = 0;
    const Atom thrown = intToAtom(5);
    EXPECT_EQ(caughtOutside(core, caught, [&] { aotA_d1(thrown, env); }), thrown);
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(observed.caught, Atom(0)); // d1's clause body never ran
    EXPECT_EQ(core->callFrames, nullptr);
    EXPECT_EQ(core->tryFrames, nullptr);
    EXPECT_EQ(TryFrame::currentCompiledHandler(), nullptr);
}

TEST_F(FramesTest, AFinallyOnlyHandlerRunsAndThrowsOn) {
    observed.mode = 2;
    int caught = 0;
    EXPECT_EQ(caughtOutside(core, caught, [&] { aotA_d1(intToAtom(9), env); }), intToAtom(9));
    EXPECT_EQ(observed.finallyRuns, 1);
    EXPECT_EQ(caught, 1);
}

TEST_F(FramesTest, ARethrownErrorKeepsItsNumber) {
    int caught = 0;
    int id = 0;
    caughtOutside(core, caught, [&] {
        TryFrame inner(core);
        try {
            toplevel->raiseVerifyError(1107);
        } catch (const ScriptThrow&) {
            inner.resumeAfterThrow();
            aotRethrow(env);
        }
    });
    id = core->currentException->errorId();
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(id, 1107);
}

TEST(AotThrowFailed, EndsTheProcessWithItsTextInThePlatformLog) {
    EXPECT_DEATH(
        {
            HXgc::setLogHook([](const char* text) { std::fputs(text, stderr); });
            aotThrowFailed("throw failed");
        },
        "throw failed");
}

} // namespace
} // namespace qvmplus::aotfixture
