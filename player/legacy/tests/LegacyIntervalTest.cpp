// The legacy setInterval, setTimeout and clearInterval and their timers,
// on a player whose clock the test sets and which records its legacy calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/foundation/IntervalMgr.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyIntervalHost.h"
#include "player/legacy/LegacyIntervalTimer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

const SecurityContext* context(int n) {
    static char contexts[4];
    return reinterpret_cast<const SecurityContext*>(&contexts[n]);
}
ScriptThread* const kRootTimeline = reinterpret_cast<ScriptThread*>(0x1000);
ScriptPlayer* const kActionMovie = reinterpret_cast<ScriptPlayer*>(0x2000);

// A player at 24 frames a second. Its legacy calls record what they see
// (the this object, the name, the arguments from the top of the stack) and
// leave a result on the operand stack, as the real call does.
struct LegacyHost : LegacyPlayer, LegacyIntervalHost {
    struct Call {
        ScriptObject* thisObject;
        ScriptThread* caller;
        A name;
        std::vector<A> arguments; // top of the stack first
    };

    explicit LegacyHost(HXgc::GC* gc) : LegacyPlayer(gc), gc(gc), stack(gc), timers(this) {}
    LegacyPlayer& legacyPlayer() override { return *this; }
    LegacyIntervalHost* legacyIntervalHost() override { return this; }
    ScriptAtom nameToAtom(const char*) override { return A::undefined(); }
    ScriptAtom intToNameAtom(int32_t) override { return A::undefined(); }

    // The timers' needs.
    int32_t timerMs() const override { return now; }
    bool limitFramerate() const override { return true; }
    double framePeriodMs() const override { return 1000.0 / 24; }
    double nextFrameTimeMs() const override { return 1e9; }
    int32_t rootContentVersion() const override { return 10; }
    void cancelPendingTimerCalls(IntervalTimer* timer) override { cancelled.push_back(timer); }
    bool canAccess(const SecurityContext* caller, const SecurityContext* target) override {
        return caller == target || target == nullptr || caller == context(0);
    }

    // The objects'.
    bool canScriptAccess(const ScriptObject* object) const override { return object != unscriptable; }

    // The legacy calls'.
    IntervalMgr& intervalMgr() override { return timers; }
    QuillonStack& operandStack() override { return stack; }
    int32_t callLegacyFunction(ScriptObject* thisObject, ScriptThread* caller, A name, int32_t argc,
                               bool construct, ScriptObject* function, int32_t lookupFlags,
                               int32_t mode) override {
        EXPECT_FALSE(construct);
        EXPECT_EQ(function, nullptr);
        EXPECT_EQ(lookupFlags, 0);
        EXPECT_EQ(mode, 0);
        Call call{thisObject, caller, name, {}};
        for (int32_t i = 0; i < argc; ++i) call.arguments.push_back(stack.pop());
        calls.push_back(call);
        stack.push(kResult);
        return queuesActions ? 1 : 0;
    }
    void runPendingActions(int32_t mode) override { pendingRuns.push_back(mode); }
    bool isDeferringLegacyCalls() const override { return deferring; }
    void addPendingTimerCall(IntervalTimer* timer) override { pending.push_back(timer); }
    void clearUpdateAfterEvent() override { ++updateFlagClears; }
    ScriptThread* rootTimeline() override { return kRootTimeline; }
    ScriptPlayer* actionMovie() override { return kActionMovie; }
    const SecurityContext* currentSecurityContext() const override { return current; }
    // The contexts here are tokens: each is its own domain.
    const void* globalDomainOf(const SecurityContext* c) const override { return c; }
    int32_t contentVersionOf(const SecurityContext*) const override { return callerVersion; }
    ScriptObject* atomToObject(A value) override {
        if (value.isObject()) return value.asObject();
        if (ScriptObjectHandle* handle = value.asHandle()) return handle->resolve(this);
        return nullptr;
    }
    int32_t atomToInt32(A value) override { return int32_t(value.toNumberFast()); }
    StringRep16* atomToStringRep(A value) override { return value.asString(); }

