// Verbose options and the method filter, interrupt requests and their
// delivery, and the stack limit.
#include <atomic>
#include <functional>
#include <thread>

#include "gc/Platform.h"
#include "gc/SafepointScope.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QCache.h"

#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

TEST(VerboseOptionsTest, TokensSetFlagsAndUnknownOnesBecomeTheFilter) {
    struct Case {
        const char* text;
        uint32_t flags;
        int filterAt; // -1: no filter
    } cases[] = {
        {"parse,verify", 0x60000000u, -1},
        {"parser", 0x40000000u, -1},
        {"traits,foo,bar", 0x04000000u, 7},
        {"builtins,interp,execpolicy", 0x92000000u, -1},
        {"pars", 0, 0},
        {"", 0, -1},
        {"verify\x01parse", 0x20000000u, -1}, // a control byte ends the text
        {"verify\xC3\xA9,parse", 0x20000000u, -1},
    };
    for (const Case& c : cases) {
        const char* filter = reinterpret_cast<const char*>(1);
        EXPECT_EQ(QvmCoreState::parseVerboseOptions(c.text, &filter), c.flags) << c.text;
        EXPECT_EQ(filter, c.filterAt < 0 ? nullptr : c.text + c.filterAt) << c.text;
    }
    QvmCoreState::CollectorVerboseOptions gcOptions;
    const char* filter = nullptr;
    EXPECT_EQ(QvmCoreState::parseVerboseOptions("memstats,sweep,occupancy", &filter, &gcOptions), 0u);
    EXPECT_TRUE(gcOptions.memstats && gcOptions.sweep && gcOptions.occupancy);
    EXPECT_EQ(filter, nullptr);
}

std::string gLogged;

TEST(QvmLogTest, FormatsIntoTheLogWriterAndCutsLongLines) {
    HXgc::LogHook saved = HXgc::getLogHook();
    HXgc::setLogHook([](const char* t) { gLogged = t; });
    qvmLog("%s %d\n", "count", 42);
    EXPECT_EQ(gLogged, "count 42\n");
    std::string longText(5000, 'x');
    qvmLog("%s", longText.c_str());
    EXPECT_EQ(gLogged, std::string(2047, 'x'));
    HXgc::setLogHook(saved);
}

TEST_F(ScriptErrorTest, VerboseForMethodsGoesThroughTheFilter) {
    FakeMethod foo{str("foo")}, baz{str("baz")};
    core->settings.verboseFlags = VMSettings::kVerboseVerify;
    EXPECT_TRUE(core->isVerboseFor(VMSettings::kVerboseVerify));
    EXPECT_FALSE(core->isVerboseFor(VMSettings::kVerboseParse, asMethod(&foo)));
    EXPECT_TRUE(core->isVerboseFor(VMSettings::kVerboseVerify, asMethod(&baz))); // no filter

    // An id past 32 bits is no rule; the next one after its comma is.
    core->settings.verboseOnly = "\"foo\",,99999999999,bar";
    EXPECT_TRUE(core->isVerboseFor(VMSettings::kVerboseVerify)); // no method: the flags alone
    EXPECT_TRUE(core->isVerboseFor(VMSettings::kVerboseVerify, asMethod(&foo)));
    EXPECT_FALSE(core->isVerboseFor(VMSettings::kVerboseVerify, asMethod(&baz)));
    ASSERT_EQ(core->verboseRules().size(), 3u);
    EXPECT_EQ(core->verboseRules()[1], nullptr);
    EXPECT_EQ(console.text_, "verbose only for methods with a name that exactly matches 'foo'\n"
                             "warning: not able to parse verbose only rule :99999999999,bar\n"
                             "verbose only for methods with a name that exactly matches 'bar'\n");
}

TEST_F(ScriptErrorTest, RequestsKeepAPendingSafepointAndLaterCodesWin) {
    core->requestInterrupt(1);
    core->requestInterrupt(2);
    EXPECT_EQ(core->interruptCode.load(), 2);

    // The safepoint coordinator posts 3 with compare-and-swap on the same word.
    core->clearInterrupt();
    int32_t expected = 0;
    ASSERT_TRUE(core->interruptCode.compare_exchange_strong(expected, QvmCoreState::kInterruptSafepoint));
    core->requestInterrupt(1);
    EXPECT_EQ(core->interruptCode.load(), 3);
    EXPECT_EQ(core->keptInterruptCode.load(), 1);

    // Serviced without delivery the kept code stays; with it, it follows the stop.
    core->serviceInterrupt(nullptr, false);
    EXPECT_TRUE(core->interrupts.empty());
    EXPECT_EQ(core->keptInterruptCode.load(), 1);
    core->interruptCode.store(QvmCoreState::kInterruptSafepoint);
    core->serviceInterrupt(nullptr, true);
    EXPECT_EQ(core->interrupts, std::vector<int32_t>{1});
    EXPECT_EQ(core->keptInterruptCode.load(), 0);
    EXPECT_FALSE(core->interruptPending());
}

