// Legacy calls through the player: one result left on the operand stack by
// every call (none once the script is aborted), natives with few and many
// arguments, deferral while the actions manager is busy, the recursion
// limit, and broadcastMessage.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ActionContext.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/geometry/TagBuffer.h"
#include "player/legacy/LegacyIntervalTimer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptFunction.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {
namespace {

// What the test native saw on its last call.
struct NativeLog {
    int calls = 0;
    int32_t argumentCount = 0;
    std::vector<int32_t> arguments;
    uintptr_t thisWord = 0;
    uintptr_t firstArgumentWord = 0;
    bool clearConstruct = false;
    ScriptAtom answer = ScriptAtom::undefined();
};
NativeLog gNative;

// A content file's buffer that the native retires while it runs.
TagBuffer* gRetired = nullptr;
int32_t gRefsInsideCall = 0;
// A recursion limit the native sets while it runs (0: none).
uint16_t gLimitInsideCall = 0;

void testNative(LegacyPlayer& player, LegacyNativeCall& call) {
    ++gNative.calls;
    if (gRetired) {
        static_cast<PlayerLegacy&>(player).player().contentHost().retireFileBuffer(gRetired);
        gRefsInsideCall = gRetired->refCount();
    }
    if (gLimitInsideCall) static_cast<PlayerLegacy&>(player).player().setRecursionLimit(gLimitInsideCall);
    gNative.argumentCount = call.argumentCount;
    gNative.arguments.clear();
    for (int32_t i = 0; i < call.argumentCount; ++i) gNative.arguments.push_back(call.argument(i).intValue());
    gNative.thisWord = call.thisAtom.word();
    gNative.firstArgumentWord = call.argumentCount > 0 ? call.argument(0).word() : 0;
    if (gNative.clearConstruct) call.construct = false;
    call.result = gNative.answer.word() != ScriptAtom::kUndefinedWord
                      ? gNative.answer
                      : ScriptAtom::fromInt(call.argumentCount, nullptr);
}

class CoreLegacyCallsTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gNative = NativeLog();
        gRetired = nullptr;
        gRefsInsideCall = 0;
        gLimitInsideCall = 0;
    }
    // An object with a native method "m", rooted for the test, and a
    // number "n".
    template <class Body>
    void withTarget(Body&& body) {
        inCollector(gc, [&] {
            CorePlayer& p = *player();
            ScriptObject* objects[2] = {p.legacy().createScriptObject(4), p.legacy().createScriptObject(4)};
            HXgc::GCRoot root(gc, objects, sizeof objects);
            for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
            objects[1]->setNativeFunction(testNative);
            objects[0]->setVariable(p.legacy().nameToAtom("m"), ScriptAtom::fromObjectPointer(objects[1]));
            objects[0]->setVariable(p.legacy().nameToAtom("n"), ScriptAtom::fromInt(5, gc));
            body(p, objects[0], objects[1]);
            for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        });
    }
    void pushInts(int32_t count) {
        for (int32_t i = count; i >= 1; --i)
            player()->legacy().operandStack().push(ScriptAtom::fromInt(i, gc));
    }
};

TEST_F(CoreLegacyCallsTest, EveryCallLeavesOneResult) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject* native) {
        QuillonStack& stack = p.legacy().operandStack();
        struct Row {
            const char* what;
            const char* name; // null: the function object itself
            int32_t pushed;
            int32_t claimed;
            int32_t nativeArguments; // -1: the native is not called
        } rows[] = {
            {"a native with 3 arguments", "m", 3, 3, 3},
            {"a native with 40 (the temporary stack)", "m", 40, 40, 40},
            {"more arguments than the stack holds", "m", 2, 9, 2},
            {"a name that resolves to a number", "n", 3, 3, -1},
            {"a name that resolves to nothing", "zzz", 2, 2, -1},
            {"the function object given", nullptr, 1, 1, 1},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            ASSERT_EQ(stack.size(), 0u);
            gNative.calls = 0;
            pushInts(row.pushed);
            const int32_t queued =
                row.name ? p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom(row.name),
                                                         row.claimed, false, nullptr, 0, 0)
                         : p.legacy().callLegacyFunction(target, nullptr, ScriptAtom::undefined(),
                                                         row.claimed, false, native, 0, 0);
            EXPECT_EQ(queued, 0);
            EXPECT_EQ(stack.size(), 1u); // every argument consumed, one result
            const ScriptAtom result = stack.pop();
            if (row.nativeArguments < 0) {
                EXPECT_EQ(gNative.calls, 0);
                EXPECT_EQ(result.word(), ScriptAtom::undefined().word());
                continue;
            }
            EXPECT_EQ(gNative.calls, 1);
            ASSERT_EQ(gNative.argumentCount, row.nativeArguments);
            for (int32_t i = 0; i < row.nativeArguments; ++i) EXPECT_EQ(gNative.arguments[size_t(i)], i + 1);
            EXPECT_EQ(gNative.thisWord, ScriptAtom::fromObjectPointer(target).word());
            EXPECT_EQ(result.intValue(), row.nativeArguments);
        }
        EXPECT_EQ(p.legacy().nativeDepth(), 0);
    });
}