    // One legacy native call of the interval class.
    A call(LegacyIntervalMethod method, std::vector<A> arguments) {
        LegacyNativeCall record;
        record.argumentCount = int32_t(arguments.size());
        record.arguments = arguments.data();
        record.nativeData = method;
        legacyIntervalNative(*this, record);
        return record.result;
    }
    void frameAt(int32_t ms) {
        now = ms;
        timers.runFramePass();
    }

    static constexpr A kResult = A::fromWord(50);
    HXgc::GC* gc;
    QuillonStack stack;
    int32_t now = 0;
    const SecurityContext* current = context(1);
    int32_t callerVersion = 10;
    bool deferring = false;
    bool queuesActions = false;
    const ScriptObject* unscriptable = nullptr;
    std::vector<Call> calls;
    std::vector<int32_t> pendingRuns;
    std::vector<IntervalTimer*> pending;
    std::vector<IntervalTimer*> cancelled;
    int updateFlagClears = 0;
    IntervalMgr timers; // last: its timers go before the rest of the host
};

void nativeRoutine(LegacyPlayer&, LegacyNativeCall&) {}

// An object made while the given context is current: a function object
// when function is set.
ScriptObject* newObject(LegacyHost& host, bool function, const SecurityContext* context) {
    ScriptObject* object = ScriptObject::create(&host);
    object->setSecurityContext(context);
    if (function) object->setNativeFunction(nativeRoutine);
    return object;
}

class LegacyIntervalTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        host = new LegacyHost(gc);
        function = counted(newObject(*host, true, context(1)));
        object = counted(newObject(*host, false, context(1)));
        root.emplace(gc, held, uint32_t(sizeof held));
    }
    void TearDown() override {
        root.reset();
        delete host;
        LegacyTest::TearDown();
    }
    // Held by a counted slot, as the content's own variables would hold it,
    // and reachable for the collector.
    ScriptObject* counted(ScriptObject* o) {
        A::retain(A::fromObjectPointer(o));
        held[heldCount++] = o;
        return o;
    }
    A name(const char16_t* text) {
        return A::fromStringRep(
            StringRep16::create(gc, text, int(std::char_traits<char16_t>::length(text)), false));
    }
    A num(double d) { return A::fromNumber(d, gc); }
    static std::u16string text(A atom) { return atom.asString() ? atom.asString()->chars() : u"<none>"; }

    void* held[8] = {};
    int heldCount = 0;
    std::optional<HXgc::GCRoot> root;
    LegacyHost* host = nullptr;
    ScriptObject* function = nullptr;
    ScriptObject* object = nullptr;
};

TEST_F(LegacyIntervalTest, AFunctionIsCalledItselfWithTheArgumentsPushedLastFirst) {
    const A a = num(1), b = name(u"two"), c = A::fromObjectPointer(object);
    const A id = host->call(kLegacySetInterval, {A::fromObjectPointer(function), num(100), a, b, c});
    ASSERT_EQ(id.kind(), A::kInteger);
    EXPECT_EQ(id.intValue(), 1);
    auto* timer = static_cast<LegacyIntervalTimer*>(host->timers.find(1));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->repeats());
    EXPECT_EQ(timer->target(), kActionMovie);
    EXPECT_EQ(timer->securityContext(), context(1));
    EXPECT_EQ(object->refCount(), 2u); // the argument is counted

    host->frameAt(50);
    EXPECT_TRUE(host->calls.empty());
    host->frameAt(100);
    host->frameAt(200);
    ASSERT_EQ(host->calls.size(), 2u);
    const LegacyHost::Call& call = host->calls[0];
    EXPECT_EQ(call.thisObject, function);
    EXPECT_EQ(call.caller, kRootTimeline);
    EXPECT_TRUE(call.name.isUndefined());
    const std::vector<A> expected = {a, b, c}; // the first argument on top
    EXPECT_EQ(call.arguments, expected);
    // The result is taken off again and the update flag cleared, each time.
    EXPECT_EQ(host->stack.size(), 0u);
    EXPECT_EQ(host->updateFlagClears, 2);
    EXPECT_TRUE(host->pendingRuns.empty());
    EXPECT_FALSE(timer->isDone());

    host->timers.clear();
    EXPECT_EQ(object->refCount(), 1u);
}

