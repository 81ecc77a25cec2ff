// The player object: construction, the entry protocol with closing after a
// heap abort, shutdown, message delivery, modal waits and the script time
// limit.
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "gc/RCObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/ShaderJobService.h"
#include "player/core/StrictModeManager.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/BackgroundWorkManager.h"
#include "player/foundation/PlayerRegistry.h"
#include "player/foundation/tests/AsyncTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace player::testing {
namespace {

// A manager that records the player's calls, and can run work on a tick.
struct RecordingService : PlayerService {
    explicit RecordingService(std::vector<std::string>* log) : log(log) {}
    ~RecordingService() override { log->push_back("deleted"); }
    void tick() override {
        log->push_back("tick");
        if (onTick) onTick();
    }
    void reset() override { log->push_back("reset"); }
    void shutdown() override { log->push_back("shutdown"); }
    std::vector<std::string>* log;
    std::function<void()> onTick;
};

bool registered(CTGlobals& globals, CorePlayer* player) {
    PlayerRegistry* registry = globals.registry;
    if (!registry) return false;
    bool found = false;
    PlayerRegistry::Iterator it = registry->beginIteration();
    while (CorePlayer* p = registry->next(it)) found = found || p == player;
    registry->endIteration();
    return found;
}

TEST_F(CorePlayerTest, ConstructionMakesTheNamesAndTables) {
    HeadlessPlayer* p = player();
    ASSERT_TRUE(p->isFullyConstructed());
    EXPECT_EQ(p->recursionLimit(), 256);
    EXPECT_TRUE(registered(*globals, p));
    ASSERT_NE(p->rootPlayer(), nullptr);
    EXPECT_NE(p->gradientRamps(), nullptr);
    EXPECT_NE(p->touchPoints(), nullptr);
    EXPECT_NE(p->fileManager(), nullptr);
    EXPECT_EQ(p->vmCore(), nullptr);
    EXPECT_EQ(p->legacyCollector(), p->legacy().collector())
        << "legacy content roots its objects without a VM core";
    inCollector(gc, [&] {
        // Interned once: asking again gives the same atoms.
        EXPECT_EQ(p->nameAtom(CorePlayer::kVersionName).word(), p->legacy().nameToAtom("$version").word());
        EXPECT_EQ(p->nameAtom(CorePlayer::kCloseStreamName).word(),
                  p->legacy().nameToAtom("closeStream").word());
        EXPECT_EQ(p->nameAtom(CorePlayer::kEmptyName).word(),
                  ScriptAtom::fromName(p->legacy().emptyString()).word());
        EXPECT_EQ(p->falseAtom().word(), p->legacy().nameToAtom("false").word());
        EXPECT_EQ(p->trueAtom().word(), p->legacy().nameToAtom("true").word());
        EXPECT_EQ(p->eventName(0).word(), p->legacy().nameToAtom("onLoad").word());
        EXPECT_EQ(p->eventName(17).word(), ScriptAtom::fromName(p->legacy().emptyString()).word());
        EXPECT_EQ(p->eventName(25).word(), p->legacy().nameToAtom("onLoadInit").word());
        // The display properties by number: "_x" 0 ... "_ymouse" 21.
        EXPECT_EQ(p->legacy().displayPropertyIndex(p->legacy().nameToAtom("_x")), 0);
        EXPECT_EQ(p->legacy().displayPropertyIndex(p->legacy().nameToAtom("_quality")), 19);
        EXPECT_EQ(p->legacy().displayPropertyIndex(p->legacy().nameToAtom("_ymouse")), 21);
        EXPECT_EQ(p->legacy().displayPropertyIndex(p->legacy().nameToAtom("_zmouse")), -1);
    });
}

TEST_F(CorePlayerTest, EveryCallRunsInsideTheProtocol) {
    auto* service = new RecordingService(&log);
    HeadlessPlayer* p = player();
    service->onTick = [&] {
        EXPECT_NE(HXgc::GCHeap::currentFrame(), nullptr);
        EXPECT_EQ(HXgc::GC::current(), gc);
        EXPECT_EQ(p->guardDepth(), 1);
    };
    p->services().set(PlayerServiceSlot::networkMonitor, std::unique_ptr<PlayerService>(service));
    const int32_t before = p->guardedCalls();
    EXPECT_TRUE(platform->timerFired());
    bool inputSeen = false;
    platform->setInputHandler([&](CorePlayer& player, const HeadlessInput& event) {
        inputSeen = &player == p && event.kind == 7;
        EXPECT_NE(HXgc::GCHeap::currentFrame(), nullptr);
    });
    EXPECT_TRUE(platform->inputArrived(HeadlessInput{7, 1, 2}));
    EXPECT_TRUE(inputSeen);
    EXPECT_EQ(p->guardedCalls(), before + 2);
    EXPECT_EQ(p->guardDepth(), 0);
    EXPECT_EQ(HXgc::GCHeap::currentFrame(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"tick"});
}

// A heap abort inside one platform call ends that call; the next call,
// whichever source it comes from, closes the player instead, once, and the
// platform deletes it after that call returned.
class CoreAbortTest : public CorePlayerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CoreAbortTest, TheNextEntryClosesThePlayer) {
    const bool abortFromTimer = GetParam();
    auto* service = new RecordingService(&log);
    HeadlessPlayer* p = player();
    p->services().set(PlayerServiceSlot::networkMonitor, std::unique_ptr<PlayerService>(service));
    bool ranAfterAbort = false;
    int inputs = 0;
    platform->setInputHandler([&](CorePlayer&, const HeadlessInput&) {
        ++inputs;
        if (!abortFromTimer) {
            HXgc::GCHeap::abortOutOfMemory();
            ranAfterAbort = true;
        }
    });
    if (abortFromTimer)
        service->onTick = [&] {
            HXgc::GCHeap::abortOutOfMemory();
            ranAfterAbort = true;
        };