TEST_F(ScriptErrorTest, UndeliveredCodeIsReplacedByTheNextRequest) {
    core->requestInterrupt(1);
    core->serviceInterrupt(nullptr, false);
    EXPECT_EQ(core->keptInterruptCode.load(), 1);
    EXPECT_FALSE(core->interruptPending());
    core->requestInterrupt(2);
    core->serviceInterrupt(nullptr, true);
    EXPECT_EQ(core->interrupts, std::vector<int32_t>{2});
    EXPECT_EQ(core->keptInterruptCode.load(), 0);
}

TEST_F(ScriptErrorTest, InterruptFromAnotherThreadIsServicedAtTheNextCheck) {
    core->checkInterrupt(nullptr);
    EXPECT_TRUE(core->interrupts.empty());
    std::thread watchdog([this] { core->requestInterrupt(QvmCoreState::kInterruptTimeout); });
    watchdog.join();
    core->checkInterrupt(nullptr);
    EXPECT_EQ(core->interrupts, std::vector<int32_t>{1});
    core->checkInterrupt(nullptr);
    EXPECT_EQ(core->interrupts.size(), 1u);
}

TEST_F(ScriptErrorTest, RequestsFromManyThreadsNeverReplaceASafepointRequest) {
    int32_t expected = 0;
    ASSERT_TRUE(core->interruptCode.compare_exchange_strong(expected, QvmCoreState::kInterruptSafepoint));
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([this, t] {
            for (int i = 0; i < 1000; ++i) core->requestInterrupt(1 + (t & 1));
        });
    for (auto& p : posters) p.join();
    EXPECT_EQ(core->interruptCode.load(), 3);
    int32_t kept = core->keptInterruptCode.load();
    EXPECT_TRUE(kept == 1 || kept == 2);
}

TEST_F(ScriptErrorTest, CacheSizesResizeTheThreeCachesAndTraceWhenVerbose) {
    core->setCacheSize({0, 4, 16});
    EXPECT_EQ(console.text_, "");
    EXPECT_EQ(core->bindingsCache()->capacity(), QCache::kUnbounded); // 0: no bound
    EXPECT_EQ(core->metadataCache()->capacity(), 4u);
    EXPECT_EQ(core->signatureCache()->capacity(), 16u);
    core->settings.verboseFlags = VMSettings::kVerboseTraits;
    core->setCacheSize({8, 2, 5});
    EXPECT_EQ(console.text_, "setCacheSize: bindings 8 metadata 2\n");
    EXPECT_EQ(core->bindingsCache()->capacity(), 8u);
}

// A safepoint request posted by the coordinator is not overwritten by a
// watchdog's request that comes before the core's thread checks: the thread
// stops, the task runs, and the watchdog's code is delivered after the stop.
TEST_F(ScriptErrorTest, SafepointRequestSurvivesALaterInterruptRequest) {
    using namespace HXgc::vmbase;
    SafepointCoordinator coordinator;
    std::atomic<bool> taskRan{false};
    {
        SafepointScope scope(&coordinator, &core->interruptCode, 1);
        std::thread requester([&] {
            SafepointScope own(&coordinator, nullptr, 2);
            struct Task : SafepointTask {
                std::atomic<bool>* ran;
                void run() override { ran->store(true); }
            } task;
            task.ran = &taskRan;
            coordinator.runTaskAtSafepoint(&task);
        });
        while (core->interruptCode.load() != QvmCoreState::kInterruptSafepoint) std::this_thread::yield();
        std::thread watchdog([this] { core->requestInterrupt(QvmCoreState::kInterruptTimeout); });
        watchdog.join();
        EXPECT_EQ(core->interruptCode.load(), QvmCoreState::kInterruptSafepoint);
        core->checkInterrupt(nullptr);
        EXPECT_TRUE(taskRan.load());
        EXPECT_EQ(core->interrupts, std::vector<int32_t>{1});
        requester.join();
    }
    EXPECT_FALSE(core->interruptPending());
}

// Recursion that checks the stack at every level, as recursive native code does.
int recurse(ErrorTestCore* core, int depth) {
    core->checkStack(nullptr);
    if (depth > 1000000) return 0; // never reached: the check throws first
    volatile char pad[256];
    pad[0] = char(depth);
    return recurse(core, depth + 1) + pad[0];
}