TEST_F(LegacyIntervalTest, AnObjectGetsItsMethodCalledByName) {
    const A arg = num(2.5);
    const A id = host->call(kLegacySetInterval, {A::fromObjectPointer(object), name(u"tick"), num(50), arg});
    ASSERT_EQ(id.intValue(), 1);
    auto* timer = static_cast<LegacyIntervalTimer*>(host->timers.find(1));
    EXPECT_EQ(text(timer->methodName()), u"tick");
    EXPECT_EQ(timer->argumentCount(), 1);
    host->queuesActions = true;
    host->frameAt(50);
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].thisObject, object);
    EXPECT_EQ(text(host->calls[0].name), u"tick");
    EXPECT_EQ(host->calls[0].arguments, std::vector<A>{arg});
    // A call that queued a body has the pending actions run.
    EXPECT_EQ(host->pendingRuns, std::vector<int32_t>{1});

    // A timeline's handle names its object too.
    const A byHandle = A::fromHandle(object->handle(host));
    EXPECT_EQ(host->call(kLegacySetTimeout, {byHandle, name(u"done"), num(10)}).intValue(), 2);
}

TEST_F(LegacyIntervalTest, ADeferredCallLeavesAPendingRecordAndItsResultUntilRearmed) {
    host->call(kLegacySetInterval, {A::fromObjectPointer(function), num(100)});
    IntervalTimer* timer = host->timers.find(1);
    host->deferring = true;
    host->frameAt(100);
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->pending, std::vector<IntervalTimer*>{timer});
    EXPECT_EQ(host->stack.size(), 1u); // the result waits for the deferred call
    EXPECT_EQ(host->updateFlagClears, 0);

    host->deferring = false;
    host->now = 150;
    timer->rearm();
    EXPECT_EQ(host->stack.size(), 0u);
    EXPECT_EQ(host->updateFlagClears, 1);
    EXPECT_EQ(timer->due(), 200); // scheduled again on its phase

    // A closing player leaves the stack as it is.
    struct Closing : LegacyHost {
        using LegacyHost::LegacyHost;
        bool isClosing() const override { return true; }
    } closing(gc);
    closing.call(kLegacySetInterval, {A::fromObjectPointer(function), num(100)});
    closing.stack.push(A::fromInt(9, gc));
    closing.timers.find(1)->rearm();
    EXPECT_EQ(closing.stack.size(), 1u);
    EXPECT_EQ(closing.updateFlagClears, 0);
}

TEST_F(LegacyIntervalTest, ATimeoutFiresOnceAndIsPurged) {
    host->call(kLegacySetTimeout, {A::fromObjectPointer(function), num(100), num(7)});
    IntervalTimer* timer = host->timers.find(1);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->repeats());
    for (int32_t t = 100; t <= 1000; t += 100) host->frameAt(t);
    EXPECT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->timers.count(), 0u);
    EXPECT_EQ(host->cancelled, std::vector<IntervalTimer*>{timer});
    // Clearing a timeout that already fired does nothing.
    host->call(kLegacyClearInterval, {num(1)});
    EXPECT_EQ(host->timers.count(), 0u);
}

__attribute__((noinline)) void setIntervalOnNewFunction(HXgc::GC* gc, LegacyHost* host) {
    ScriptObject* vanishing = newObject(*host, true, context(1));
    host->call(kLegacySetInterval, {A::fromObjectPointer(vanishing), A::fromInt(100, gc)});
}

TEST_F(LegacyIntervalTest, ATargetThatNoLongerResolvesEndsTheTimer) {
    // Held only by the timer's weak handle: collected, the timer ends.
    setIntervalOnNewFunction(gc, host);
    ASSERT_EQ(host->timers.count(), 1u);
    collect();
    host->frameAt(100);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(host->timers.count(), 0u);

    // One the running code may no longer script ends it too.
    host->call(kLegacySetInterval, {A::fromObjectPointer(function), num(100)});
    host->unscriptable = function;
    host->frameAt(200);
    host->frameAt(300);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(host->timers.count(), 0u);
}