// A buffer retired inside a call keeps its reference until the outermost
// call has returned; outside calls it goes at once.
TEST_F(CoreLegacyCallsTest, BuffersRetiredInsideACallGoWhenItReturns) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        static const uint8_t bytes[4] = {1, 2, 3, 4};
        TagBuffer* buffer = TagBuffer::create(bytes, 4, 4);
        buffer->retain();
        gRetired = buffer;
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 0, false, nullptr, 0, 0);
        gRetired = nullptr;
        p.legacy().operandStack().pop();
        EXPECT_EQ(gRefsInsideCall, 2) << "still held while the call runs";
        EXPECT_EQ(buffer->refCount(), 1);
        EXPECT_EQ(p.retiredFileBufferCount(), 0u);
        EXPECT_EQ(p.legacy().legacyCallDepth(), 0);
        buffer->retain();
        p.contentHost().retireFileBuffer(buffer);
        EXPECT_EQ(buffer->refCount(), 1);
        // A limit lowered below the depth while the native runs: the call
        // still unwinds to the depth it found and lets the buffer go.
        buffer->retain();
        gRetired = buffer;
        gLimitInsideCall = 1;
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 0, false, nullptr, 0, 0);
        gRetired = nullptr;
        p.legacy().operandStack().pop();
        EXPECT_EQ(p.legacy().nativeDepth(), 0);
        EXPECT_EQ(p.retiredFileBufferCount(), 0u);
        EXPECT_EQ(buffer->refCount(), 1);
        buffer->release();
    });
}

// Shut down from inside a native: what is retired then, or was before, goes.
TEST_F(CoreLegacyCallsTest, ShutdownInsideACallReleasesTheRetiredBuffers) {
    withTarget([&](CorePlayer& p, ScriptObject*, ScriptObject*) {
        static const uint8_t bytes[4] = {1, 2, 3, 4};
        TagBuffer* buffer = TagBuffer::create(bytes, 4, 4);
        p.legacy().setFrameDepth(2);
        buffer->retain();
        p.contentHost().retireFileBuffer(buffer);
        EXPECT_EQ(buffer->refCount(), 2);
        p.shutdown();
        EXPECT_EQ(p.legacy().legacyCallDepth(), 0);
        EXPECT_EQ(p.retiredFileBufferCount(), 0u);
        EXPECT_EQ(buffer->refCount(), 1);
        // Retired during the rest of the shutdown (the root movie's buffer):
        // at once.
        buffer->retain();
        p.contentHost().retireFileBuffer(buffer);
        EXPECT_EQ(buffer->refCount(), 1);
        buffer->release();
    });
}

TEST_F(CoreLegacyCallsTest, AnEmptyNameCallsTheObjectItselfWithoutThis) {
    withTarget([&](CorePlayer& p, ScriptObject*, ScriptObject* native) {
        pushInts(1);
        p.legacy().callLegacyFunction(native, nullptr, ScriptAtom::fromName(p.legacy().emptyString()), 1,
                                      false, nullptr, 0, 0);
        EXPECT_EQ(gNative.calls, 1);
        EXPECT_EQ(gNative.thisWord, ScriptAtom::undefined().word());
        p.legacy().operandStack().pop();
    });
}

TEST_F(CoreLegacyCallsTest, ConstructorsYieldTheNewObjectUnlessTheyClearTheFlag) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        QuillonStack& stack = p.legacy().operandStack();
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 0, true, nullptr, 0, 0);
        ASSERT_EQ(stack.size(), 1u);
        const ScriptAtom made = stack.pop();
        ASSERT_TRUE(made.isObject());
        EXPECT_EQ(made.word(), gNative.thisWord); // the native ran on the new object
        EXPECT_NE(made.asObject()->findVariable(p.nameAtom(CorePlayer::kConstructorHiddenName)), nullptr);

        gNative.clearConstruct = true;
        gNative.answer = ScriptAtom::fromInt(77, gc);
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 0, true, nullptr, 0, 0);
        EXPECT_EQ(stack.pop().intValue(), 77);
    });
}

// Calling a super view runs the "__constructor__" above the viewed
// object's class as a construction, with the object itself as this.
TEST_F(CoreLegacyCallsTest, CallingASuperViewRunsTheConstructorAbove) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject* native) {
        ScriptObject* prototype = p.legacy().createScriptObject(4);
        RCScriptAtom holdPrototype(ScriptAtom::fromObjectPointer(prototype));
        prototype->setVariable(p.nameAtom(CorePlayer::kConstructorHiddenName),
                               ScriptAtom::fromObjectPointer(native));
        target->setProtoVariable(ScriptAtom::fromObjectPointer(prototype));
        ScriptObject* view = p.legacy().createScriptObject(4);
        RCScriptAtom holdView(ScriptAtom::fromObjectPointer(view));
        view->setSuperBase(ScriptAtom::fromObjectPointer(target));
        pushInts(2);
        p.legacy().callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 2, false, view, 0, 0);
        EXPECT_EQ(gNative.calls, 1);
        EXPECT_EQ(gNative.argumentCount, 2);
        EXPECT_EQ(gNative.thisWord, ScriptAtom::fromObjectPointer(target).word());
        ASSERT_EQ(p.legacy().operandStack().size(), 1u);
        EXPECT_EQ(p.legacy().operandStack().pop().word(),
                  ScriptAtom::fromObjectPointer(target).word()); // constructed
        // A view whose holder has no constructor is no function.
        prototype->deleteVariable(p.nameAtom(CorePlayer::kConstructorHiddenName));
        p.legacy().callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 0, false, view, 0, 0);
        EXPECT_EQ(gNative.calls, 1);
        EXPECT_TRUE(p.legacy().operandStack().pop().isUndefined());
    });
}