TEST_F(ScriptErrorTest, PassingTheStackLimitRaises1023AndTheLimitIsRestored) {
    char here;
    uintptr_t limit = uintptr_t(&here) - 64 * 1024;
    core->setNativeStackBound(limit);
    EXPECT_EQ(core->codeStackLimit, limit);
    ScriptException* e = catchIn([&] { recurse(core, 0); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1023);
    EXPECT_EQ(text(e->message()), "Error #1023");
    EXPECT_EQ(core->overflows, 1);
    EXPECT_EQ(core->codeStackLimit, limit);

    // A pending interrupt is serviced first.
    core->requestInterrupt(2);
    e = catchIn([&] { recurse(core, 0); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(core->interrupts, std::vector<int32_t>{2});
    EXPECT_EQ(core->overflows, 2);
    core->setNativeStackBound(0);
}

TEST_F(ScriptErrorTest, StackBoundFollowsPendingInterruptsAndThePlatformStack) {
    core->requestInterrupt(1);
    core->codeStackLimit = ~uintptr_t(0);
    core->setNativeStackBound(1000);
    EXPECT_EQ(core->nativeStackLimit, 1000u);
    EXPECT_EQ(core->codeStackLimit, ~uintptr_t(0)); // not while an interrupt is pending
    core->clearInterrupt();

    core->setStackBoundFromPlatform(64 * 1024);
    char here;
    EXPECT_LT(core->codeStackLimit, uintptr_t(&here));
    EXPECT_EQ(core->codeStackLimit, core->nativeStackLimit);
    core->checkStack(nullptr); // well above the bound
    EXPECT_EQ(core->overflows, 0);
}

// The bound compiled methods check on entry follows the stack limit while
// no interrupt is pending and passes every address while one is, whoever
// posted it and whatever order the limit and the interrupt change in.
TEST_F(ScriptErrorTest, EntryBoundIsTheStackLimitOrAboveEveryAddressWhileAnInterruptIsPending) {
    const uintptr_t top = ~uintptr_t(0);
    struct Step {
        const char* what;
        std::function<void(ErrorTestCore*)> run;
        uintptr_t bound;
    };
    const Step steps[] = {
        {"limit set", [](ErrorTestCore* c) { c->setCodeStackLimit(4096); }, 4096},
        {"request", [](ErrorTestCore* c) { c->requestInterrupt(QvmCoreState::kInterruptTimeout); }, top},
        {"limit set while pending", [](ErrorTestCore* c) { c->setCodeStackLimit(8192); }, top},
        {"serviced", [](ErrorTestCore* c) { c->serviceInterrupt(nullptr, true); }, 8192},
        {"kept, not delivered",
         [](ErrorTestCore* c) {
             c->requestInterrupt(QvmCoreState::kInterruptTerminate);
             c->serviceInterrupt(nullptr, false);
         },
         8192},
        {"request, then cleared",
         [](ErrorTestCore* c) {
             c->requestInterrupt(QvmCoreState::kInterruptTimeout);
             c->clearInterrupt();
         },
         8192},
        {"bound from the platform while pending",
         [](ErrorTestCore* c) {
             c->requestInterrupt(QvmCoreState::kInterruptTimeout);
             c->setNativeStackBound(1000);
         },
         top},
        {"serviced again", [](ErrorTestCore* c) { c->serviceInterrupt(nullptr, true); }, 8192},
    };
    for (const Step& step : steps) {
        step.run(core);
        EXPECT_EQ(core->entryStackLimit.load(), step.bound) << step.what;
    }
    EXPECT_EQ(core->interrupts, (std::vector<int32_t>{1, 1}));

    // A safepoint request of the coordinator raises the bound of a core that
    // registered it with its word; answering the stop lowers it again.
    HXgc::vmbase::SafepointCoordinator coordinator;
    std::atomic<bool> registered{false};
    std::thread vmThread([&] {
        HXgc::vmbase::SafepointScope scope(&coordinator, &core->interruptCode, 1, &core->entryStackLimit);
        registered = true;
        while (core->entryStackLimit.load() != top) std::this_thread::yield();
        core->serviceInterrupt(nullptr, true);
    });
    while (!registered) std::this_thread::yield();
    {
        HXgc::vmbase::SafepointScope mine(&coordinator, nullptr, 2);
        struct Nothing : HXgc::vmbase::SafepointTask {
            void run() override {}
        } task;
        coordinator.runTaskAtSafepoint(&task);
    }
    vmThread.join();
    EXPECT_EQ(core->entryStackLimit.load(), 8192u);
    EXPECT_EQ(core->interrupts.size(), 2u);
    core->setNativeStackBound(0);
}

TEST_F(ScriptErrorTest, RegExpStackCheckNeedsTheThreadsToplevel) {
    core->codeStackLimit = ~uintptr_t(0);
    core->checkStackForRegExp(); // no toplevel: nothing
    EXPECT_EQ(core->overflows, 0);
    QvmCoreState::setRegExpToplevel(reinterpret_cast<Toplevel*>(8));
    ScriptException* e = catchIn([&] { core->checkStackForRegExp(); });
    QvmCoreState::setRegExpToplevel(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1023);
}

// A core with the hosts' stack policy over a window of 256 KB.
class GuardedCore : public ErrorTestCore {
public:
    explicit GuardedCore(HXgc::GC* gc) : ErrorTestCore(gc), guard(this, 256 * 1024) {}
    void stackOverflow(Toplevel* toplevel) override {
        overflows += 1;
        guard.overflow(toplevel);
    }
    void onCatch(int32_t kind, uintptr_t at) override { guard.afterCatch(kind, at); }
    void onFirstTryFrame() override { guard.bind(); }
    HostStackGuard guard;
};

TEST_F(ScriptErrorTest, TheHostStackGuardRaises1023AtTheEndOfItsWindowAgainAndAgain) {
    // The window: below the stack pointer, or from just above the end of a
    // stack too small for it.
    EXPECT_EQ(HostStackGuard::windowStart(0x1000000, 0x100000, 0x10000), 0x1000000u - 0x10000u);
    EXPECT_EQ(HostStackGuard::windowStart(0x120000, 0x100000, 0x100000), 0x100000u + HostStackGuard::kEndGap);

    auto* guarded = new GuardedCore(gc);
    {
        TryFrame outer(guarded); // the first frame binds the window here
        const uintptr_t bound = guarded->nativeStackLimit;
        char here;
        EXPECT_LT(bound, uintptr_t(&here));
        EXPECT_GE(bound, uintptr_t(&here) - 256 * 1024);
        EXPECT_EQ(guarded->codeStackLimit, bound);
        for (int round = 0; round < 2; round++) {
            uintptr_t limitInHandler = 0;
            ScriptException* e = nullptr;
            TryFrame frame(guarded);
            try {
                recurse(guarded, 0);
            } catch (const ScriptThrow&) {
                limitInHandler = guarded->codeStackLimit;
                frame.resumeAfterThrow();
                e = guarded->currentException;
            }
            ASSERT_NE(e, nullptr) << "round " << round;
            EXPECT_EQ(e->errorId(), 1023);
            // The handler kept part of the reserve until the catch, which
            // unwound above the limit and restored it.
            EXPECT_EQ(limitInHandler, bound - HostStackGuard::kHandlerRoom);
            EXPECT_EQ(guarded->codeStackLimit, bound);
            EXPECT_EQ(guarded->guard.overflowCount(), 0);
        }
        EXPECT_EQ(guarded->overflows, 2);
    }
    delete guarded;
}

// Whether a catch unwound out of the reserve is judged at the catching
// frame, not at the guard's own call, which the catch reaches through
// native frames of a size that differs from build to build: a handler just
// above the limit gets it whole in every build, one below keeps the room.
TEST_F(ScriptErrorTest, TheHostStackGuardJudgesACatchWhereTheCatchingFrameIs) {
    auto* guarded = new GuardedCore(gc);
    {
        TryFrame outer(guarded);
        const uintptr_t bound = guarded->nativeStackLimit;
        for (const uintptr_t above : {uintptr_t(0), uintptr_t(1)}) {
            SCOPED_TRACE(above ? "frame below the limit" : "frame at the limit");
            TryFrame frame(guarded);
            try {
                recurse(guarded, 0);
            } catch (const ScriptThrow&) {
                // The limit where this frame is (or just above it): the calls
                // that report the catch run below it.
                const uintptr_t at = uintptr_t(&frame) + above;
                guarded->nativeStackLimit = at;
                frame.resumeAfterThrow();
                if (above) {
                    EXPECT_EQ(guarded->guard.overflowCount(), 1);
                    EXPECT_EQ(guarded->codeStackLimit, bound - HostStackGuard::kHandlerRoom);
                } else {
                    EXPECT_EQ(guarded->guard.overflowCount(), 0);
                    EXPECT_EQ(guarded->codeStackLimit, at);
                }
            }
            guarded->setNativeStackBound(bound);
        }
    }
    delete guarded;
}

} // namespace
} // namespace qvmplus