TEST_F(LegacyIntervalTest, TheDispatchTableReachesTheIntervalNatives) {
    // A function object of class 250 made from the table runs the host's
    // interval natives through the native call path.
    A made = A::undefined();
    makeLegacyNative(*host, kLegacyIntervalNativeClass, kLegacySetTimeout, false, &made);
    ASSERT_NE(made.asObject(), nullptr);
    std::vector<A> arguments = {A::fromObjectPointer(function), num(100)};
    LegacyNativeCall record;
    record.argumentCount = int32_t(arguments.size());
    record.arguments = arguments.data();
    ASSERT_TRUE(host->callNative(made.asObject(), record));
    ASSERT_EQ(record.result.kind(), A::kInteger);
    auto* timer = static_cast<LegacyIntervalTimer*>(host->timers.find(record.result.intValue()));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->repeats());
    host->timers.clear();
    A::release(&made);
}

TEST_F(LegacyIntervalTest, MalformedCallsDoNothing) {
    const A fn = A::fromObjectPointer(function), obj = A::fromObjectPointer(object);
    const A u = A::undefined();
    ScriptObject* foreign = counted(newObject(*host, true, context(2)));
    const struct {
        const char* what;
        std::vector<A> arguments;
    } cases[] = {
        {"no arguments", {}},
        {"no interval", {fn}},
        {"undefined interval", {fn, u}},
        {"a number as target", {num(3), num(100)}},
        {"a string as target", {name(u"f"), num(100)}},
        {"null as target", {A::null(), num(100)}},
        {"an object without a method name", {obj, num(100)}},
        {"an object with an undefined interval", {obj, name(u"m"), u}},
        {"a target of another context", {A::fromObjectPointer(foreign), num(100)}},
    };
    for (const auto& c : cases) {
        for (LegacyIntervalMethod method : {kLegacySetInterval, kLegacySetTimeout})
            EXPECT_TRUE(host->call(method, c.arguments).isUndefined()) << c.what;
        EXPECT_EQ(host->timers.count(), 0u) << c.what;
    }
    // A caller of the trusted context may reach it.
    host->current = context(0);
    EXPECT_EQ(host->call(kLegacySetInterval, {A::fromObjectPointer(foreign), num(100)}).intValue(), 1);
}

TEST_F(LegacyIntervalTest, ClearingRespectsTheCreatorsContextFromVersionEight) {
    EXPECT_TRUE(host->call(kLegacyClearInterval, {num(12345)}).isUndefined()); // never handed out
    host->call(kLegacyClearInterval, {});
    host->call(kLegacyClearInterval, {A::undefined()});

    host->call(kLegacySetInterval, {A::fromObjectPointer(function), num(100)}); // id 1, context 1
    host->callerVersion = 7;
    host->call(kLegacySetInterval, {A::fromObjectPointer(function), num(100)}); // id 2, no context
    EXPECT_EQ(host->timers.find(1)->securityContext(), context(1));
    EXPECT_EQ(host->timers.find(2)->securityContext(), nullptr);

    host->current = context(3); // may not access context 1
    host->call(kLegacyClearInterval, {num(1)});
    host->call(kLegacyClearInterval, {num(2)});
    EXPECT_FALSE(host->timers.find(1)->isDone());
    EXPECT_TRUE(host->timers.find(2)->isDone());

    host->current = context(1);
    host->call(kLegacyClearInterval, {num(1)});
    host->frameAt(100);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(host->timers.count(), 0u);
}

// A timer of another kind, as the script timer class makes them.
class OtherTimer : public IntervalTimer {
public:
    using IntervalTimer::IntervalTimer;
    void fire() override {}
};

TEST_F(LegacyIntervalTest, LegacyAndOtherTimersShareOneSequenceOfIds) {
    double first = 0;
    ASSERT_TRUE(host->timers.add(new OtherTimer(100, true, host, nullptr, nullptr), first));
    const A second = host->call(kLegacySetTimeout, {A::fromObjectPointer(function), num(10)});
    double third = 0;
    ASSERT_TRUE(host->timers.add(new OtherTimer(100, true, host, nullptr, nullptr), third));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second.intValue(), 2);
    EXPECT_EQ(third, 3);
}

} // namespace
} // namespace player