// A construction for the calling timeline (mode 1) queues the timeline's
// construct actions before the constructor runs; other modes do not.
TEST_F(CoreLegacyCallsTest, ConstructingForTheCallerTimelineQueuesItsConstructActions) {
    withTarget([&](CorePlayer& p, ScriptObject*, ScriptObject* native) {
        // Version 6 actions: one Construct record of one action byte.
        static const uint8_t actions[] = {0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00,
                                          0x01, 0x00, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00};
        p.rootPlayer()->setSecurityContext(p.settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
        ScriptThread clip(&p.contentHost());
        clip.setOwnerPlayer(p.rootPlayer());
        PlacementRecord record;
        record.clipActions = actions;
        record.clipActionsLength = int32_t(sizeof(actions));
        record.clipActionsVersion = 10;
        clip.attachClipActions(record);
        ASSERT_TRUE(clip.hasClipActions());
        ActionList* queue = p.actionQueues()->actionList;
        for (int32_t mode : {0, 1}) {
            SCOPED_TRACE(mode);
            queue->clear();
            p.legacy().callLegacyFunction(nullptr, &clip, ScriptAtom::undefined(), 0, true, native, 0, mode);
            RCScriptAtom made(p.legacy().operandStack().pop());
            EXPECT_EQ(gNative.calls, mode + 1);
            ASSERT_EQ(queue->count(), mode);
            if (mode == 1) {
                EXPECT_EQ(queue->head->code[0], 0xC1);
            }
        }
        queue->clear();
        p.displayHost().purgeFromActionQueues(&clip);
    });
}

// A class lookup on an object's behalf runs under the object's context:
// an object of remote content called for while the local root's context is
// current gets its own domain's "Object", and the caller's context is
// current again afterwards.
TEST_F(CoreLegacyCallsTest, AnObjectsClassIsLookedUpUnderItsOwnContext) {
    inCollector(gc, [&] {
        CorePlayer& p = *player();
        SecurityContext* local = p.settings().securityContexts()->contextForUrl(
            UrlResolution("file:///c/local.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        SecurityContext* remote = p.settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        ASSERT_TRUE(local && remote);
        ScriptObject* objects[3] = {};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        const ScriptAtom object = p.legacy().nameToAtom("Object");
        auto classIn = [&](SecurityContext* context) {
            SecurityContextScope scope(&p.security(), context);
            ScriptVariable* slot = p.legacy().globalObject()->findVariable(object);
            return slot ? slot->value.unboxed().asObject() : nullptr;
        };
        objects[0] = classIn(local);
        objects[1] = classIn(remote);
        ASSERT_TRUE(objects[0] && objects[1]);
        ASSERT_NE(objects[0], objects[1]);
        {
            SecurityContextScope scope(&p.security(), remote);
            objects[2] = p.legacy().createScriptObject(4);
        }
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(objects[2]));
        {
            SecurityContextScope scope(&p.security(), local);
            p.legacy().setClassPrototypeByAtom(objects[2], object, false);
            EXPECT_EQ(p.legacy().currentSecurityContext(), local);
        }
        ScriptVariable* constructor = objects[2]->findVariable(p.legacy().constructorAtom());
        ASSERT_TRUE(constructor);
        EXPECT_EQ(constructor->value.unboxed().asObject(), objects[1]);
        ScriptAtom::release(ScriptAtom::fromObjectPointer(objects[2]));
    });
}

TEST_F(CoreLegacyCallsTest, DeferredCallsStopAt2048) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        QuillonStack& stack = p.legacy().operandStack();
        p.legacy().setActionsManagerBusy(true);
        for (size_t i = 0; i <= PlayerLegacy::kMaxPendingCalls; ++i) {
            pushInts(2);
            p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 2, false, nullptr, 0,
                                          0);
            ASSERT_EQ(stack.size(), 1u);
            ASSERT_EQ(stack.pop().word(), ScriptAtom::undefined().word());
        }
        EXPECT_EQ(p.legacy().pendingCallCount(), PlayerLegacy::kMaxPendingCalls); // the 2,049th dropped
        EXPECT_EQ(gNative.calls, 0);
        const PendingLegacyCall* first = p.legacy().pendingCall(0);
        ASSERT_EQ(first->arguments.size(), 2u);
        EXPECT_EQ(first->arguments[0].intValue(), 1); // the first popped first
        EXPECT_EQ(first->name.word(), p.legacy().nameToAtom("m").word());
        // Its records keep their arguments and handles through a collection.
        gc->collect(false, true);
        EXPECT_EQ(p.legacy().pendingCall(0)->arguments[1].intValue(), 2);
        p.legacy().setActionsManagerBusy(false);
    });
}

TEST_F(CoreLegacyCallsTest, TheRecursionLimitAbortsEveryLaterCall) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        QuillonStack& stack = p.legacy().operandStack();
        p.legacy().setFrameDepth(256);
        pushInts(3);
        EXPECT_EQ(p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 3, false,
                                                nullptr, 0, 0),
                  0);
        EXPECT_TRUE(p.legacy().scriptAborted());
        EXPECT_EQ(stack.size(), 1u);
        stack.pop();
        p.legacy().setFrameDepth(0);
        // Aborted: nothing is called and the stack is left as it was.
        pushInts(2);
        EXPECT_EQ(p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 2, false,
                                                nullptr, 0, 0),
                  0);
        EXPECT_EQ(stack.size(), 2u);
        EXPECT_EQ(gNative.calls, 0);
        stack.pop();
        stack.pop();
    });
}