    EXPECT_FALSE(abortFromTimer ? platform->timerFired() : platform->inputArrived({}));
    EXPECT_FALSE(ranAfterAbort);
    ASSERT_EQ(platform->player(), p); // the aborted call leaves the player
    EXPECT_TRUE(p->quitting().contentError());
    EXPECT_TRUE(p->isClosePending());
    EXPECT_EQ(p->guardDepth(), 0);
    const int inputsBefore = inputs;
    const auto ticksBefore = std::count(log.begin(), log.end(), "tick");

    EXPECT_FALSE(abortFromTimer ? platform->inputArrived({}) : platform->timerFired());
    EXPECT_EQ(platform->player(), nullptr); // deleted once the call returned
    EXPECT_EQ(inputs, inputsBefore);        // the closing call ran no work
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), ticksBefore);
    EXPECT_EQ(std::count(log.begin(), log.end(), "shutdown"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted"), 1);
    EXPECT_FALSE(registered(*globals, p));
    // Later calls find no player.
    EXPECT_FALSE(platform->timerFired());
    EXPECT_FALSE(platform->inputArrived({}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "shutdown"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, CoreAbortTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("AbortInTickClosedByInput")
                                               : std::string("AbortInInputClosedByTick");
                         });

TEST_F(CorePlayerTest, AHeapThatRefusesEntryLeavesTheFirstHalf) {
    platform.reset();
    abortHeap();
    ASSERT_EQ(HXgc::GCHeap::isEntryBlocked(), 1);
    auto* half = new HeadlessPlayer(globals.get(), gc);
    EXPECT_FALSE(half->isFullyConstructed());
    EXPECT_EQ(half->rootPlayer(), nullptr);
    EXPECT_EQ(half->gradientRamps(), nullptr);
    EXPECT_EQ(half->eventName(0).word(), ScriptAtom::undefined().word());
    EXPECT_EQ(half->recursionLimit(), 0);
    EXPECT_FALSE(registered(*globals, half));
    platform = std::make_unique<HeadlessPlatform>(half);
    EXPECT_FALSE(platform->timerFired()); // closed instead
    EXPECT_EQ(platform->player(), nullptr);
}

TEST_F(CorePlayerTest, ShutdownRunsOnce) {
    HeadlessPlayer* p = player();
    p->services().set(PlayerServiceSlot::settingsManager, std::make_unique<RecordingService>(&log));
    p->scriptClock().beginFrameTimer();
    p->shutdown();
    EXPECT_TRUE(p->isShutDown());
    EXPECT_TRUE(p->closing());
    EXPECT_EQ(p->timerStops(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"reset", "shutdown", "deleted"}));
    EXPECT_FALSE(registered(*globals, p));
    EXPECT_EQ(p->rootPlayer(), nullptr);
    p->shutdown();
    platform->destroyPlayer(); // the destructor does not tear down again
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(globals->preparedPlayers(), 0);
}

// A reaped object leaves the shared-object entries that name it; with no
// entry left, later reaps still free their objects.
TEST_F(CorePlayerTest, AReapedObjectLeavesTheSharedObjectList) {
    HeadlessPlayer* p = player();
    struct Counted : HXgc::RCObject {
        explicit Counted(int* deaths) : deaths(deaths) {}
        ~Counted() override { ++*deaths; }
        int* deaths;
    };
    constexpr uint32_t kFlags =
        HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize;
    int deaths = 0;
    inCollector(gc, [&] {
        auto* named = new (gc->allocate(sizeof(Counted), kFlags)) Counted(&deaths);
        static int data;
        p->sharedObjects().add(&data, named);
        p->sharedObjects().add(&data, &data);
        gc->zct.reap(false);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(p->sharedObjects().count(), 1) << "only the entry naming the reaped object goes";
        p->sharedObjects().remove(p->sharedObjects().head());
        new (gc->allocate(sizeof(Counted), kFlags)) Counted(&deaths);
        gc->zct.reap(false);
        EXPECT_EQ(deaths, 2);
    });
}

// The shader-job workers are the player's: one manager, its threads in the
// player's thread list, joined when the player shuts its managers down.
TEST_F(CorePlayerTest, ShaderJobWorkersBelongToThePlayer) {
    HeadlessPlayer* p = player();
    ShaderJobManager* manager = shaderJobManagerOf(p);
    EXPECT_EQ(shaderJobManagerOf(p), manager);
    struct Rows : ShaderJobWork {
        Rows() : ShaderJobWork(64) {}
        void runRows(int32_t first, int32_t end, int32_t) override { ran += end - first; }
        std::atomic<int32_t> ran{0};
    } job;
    const uint32_t before = p->scriptClock().threadList().count();
    manager->submit(&job);
    ASSERT_TRUE(job.waitDone(60000));
    EXPECT_EQ(job.ran.load(), 64);
    EXPECT_EQ(p->scriptClock().threadList().count(), before + uint32_t(manager->usedWorkers()));
    p->services().shutdownAll();
    EXPECT_EQ(p->scriptClock().threadList().count(), before);
}

TEST_F(CorePlayerTest, ScriptBitmapsChargeTheCollectorWhileThePlayerLives) {
    // The bitmap kind of the collector's external memory.
    constexpr int kBitmapMemory = 1;
    RenderHost* host = bitmapHostOf(player());
    EXPECT_EQ(host->collector(), gc);
    const int32_t before = gc->externalBytes[kBitmapMemory];
    std::unique_ptr<BitmapDataCore> kept, dropped;
    inCollector(gc, [&] {
        for (auto* core : {&kept, &dropped}) {
            *core = std::make_unique<BitmapDataCore>(host, 40, 30, true, 0, false);
            (*core)->setAccountingEnabled(true);
            (*core)->updateAccounting();
        }
    });
    EXPECT_EQ(gc->externalBytes[kBitmapMemory] - before, 2 * 40 * 30 * 4);
    inCollector(gc, [&] { dropped.reset(); });
    EXPECT_EQ(gc->externalBytes[kBitmapMemory] - before, 40 * 30 * 4);

    // The player ends before a bitmap it made: the host it leaves behind
    // names no collector, and the bitmap's release charges nothing back.
    CorePlayer* ended = player();
    platform.reset();
    EXPECT_EQ(host->collector(), nullptr);
    const int32_t left = gc->externalBytes[kBitmapMemory];
    inCollector(gc, [&] { kept.reset(); });
    EXPECT_EQ(gc->externalBytes[kBitmapMemory], left);
    // A player made later, even at the same address, has a host of its own.
    EXPECT_NE(existingBitmapHostOf(ended), host);
}

TEST_F(CorePlayerTest, QuitIsRequestedOnceAfterAContentError) {
    HeadlessPlayer* p = player();
    EXPECT_FALSE(p->quitting().isQuitRequested());
    p->quitting().flagContentError();
    p->quitting().setTimerDispatch(true);
    EXPECT_FALSE(p->quitting().isQuitRequested()); // not while timers fire
    p->quitting().setTimerDispatch(false);
    EXPECT_TRUE(p->quitting().isQuitRequested());
    EXPECT_TRUE(p->quitting().isQuitRequested());
    EXPECT_EQ(p->commands(), std::vector<std::string>{"ZSCommand:quit"});
}

// ---- Messages

class CoreMessagesTest : public CorePlayerTest {
protected:
    PumpRequests pumps;
    MessageLog messages;
};

TEST_F(CoreMessagesTest, MessagesFromSeveralThreadsArriveInOrderWithOneWakeUp) {
    HeadlessPlayer* p = player();
    auto* sender = new TestObject(p->async().asyncManager(), &p->async());
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto* m = new TestMessage(&messages, t * 1000 + i);
                m->senderId = sender->id();
                p->async().postMessage(m, sender);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(pumps.count.load(), 1); // one change from empty to non-empty
    EXPECT_TRUE(platform->timerFired(1000));
    ASSERT_EQ(messages.delivered.load(), kThreads * kEach);
    int last[kThreads] = {-1, -1, -1, -1};
    for (int tag : messages.order) {
        EXPECT_GT(tag % 1000, last[tag / 1000]); // each thread's in its order
        last[tag / 1000] = tag % 1000;
    }
    // Empty again: the next post wakes the platform again.
    auto* m = new TestMessage(&messages, 0);
    m->senderId = sender->id();
    p->async().postMessage(m, sender);
    EXPECT_EQ(pumps.count.load(), 2);
    sender->cancel();
}

TEST_F(CoreMessagesTest, ThePumpStopsAtItsBudget) {
    HeadlessPlayer* p = player();
    auto* sender = new TestObject(p->async().asyncManager(), &p->async());
    for (int i = 0; i < 10; ++i) {
        auto* m = new TestMessage(&messages, i, [p] { p->advanceClock(4); });
        m->senderId = sender->id();
        p->async().postMessage(m, sender);
    }
    // Each delivery takes 4 ms: with 10 ms the pump delivers while at most
    // 10 ms went by, so three, then stops and asks for another pump.
    const int before = pumps.count.load();
    EXPECT_TRUE(platform->timerFired(10));
    EXPECT_EQ(messages.delivered.load(), 3);
    EXPECT_EQ(pumps.count.load(), before + 1);
    EXPECT_TRUE(platform->timerFired(1000));
    EXPECT_EQ(messages.delivered.load(), 10);
    EXPECT_EQ(messages.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    sender->cancel();
}

TEST_F(CoreMessagesTest, ForeignMessagesAreDropped) {
    HeadlessPlayer* p = player();
    TestPlayer other(p->async().asyncManager());
    auto* mine = new TestObject(p->async().asyncManager(), &p->async());
    auto* theirs = new TestObject(p->async().asyncManager(), &other);
    auto post = [&](NetworkASync* sender, int tag) {
        auto* m = new TestMessage(&messages, tag);
        m->senderId = sender ? sender->id() : 999999;
        p->async().postMessage(m, sender);
    };
    post(mine, 1);
    post(theirs, 2);
    post(nullptr, 3); // a sender that is gone
    post(theirs, 4);
    p->async().dropForeignMessages();
    EXPECT_EQ(messages.released.load(), 2);
    EXPECT_TRUE(platform->timerFired(1000)); // theirs are not delivered here
    EXPECT_EQ(messages.delivered.load(), 2);
    EXPECT_EQ(messages.order, (std::vector<int>{2, 4}));
    mine->cancel();
    theirs->cancel();
    p->async().asyncManager().reap(&other);
}

// ---- Modal waits and limits

TEST_F(CorePlayerTest, ModalWaitsNest) {
    struct Deadline : HeadlessPlayer {
        using HeadlessPlayer::HeadlessPlayer;
        void pauseScriptDeadline() override { ++pauses; }
        void resumeScriptDeadline() override { ++resumes; }
        int pauses = 0, resumes = 0;
    };
    platform = std::make_unique<HeadlessPlatform>(new Deadline(globals.get(), gc));
    auto* p = static_cast<Deadline*>(player());
    std::optional<qvmplus::TestCore> core;
    inCollector(gc, [&] { core.emplace(gc, 0); });
    p->setVmCore(&*core);
    p->scriptClock().beginFrameTimer();
    p->scriptClock().beginModalWait();
    p->scriptClock().beginModalWait();
    EXPECT_EQ(p->scriptClock().modalDepth(), 2);
    EXPECT_EQ(p->pauses, 1);
    EXPECT_EQ(p->timerStops(), 1);
    EXPECT_EQ(p->scriptClock().frameTimersRunning(), 0);
    p->scriptClock().endModalWait();
    EXPECT_EQ(p->resumes, 0);
    EXPECT_EQ(p->timerStarts(), 1);
    p->scriptClock().endModalWait();
    EXPECT_EQ(p->resumes, 1);
    EXPECT_EQ(p->timerStarts(), 2);
    EXPECT_EQ(p->scriptClock().frameTimersRunning(), 1);
    p->scriptClock().endModalWait(); // unbalanced: ignored
    EXPECT_EQ(p->scriptClock().modalDepth(), 0);
    // The entry protocol enters the core too.
    EXPECT_TRUE(platform->timerFired());
    platform.reset();
    inCollector(gc, [&] { core.reset(); });
}

TEST_F(CorePlayerTest, ScriptTimeLimit) {
    struct Row {
        int32_t stuckTimeoutMs;
        int32_t fromContent; // -1: none
        int32_t expected;
    } rows[] = {
        {0, -1, 15000},    {0, 0, 15000},    {0, -5, 15000},  {0, 70000, 60000},   {0, 60000, 60000},
        {0, 20000, 20000}, {2000, -1, 2000}, {2000, 0, 2000}, {2000, 70000, 2000}, {2000, 30000, 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.stuckTimeoutMs << " " << row.fromContent);
        globals->settings.scriptStuckTimeoutMs = row.stuckTimeoutMs;
        platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
        if (row.fromContent != -1) player()->scriptClock().setScriptTimeLimit(row.fromContent);
        EXPECT_EQ(player()->scriptClock().scriptTimeLimit(), row.expected);
    }
}

TEST_F(CorePlayerTest, AnOverlongDefaultIsLowered) {
    struct Slow : HeadlessPlayer {
        using HeadlessPlayer::HeadlessPlayer;
        int32_t defaultScriptTimeLimit() const override { return 90000; }
    };
    platform = std::make_unique<HeadlessPlatform>(new Slow(globals.get(), gc));
    EXPECT_EQ(player()->scriptClock().scriptTimeLimit(), 60000);
}

TEST_F(CorePlayerTest, HeadlessAnswersThePlatformRows) {
    HeadlessPlayer* p = player();
    CorePlayer* core = p;
    EXPECT_EQ(core->runtimeVersionQuerySwitch(), 1);
}

// A stream sound waits for the seconds of sound the player buffers (legacy
// content sets them), not for the content floor's own default.
TEST_F(CorePlayerTest, TheContentFilesReadThePlayersSoundBufferTime) {
    ContentHost& host = player()->contentHost();
    EXPECT_EQ(&player()->contentHost().player(), player());
    EXPECT_EQ(host.soundBufferTime(), 5);
    player()->sounds().setBufferTime(1);
    EXPECT_EQ(host.soundBufferTime(), 1);
    player()->sounds().setBufferTime(0);
    EXPECT_EQ(host.soundBufferTime(), 0);
}

// ---- Gradient ramps

TEST_F(CorePlayerTest, GradientRampsAreSharedAndCounted) {
    GradRampHashTable& ramps = *player()->gradientRamps();
    GradientFillData a{};
    a.record.count = 2;
    a.record.ratios[0] = 0;
    a.record.ratios[1] = 255;
    a.record.colors[0] = 0xFF0000FF;
    a.record.colors[1] = 0xFFFF0000;
    GradientFillData b = a;
    b.record.ratios[1] = 128;
    EXPECT_EQ(GradRampHashTable::hashOf(a), GradRampHashTable::hashOf(b));
    const uint32_t* ra = ramps.acquire(a);
    const uint32_t* rb = ramps.acquire(b);
    EXPECT_NE(ra, rb); // same hash, different keys
    EXPECT_EQ(ramps.acquire(a), ra);
    EXPECT_EQ(ramps.size(), 2u);
    ramps.release(ra);
    EXPECT_EQ(ramps.size(), 2u); // two gets, one release: kept
    ramps.release(ra);
    ramps.release(rb);
    EXPECT_EQ(ramps.size(), 0u);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

std::string readAll(FILE* stream) {
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(char(c));
    return text;
}

TEST_F(CorePlayerTest, TraceReachesTheLogTelemetryAndTheDebuggerLine) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    HeadlessPlayer* p = player();
    p->tracing().setTelemetry(&session);
    FILE* lines = std::tmpfile();
    ASSERT_NE(lines, nullptr);
    p->setTraceStream(lines);
    struct Row {
        uint8_t errorReporting, traceFile;
        bool logged;
    } rows[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(row.errorReporting) << int(row.traceFile));
        globals->settings.errorReportingEnable = row.errorReporting;
        globals->settings.traceOutputFileEnable = row.traceFile;
        const size_t records = sink.records.size();
        ::testing::internal::CaptureStderr();
        p->tracing().trace("hello");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, row.logged ? "hello\n" : "");
        ASSERT_EQ(sink.records.size(), records + 1); // telemetry hears it either way
        EXPECT_EQ(sink.records.back().name, ".trace");
        EXPECT_EQ(sink.records.back().text, "hello");
    }
    // Content spans nest; each ends as a span with its value.
    p->tracing().beginSpan(".qvf.outer", 7);
    p->tracing().beginSpan(".qvf.inner", 3);
    clock.advance(100);
    p->tracing().endSpan(".qvf.inner");
    clock.advance(100);
    p->tracing().endSpan(".qvf.outer");
    p->tracing().endSpan(".qvf.unbalanced"); // nothing open: ignored
    ASSERT_GE(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[sink.records.size() - 2].name, ".qvf.inner");
    EXPECT_EQ(sink.records.back().name, ".qvf.outer");
    EXPECT_EQ(sink.records.back().span, 200u);
    p->tracing().trace(nullptr);
    EXPECT_EQ(readAll(lines), "hello\nhello\nhello\n\n"); // one line per call
    p->setTraceStream(stdout);
    std::fclose(lines);
    p->tracing().setTelemetry(nullptr);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// A file deleted while legacy code runs for it leaves the root movie as the
// one code runs for, not a pointer to the deleted file.
TEST_F(CorePlayerTest, AMovieThatGoesWhileItRunsLeavesTheRootCurrent) {
    HeadlessPlayer* p = player();
    inCollector(gc, [&] {
        ScriptPlayer* root = p->rootPlayer();
        auto* a = new ScriptPlayer(&p->contentHost());
        p->legacy().setExecutingMovie(a);
        p->legacy().setActionMovie(a);
        delete a;
        EXPECT_EQ(p->legacy().executingMovie(), root);
        EXPECT_EQ(p->legacy().actionMovie(), root);
        p->legacy().setActionMovie(nullptr);
    });
}

TEST_F(CorePlayerTest, StrictModeScopesSetAndRestoreTheMovies) {
    HeadlessPlayer* p = player();
    inCollector(gc, [&] {
        ScriptPlayer* root = p->rootPlayer();
        EXPECT_EQ(p->legacy().executingMovie(), root);
        auto* a = new ScriptPlayer(&p->contentHost());
        auto* b = new ScriptPlayer(&p->contentHost());
        {
            StrictModeManager outer(p, a);
            EXPECT_EQ(p->legacy().executingMovie(), a);
            EXPECT_EQ(p->legacy().actionMovie(), a);
            p->legacy().setActionMovieState(3);
            {
                StrictModeManager inner(p, b);
                EXPECT_EQ(p->legacy().executingMovie(), b);
                delete a; // goes away while the inner scope holds it
            }
            // The movie that went is noticed: the root stands in for it.
            EXPECT_EQ(p->legacy().executingMovie(), root);
            EXPECT_EQ(p->legacy().actionMovie(), nullptr);
            EXPECT_EQ(p->legacy().actionMovieState(), -1);
        }
        EXPECT_EQ(p->legacy().executingMovie(), root);
        EXPECT_EQ(p->legacy().actionMovie(), nullptr);
        StrictModeManager idle; // cleared: restores nothing
        EXPECT_FALSE(idle.isActive());
        // Cleared while active: nothing restored, the saved handles given back.
        const int32_t rootCount = root->handle()->refCount();
        idle.enter(p, b);
        EXPECT_EQ(root->handle()->refCount(), rootCount + 1);
        idle.clear();
        EXPECT_FALSE(idle.isActive());
        EXPECT_EQ(root->handle()->refCount(), rootCount);
        EXPECT_EQ(p->legacy().executingMovie(), b) << "nothing restored";
        p->legacy().setExecutingMovie(root);
        p->legacy().setActionMovie(nullptr);
        delete b;
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

TEST_F(CorePlayerTest, TheJobWorkerIsMadeOnFirstUseAndGoesWithTheShutdown) {
    HeadlessPlayer* p = player();
    EXPECT_EQ(p->async().worker(), nullptr);
    BackgroundWorkManager* worker = p->backgroundWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(p->backgroundWorker(), worker);
    EXPECT_EQ(p->async().asyncManager().findById(worker->id()), worker);
    p->shutdown();
    EXPECT_EQ(p->async().worker(), nullptr);
    EXPECT_EQ(p->backgroundWorker(), nullptr); // not after the shutdown
}

} // namespace
} // namespace player::testing