TEST_F(CoreLegacyCallsTest, NativesCannotNestPastTheLimit) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        p.setRecursionLimit(1); // the first native call would reach it
        const int callsBefore = gNative.calls;
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 0, false, nullptr, 0, 0);
        EXPECT_TRUE(p.legacy().scriptAborted());
        EXPECT_EQ(gNative.calls, callsBefore) << "the native does not run";
        EXPECT_EQ(p.legacy().nativeDepth(), 0);
        EXPECT_EQ(p.legacy().operandStack().pop().word(), ScriptAtom::undefined().word());
        // Once aborted, broadcasts do not pile atoms on the stack.
        const ScriptAtom arguments[2] = {ScriptAtom::fromInt(1, gc), ScriptAtom::fromInt(2, gc)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(
                p.legacy().broadcastMessage(target, p.legacy().nameToAtom("onEvent"), arguments, 2, false));
            EXPECT_EQ(p.legacy().operandStack().size(), 0u) << i;
        }
        EXPECT_EQ(gNative.calls, callsBefore);
    });
}

TEST_F(CoreLegacyCallsTest, BroadcastMessageIsTrueOnlyForTheBooleanTrue) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject* native) {
        target->setVariable(p.legacy().nameToAtom("broadcastMessage"), ScriptAtom::fromObjectPointer(native));
        const ScriptAtom arguments[2] = {ScriptAtom::fromInt(10, gc), ScriptAtom::fromInt(20, gc)};
        struct Row {
            ScriptAtom answer;
            bool expected;
        } rows[] = {
            {ScriptAtom::fromBool(true), true},  {ScriptAtom::fromBool(false), false},
            {ScriptAtom::fromInt(1, gc), false}, {p.legacy().nameToAtom("true"), false},
            {ScriptAtom::null(), false},
        };
        for (const Row& row : rows) {
            gNative.answer = row.answer;
            EXPECT_EQ(
                p.legacy().broadcastMessage(target, p.legacy().nameToAtom("onEvent"), arguments, 2, false),
                row.expected);
            EXPECT_EQ(p.legacy().operandStack().size(), 0u);
        }
        // The message first, then the arguments in order.
        ASSERT_EQ(gNative.argumentCount, 3);
        EXPECT_EQ(gNative.arguments[1], 10);
        EXPECT_EQ(gNative.arguments[2], 20);
        // By name: the text interned as the message.
        gNative.answer = ScriptAtom::fromBool(true);
        EXPECT_TRUE(p.legacy().broadcastMessageNamed(target, "onResize", arguments, 2, false));
        EXPECT_EQ(gNative.firstArgumentWord, p.legacy().nameToAtom("onResize").word());
    });
}

TEST_F(CoreLegacyCallsTest, BroadcastsReachWhatThePathNamesInEveryGlobal) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject* native) {
        target->setVariable(p.legacy().nameToAtom("broadcastMessage"), ScriptAtom::fromObjectPointer(native));
        // Three domains: the path resolves in the first two only.
        ScriptObject* globals[3] = {p.legacy().createScriptObject(4), p.legacy().createScriptObject(4),
                                    p.legacy().createScriptObject(4)};
        ScriptObject* holder = p.legacy().createScriptObject(4);
        holder->setVariable(p.legacy().nameToAtom("Stage"), ScriptAtom::fromObjectPointer(target));
        globals[0]->setVariable(p.legacy().nameToAtom("ui"), ScriptAtom::fromObjectPointer(holder));
        globals[1]->setVariable(p.legacy().nameToAtom("ui"), ScriptAtom::fromObjectPointer(holder));
        globals[2]->setVariable(p.legacy().nameToAtom("ui"), ScriptAtom::fromInt(3, gc));
        const int domains[3] = {};
        for (int i = 0; i < 3; ++i) p.legacy().setLegacyGlobal(&domains[i], globals[i]);
        const ScriptAtom argument = ScriptAtom::fromInt(7, gc);

        gNative.answer = ScriptAtom::fromBool(true);
        EXPECT_TRUE(p.legacy().broadcastToGlobal("ui.Stage", p.legacy().nameToAtom("onResize"), &argument, 1,
                                                 false, false, nullptr));
        EXPECT_EQ(gNative.calls, 2);
        EXPECT_EQ(gNative.arguments.back(), 7);
        EXPECT_EQ(p.legacy().operandStack().size(), 0u);
        // A missing part stops the walk; a false answer is no answer.
        EXPECT_FALSE(p.legacy().broadcastToGlobal("ui.None", p.legacy().nameToAtom("onResize"), nullptr, 0,
                                                  false, false, nullptr));
        EXPECT_EQ(gNative.calls, 2);
        gNative.answer = ScriptAtom::fromBool(false);
        EXPECT_FALSE(p.legacy().broadcastToGlobal("ui.Stage", p.legacy().nameToAtom("onResize"), nullptr, 0,
                                                  false, false, nullptr));
        EXPECT_EQ(gNative.calls, 4);
        for (int i = 0; i < 3; ++i) p.legacy().setLegacyGlobal(&domains[i], nullptr);
    });
}

// The legacy interval natives as content reaches them (the native row of
// class 250): setInterval answers an id and its function runs from the
// player's timer passes with the extra arguments, clearInterval of that
// id stops it, and a timer another domain made is not cleared.
TEST_F(CoreLegacyCallsTest, LegacyIntervalsRunFromThePlayersTimerPasses) {
    withTarget([&](CorePlayer& p, ScriptObject*, ScriptObject* native) {
        const LegacyNativeHandler row = legacyNativeEntry(findLegacyNativeRow(kLegacyIntervalNativeClass));
        ASSERT_NE(row, nullptr);
        auto callRow = [&](LegacyIntervalMethod method, std::vector<ScriptAtom> arguments) {
            LegacyNativeCall call;
            call.argumentCount = int32_t(arguments.size());
            call.arguments = arguments.data();
            call.nativeData = method;
            row(p.legacy(), call);
            return call.result;
        };
        auto isNumber = [](ScriptAtom a) {
            return a.kind() == ScriptAtom::kInteger || a.kind() == ScriptAtom::kNumber;
        };
        const ScriptAtom function = ScriptAtom::fromObjectPointer(native);
        const ScriptAtom id =
            callRow(kLegacySetInterval, {function, ScriptAtom::fromInt(10, gc), ScriptAtom::fromInt(7, gc)});
        ASSERT_TRUE(isNumber(id)) << "setInterval answered no id";
        gNative.calls = 0;
        for (int i = 0; i < 3; ++i) {
            player()->advanceClock(40);
            p.intervals().runFramePass();
        }
        EXPECT_EQ(gNative.calls, 3);
        ASSERT_EQ(gNative.argumentCount, 1);
        EXPECT_EQ(gNative.arguments[0], 7);
        EXPECT_EQ(p.legacy().operandStack().size(), 0u) << "each firing drops its call's result";

        callRow(kLegacyClearInterval, {id});
        player()->advanceClock(40);
        p.intervals().runFramePass();
        EXPECT_EQ(gNative.calls, 3) << "cleared, yet it fired";

        // Made under one remote domain, cleared from another: it goes on.
        SecurityContext* one = p.settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        SecurityContext* other = p.settings().securityContexts()->contextForUrl(
            UrlResolution("http://b.example/b.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        ASSERT_TRUE(one && other);
        native->setSecurityContext(one);
        ScriptAtom kept;
        {
            SecurityContextScope scope(&p.security(), one);
            kept = callRow(kLegacySetTimeout, {function, ScriptAtom::fromInt(10, gc)});
        }
        ASSERT_TRUE(isNumber(kept));
        {
            SecurityContextScope scope(&p.security(), other);
            callRow(kLegacyClearInterval, {kept});
        }
        player()->advanceClock(40);
        p.intervals().runFramePass();
        EXPECT_EQ(gNative.calls, 4) << "another domain cleared the timeout";
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

TEST_F(CorePlayerTest, LegacyQueriesReadTheClipsVariablesAndPrototypes) {
    inCollector(gc, [&] {
        CorePlayer& p = *player();
        ScriptObject* objects[2] = {p.legacy().createScriptObject(4), p.legacy().createScriptObject(4)};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        ScriptObject* clip = objects[0];
        clip->setVariable(p.legacy().nameToAtom("enabled"), ScriptAtom::fromBool(false));
        clip->setVariable(p.legacy().nameToAtom("n"), ScriptAtom::fromInt(7, gc));
        clip->setVariable(p.legacy().nameToAtom("cleared"), ScriptAtom::undefined());
        clip->setVariable(p.legacy().nameToAtom("__proto__"), ScriptAtom::fromObjectPointer(objects[1]));
        objects[1]->setVariable(p.legacy().nameToAtom("tabEnabled"), ScriptAtom::fromInt(1, gc));
        CharacterRecord sprite;
        sprite.kind = kSpriteChar;
        ScriptThread line(&p.contentHost());
        SObject* node = SObject::construct(gc, &p.displayHost());
        HXgc::GCRoot nodeRoot(gc, &node, sizeof node);
        node->setCharacter(&sprite);
        node->setTimeline(&line);
        // Without a legacy object every query answers its default.
        EXPECT_TRUE(node->legacyVariable("n").isUndefined());
        EXPECT_TRUE(p.displayHost().legacyFlag(node, "enabled", true));
        line.legacyObject = clip;
        EXPECT_FALSE(p.displayHost().legacyFlag(node, "enabled", true));
        EXPECT_EQ(node->legacyVariable("n").intValue(), 7);
        // The prototype's variables answer too; undefined ones and missing
        // ones give the default.
        EXPECT_TRUE(p.displayHost().legacyFlag(node, "tabEnabled", false));
        EXPECT_TRUE(p.displayHost().legacyFlag(node, "cleared", true));
        EXPECT_FALSE(p.displayHost().legacyFlag(node, "cleared", false));
        EXPECT_TRUE(p.displayHost().legacyFlag(node, "useHandCursor", true));
        // A node without a character has no legacy clip.
        node->setCharacter(nullptr);
        EXPECT_TRUE(p.displayHost().legacyFlag(node, "enabled", true));
        node->setTimeline(nullptr);
        line.legacyObject = nullptr;
        for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
    });
}

TEST_F(CorePlayerTest, CallFramesTakeAndGiveBackTheirSlots) {
    inCollector(gc, [&] {
        CorePlayer& p = *player();
        auto* outer = new ActionContext(&p, 3);
        p.legacy().pushActionContext(outer);
        outer->takeRegisters(4);
        ASSERT_NE(outer->registers(), nullptr);
        outer->registers()[1] = ScriptAtom::fromInt(9, gc);
        EXPECT_EQ(p.legacy().registerStack().at(1).intValue(), 9);
        ScriptObject* activation = outer->ensureActivation();
        EXPECT_EQ(outer->ensureActivation(), activation);
        EXPECT_TRUE(p.legacy().hasActionContext());
        EXPECT_FALSE(p.legacy().runningCode()); // a frame whose body does not run

        auto* inner = new ActionContext(&p, 2);
        EXPECT_EQ(inner->outer, outer);
        EXPECT_EQ(inner->argumentBase, 3);
        EXPECT_EQ(inner->registers(), nullptr);
        p.legacy().pushActionContext(inner);
        inner->executing = 1;
        inner->contentVersion = 5;
        EXPECT_TRUE(p.legacy().runningCode());
        EXPECT_EQ(p.legacy().executingVersion(), 5);
        EXPECT_EQ(p.legacy().frameDepth(), 2);
        EXPECT_EQ(p.legacy().argumentCopyStack().size(), 5u);

        p.legacy().popActionContext();
        EXPECT_EQ(p.legacy().currentActionContext(), outer);
        EXPECT_EQ(p.legacy().argumentCopyStack().size(), 3u);
        p.legacy().popActionContext();
        EXPECT_EQ(p.legacy().currentActionContext(), nullptr);
        EXPECT_EQ(p.legacy().frameDepth(), 0);
        EXPECT_EQ(p.legacy().argumentCopyStack().size(), 0u);
        EXPECT_EQ(p.legacy().registerStack().size(), 0u);
        p.legacy().popActionContext(); // none left: nothing
        EXPECT_EQ(p.legacy().frameDepth(), 0);
    });
}

// A frame's arguments object: its argument copies in order, "callee" its
// function and "caller" the outer frame's (null for the outermost).
TEST_F(CoreLegacyCallsTest, ArgumentsObjectsCarryCalleeAndCaller) {
    withTarget([&](CorePlayer& p, ScriptObject* outerFunction, ScriptObject* innerFunction) {
        auto* outer = new ActionContext(&p, 0);
        outer->setFunction(outerFunction);
        p.legacy().pushActionContext(outer);
        auto* inner = new ActionContext(&p, 3);
        inner->setFunction(innerFunction);
        for (int32_t i = 0; i < 3; ++i)
            *p.legacy().argumentCopyStack().slot(uint32_t(inner->argumentBase + i)) =
                ScriptAtom::fromInt(10 + i, gc);
        p.legacy().pushActionContext(inner);
        auto member = [&](ScriptObject* o, const char* name) {
            return o->findVariableNamed(name)->value.unboxed();
        };

        RCScriptAtom arguments(inner->makeArgumentsObject());
        ScriptObject* array = arguments.get().asObject();
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(3, array->arrayLength());
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(10 + i, member(array, std::to_string(i).c_str()).intValue());
        EXPECT_EQ(innerFunction, member(array, "callee").asObject());
        EXPECT_EQ(outerFunction, member(array, "caller").asObject());
        EXPECT_TRUE(array->findVariableNamed("callee")->flags() & kVarPermanent);
        RCScriptAtom outermost(outer->makeArgumentsObject());
        EXPECT_TRUE(member(outermost.get().asObject(), "caller").isNull());
        EXPECT_EQ(0, outermost.get().asObject()->arrayLength());

        // Through the player's accessors: a read makes the running frame's
        // object once, a write replaces it.
        auto access = [&](int32_t which, ScriptAtom value) {
            LegacyNativeCall call;
            call.argumentCount = which;
            call.arguments = &value;
            EXPECT_TRUE(p.legacy().callNative(p.legacy().argumentsAccessor(which), call));
            RCScriptAtom result(call.result);
            ScriptAtom::release(&call.result);
            return result.get();
        };
        const ScriptAtom first = access(0, ScriptAtom::undefined());
        ASSERT_TRUE(first.isObject());
        EXPECT_EQ(innerFunction, member(first.asObject(), "callee").asObject());
        EXPECT_EQ(first, access(0, ScriptAtom::undefined()));
        EXPECT_EQ(7, access(1, ScriptAtom::fromInt(7, gc)).intValue());
        EXPECT_EQ(7, access(0, ScriptAtom::undefined()).intValue());
        p.legacy().popActionContext();
        p.legacy().popActionContext();
        EXPECT_EQ(nullptr, p.legacy().currentActionContext());
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// The code of a function definition: the parameter count, for the second
// form the register count and flags, the parameters (a register byte first
// in the second form), the body size and the body.
struct FunctionCode {
    bool secondForm = false;
    uint8_t registers = 0;
    uint16_t flags = 0;
    std::vector<std::pair<uint8_t, std::string>> parameters;
    std::vector<uint8_t> body = {0x07, 0x00}; // two bytes of actions
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        u16(uint32_t(parameters.size()));
        if (secondForm) {
            out.push_back(registers);
            u16(flags);
        }
        for (const auto& [reg, name] : parameters) {
            if (secondForm) out.push_back(reg);
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
        }
        u16(uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

class BytecodeCallsTest : public CoreLegacyCallsTest {
protected:
    // A function of code held by a counted atom for the test's length.
    ScriptFunction* makeFunction(const FunctionCode& code) {
        const std::vector<uint8_t> bytes = code.bytes();
        ScriptFunction* f = ScriptFunction::create(&player()->legacy(), nullptr, bytes.data(),
                                                   int32_t(bytes.size()), code.secondForm, nullptr);
        held.emplace_back(std::make_unique<RCScriptAtom>(ScriptAtom::fromObjectPointer(f)));
        return f;
    }
    // A remote content's context, which the bodies are queued under.
    SecurityContext* remoteContext() {
        return player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
    }
    std::vector<std::unique_ptr<RCScriptAtom>> held;
    void TearDown() override {
        inCollector(gc, [&] { held.clear(); });
        CoreLegacyCallsTest::TearDown();
    }
};

// The frame pushed for a body that does not run is popped again and the
// caller gets undefined: a thousand calls leave no frame behind, and calls
// after them (bytecode and native) still work.
TEST_F(BytecodeCallsTest, AThousandCallsLeaveNoFrameAndLaterCallsWork) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        SecurityContextScope scope(&p.security(), remoteContext());
        FunctionCode code;
        code.secondForm = true;
        code.registers = 3;
        code.flags = ScriptFunction::kPreloadThis;
        code.parameters = {{2, "a"}, {0, "b"}};
        ScriptFunction* f = makeFunction(code);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isFunction());
        target->setVariable(p.legacy().nameToAtom("f"), ScriptAtom::fromObjectPointer(f));
        QuillonStack& stack = p.legacy().operandStack();
        for (int i = 0; i < 1000; ++i) {
            pushInts(2);
            ASSERT_EQ(p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("f"), 2, false,
                                                    nullptr, 0, 0),
                      1)
                << i;
            ASSERT_EQ(stack.size(), 1u) << i;
            ASSERT_TRUE(stack.pop().isUndefined()) << i;
        }
        EXPECT_EQ(p.legacy().frameDepth(), 0);
        EXPECT_EQ(p.legacy().currentActionContext(), nullptr);
        EXPECT_EQ(p.legacy().argumentCopyStack().size(), 0u);
        EXPECT_EQ(p.legacy().registerStack().size(), 0u);
        EXPECT_FALSE(p.legacy().scriptAborted());
        pushInts(3);
        p.legacy().callLegacyFunction(target, nullptr, p.legacy().nameToAtom("m"), 3, false, nullptr, 0, 0);
        EXPECT_EQ(stack.pop().intValue(), 3);
        EXPECT_EQ(gNative.calls, 1);
        EXPECT_EQ(stack.size(), 0u);
    });
}

// While the frame is bound: arguments in their copies, in registers or on
// the activation as the header says, the preloaded registers from 1, this
// and super on the activation unless preloaded or suppressed, a lexical
// scope with the activation in front; the runner's answer is the result.
TEST_F(BytecodeCallsTest, TheFrameIsBoundAsTheHeaderSays) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        SecurityContextScope scope(&p.security(), remoteContext());
        struct Seen {
            int calls = 0;
            int32_t arguments = -1;
            std::vector<int32_t> copies;
            std::vector<uintptr_t> registers;
            bool thisOnActivation = false, superOnActivation = false, argumentsOnActivation = false;
            ScriptAtom a, b, c;
            uintptr_t superBase = 0;
            bool scopeStartsAtActivation = false;
            int32_t bodyLength = 0;
            uint8_t kind = 0;
        } seen;
        p.legacy().setBytecodeRunner([&](ActionContext& frame, const QueuedAction& body) {
            ++seen.calls;
            seen.arguments = frame.argumentCount;
            for (int32_t i = 0; i < frame.argumentCount; ++i)
                seen.copies.push_back(
                    p.legacy().argumentCopyStack().slot(uint32_t(frame.argumentBase + i))->intValue());
            for (uint8_t r = 0; r < frame.registerCount; ++r)
                seen.registers.push_back(frame.registers()[r].word());
            ScriptObject* activation = frame.activation;
            auto var = [&](const char* name) {
                ScriptVariable* v = activation->findVariableNamed(name);
                return v ? v->value.unboxed() : ScriptAtom::null();
            };
            seen.thisOnActivation = activation->findVariableNamed("this") != nullptr;
            seen.argumentsOnActivation = activation->findVariableNamed("arguments") != nullptr;
            ScriptVariable* super = activation->findVariableNamed("super");
            seen.superOnActivation = super != nullptr;
            if (super) seen.superBase = super->value.unboxed().asObject()->superBase().word();
            seen.a = var("a");
            seen.b = var("b");
            seen.c = var("c");
            seen.scopeStartsAtActivation =
                frame.scope && frame.scope->handle()->resolve(&p.legacy(), true) == activation;
            seen.bodyLength = body.length;
            seen.kind = frame.callKind;
            EXPECT_TRUE(p.legacy().runningCode());
            return ScriptAtom::fromInt(77, gc);
        });
        FunctionCode code;
        code.secondForm = true;
        code.registers = 4;
        code.flags = ScriptFunction::kPreloadThis | ScriptFunction::kPreloadGlobal;
        code.parameters = {{3, "a"}, {0, "b"}, {0, "c"}};
        code.body = {1, 2, 3, 4, 5};
        ScriptFunction* f = makeFunction(code);
        pushInts(2); // argument 0 is 1, on top
        const int32_t queued =
            p.legacy().callLegacyFunction(target, nullptr, ScriptAtom::undefined(), 2, false, f, 0, 0);
        ASSERT_EQ(seen.calls, 1);
        EXPECT_EQ(p.legacy().operandStack().size(), 1u);
        EXPECT_EQ(p.legacy().operandStack().pop().intValue(), 77);
        EXPECT_EQ(queued, 1);
        EXPECT_EQ(seen.arguments, 2);
        EXPECT_EQ(seen.copies, (std::vector<int32_t>{1, 2}));
        ASSERT_EQ(seen.registers.size(), 4u);
        EXPECT_EQ(seen.registers[1], ScriptAtom::fromObjectPointer(target).word()); // this
        EXPECT_EQ(seen.registers[2], ScriptAtom::fromObjectPointer(p.legacy().globalObject()).word());
        EXPECT_EQ(seen.registers[3], ScriptAtom::fromInt(1, gc).word()); // a
        EXPECT_FALSE(seen.thisOnActivation);                             // preloaded
        EXPECT_TRUE(seen.argumentsOnActivation);                         // neither preloaded nor suppressed
        EXPECT_TRUE(seen.superOnActivation);
        EXPECT_EQ(seen.superBase, ScriptAtom::fromObjectPointer(target).word());
        EXPECT_TRUE(seen.a.isNull()); // went to its register
        EXPECT_EQ(seen.b.intValue(), 2);
        EXPECT_TRUE(seen.c.isUndefined()); // declared, no value
        EXPECT_TRUE(seen.scopeStartsAtActivation);
        EXPECT_EQ(seen.bodyLength, 5);
        EXPECT_EQ(seen.kind, ActionContext::kCall);
        EXPECT_EQ(p.legacy().frameDepth(), 0);
        EXPECT_EQ(p.legacy().registerStack().size(), 0u);
    });
}

// Constructing answers the new object with the function's prototype;
// a suppressed this reads undefined and a suppressed super is not made;
// a header cut short
// is a content error, and the call still consumes its arguments.
TEST_F(BytecodeCallsTest, ConstructionSuppressionAndABrokenHeader) {
    withTarget([&](CorePlayer& p, ScriptObject*, ScriptObject*) {
        SecurityContextScope scope(&p.security(), remoteContext());
        QuillonStack& stack = p.legacy().operandStack();
        bool sawThis = true, sawSuper = true;
        uint8_t kind = 0;
        p.legacy().setBytecodeRunner([&](ActionContext& frame, const QueuedAction&) {
            ScriptVariable* self = frame.activation->findVariableNamed("this");
            sawThis = !self || !self->value.unboxed().isUndefined();
            sawSuper = frame.activation->findVariableNamed("super") != nullptr;
            kind = frame.callKind;
            return ScriptAtom::fromInt(5, gc); // a constructor's answer is not the result
        });
        FunctionCode code;
        code.secondForm = true;
        code.flags = ScriptFunction::kSuppressThis | ScriptFunction::kSuppressSuper;
        ScriptFunction* f = makeFunction(code);
        ScriptObject* holder = p.legacy().createScriptObject(4);
        RCScriptAtom hold(ScriptAtom::fromObjectPointer(holder));
        holder->setVariable(p.legacy().nameToAtom("K"), ScriptAtom::fromObjectPointer(f));
        pushInts(1);
        p.legacy().callLegacyFunction(holder, nullptr, p.legacy().nameToAtom("K"), 1, true, nullptr, 0, 0);
        ASSERT_EQ(stack.size(), 1u);
        ScriptObject* made = stack.pop().asObject();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getProtoObject(), f->findVariableNamed("prototype")->value.unboxed().asObject());
        EXPECT_FALSE(sawThis);
        EXPECT_FALSE(sawSuper);
        EXPECT_EQ(kind, ActionContext::kConstruct);

        const std::vector<uint8_t> broken = {2, 0, 'x'}; // two parameters, a name without its end
        ScriptFunction* bad = ScriptFunction::create(&p.legacy(), nullptr, broken.data(), 3, false, nullptr);
        RCScriptAtom holdBad(ScriptAtom::fromObjectPointer(bad));
        EXPECT_FALSE(p.quitting().contentError());
        pushInts(4);
        EXPECT_EQ(
            p.legacy().callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 4, false, bad, 0, 0), 0);
        EXPECT_TRUE(p.quitting().contentError());
        EXPECT_EQ(stack.size(), 1u);
        EXPECT_TRUE(stack.pop().isUndefined());
        EXPECT_EQ(p.legacy().frameDepth(), 0);
        EXPECT_EQ(ScriptFunction::create(&p.legacy(), nullptr, nullptr, 4, false, nullptr), nullptr);
    });
}

// The first form: the activation holds this, every parameter and undefined
// for those without a value; with no defining timeline the root's version
// makes the scope lexical (the activation on the empty captured chain).
TEST_F(BytecodeCallsTest, FirstFormFunctionsBindParametersOnTheActivation) {
    withTarget([&](CorePlayer& p, ScriptObject* target, ScriptObject*) {
        SecurityContextScope scope(&p.security(), remoteContext());
        std::vector<std::string> names;
        bool thisIsTarget = false;
        int32_t chain = 0;
        p.legacy().setBytecodeRunner([&](ActionContext& frame, const QueuedAction&) {
            ScriptObject* activation = frame.activation;
            for (const char* name : {"x", "y"}) {
                ScriptVariable* v = activation->findVariableNamed(name);
                names.push_back(!v ? "absent"
                                : v->value.unboxed().isUndefined()
                                    ? "undefined"
                                    : std::to_string(v->value.unboxed().intValue()));
            }
            ScriptVariable* self = activation->findVariableNamed("this");
            thisIsTarget = self && self->value.unboxed().asObject() == target;
            chain = frame.scope ? frame.scope->length() : 0;
            return ScriptAtom::undefined();
        });
        FunctionCode code;
        code.parameters = {{0, "x"}, {0, "y"}};
        ScriptFunction* f = makeFunction(code);
        pushInts(1);
        p.legacy().callLegacyFunction(target, nullptr, ScriptAtom::undefined(), 1, false, f, 0, 0);
        EXPECT_TRUE(p.legacy().operandStack().pop().isUndefined());
        EXPECT_EQ(names, (std::vector<std::string>{"1", "undefined"}));
        EXPECT_TRUE(thisIsTarget);
        EXPECT_EQ(chain, 1); // lexical (the root's version): the activation alone
    });
}

} // namespace
} // namespace player::testing
