// The native application and the application-state classes from script,
// run as content of a file in the application (or remote) sandbox, with
// the one NativeApplication the runtime would make constructed first.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/services/ApplicationObject.h"
#include "api/services/FilePromiseWrapperObject.h"
#include "api/storage/EncryptedLocalStoreClass.h"
#include "api/storage/FileClass.h"
#include "api/storage/SQLConnectionObject.h"
#include "api/storage/SQLStatementObject.h"
#include "api/storage/SqlOperation.h"
#include "api/storage/SqlWorker.h"
#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "host/uikit/Application.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/LocalFileTest.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_services_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/foundation/BackgroundWorkManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlatformEClipboard.h"
#include "player/foundation/TaskHandlerRegistry.h"
#include "player/foundation/WaitClock.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/storage/EncryptedStoreBackend.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/ScriptCallFrame.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Content of the context runs while the frame is on the core's stack.
class ContentFrame {
public:
    ContentFrame(qvmplus::QvmCore* core, qvmplus::CodeContext* context) : core_(core) {
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | qvmplus::ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
    }
    ~ContentFrame() { core_->callFrames = frame_.previous; }

private:
    qvmplus::QvmCore* core_;
    qvmplus::ScriptCallFrame frame_;
};

class ApplicationCaseTest : public ScriptFileTest {
protected:
    using Call = std::function<Atom(const char* cls, const char* method, Atom arg)>;

    // Reads the case block as content of a file of that sandbox type, after
    // the native application was made, and hands body the core and a call
    // of ApplicationScenario's static functions. Answers what was traced,
    // then the error reports after "-- errors".
    std::string run(uint32_t sandbox, const std::function<void(PlayerQvmCore*, const Call&)>& body) {
        TraceCapture trace(player());
        ReportCapture reports(player());
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            auto* core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
            player()->adoptVmCore(core);
            file = std::make_unique<ScriptPlayer>(&player()->contentHost());
            SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
                UrlResolution(sandbox == kSandboxRemote ? "http://remote.example/case.qvf" : "app:/case.qvf"),
                10, false, 1, nullptr, 0, nullptr, true);
            context->domain()->sandboxType = sandbox;
            file->setSecurityContext(context);
            auto* toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
            qvmplus::DomainEnv* libraryEnv = toplevel->codeContext()->domainEnv;
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, libraryEnv->domain()), libraryEnv);
            env->setToplevel(toplevel);
            PlayerCodeContext codeContext(file.get(), context, core->defaultCompatibilityFlags());
            codeContext.domainEnv = env;
            qvmplus::TryFrame frame(core);
            try {
                {
                    // What the runtime does at start-up.
                    ContentFrame running(core, &codeContext);
                    core->setApplicationId(core->internStaticLatin1("com.example.tiles"));
                    qvmplus::ClassClosure* cls =
                        core->playerClass(toplevel, "vantel.desktop:NativeApplication");
                    Atom argv[1] = {qvmplus::nullObjectAtom};
                    core->createNativeApplication(
                        qvmplus::QvmCore::atomToScriptObject(cls->construct(0, argv)),
                        core->internStaticLatin1("3.9.0.1380"), 1380, false);
                }
                const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_services_cases::blockInfo;
                qvmplus::BlockNativeInfo record(&info);
                qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                    core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                    env->domain(), &record, core->apiVersion());
                qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                    core, toplevel, qvmplus::QbcEnv::create(core, pool, &codeContext));
                qvmplus::CoreStartup::runEntryScript(core, entry);
                void* keep[2] = {entry, pool};
                HXgc::GCRoot root(gc, keep, sizeof keep);
                body(core, [&](const char* className, const char* method, Atom arg) -> Atom {
                    ContentFrame running(core, &codeContext);
                    qvmplus::ClassClosure* cls = caseClassNamed(entry, pool, className);
                    if (!cls) {
                        ADD_FAILURE() << "no class " << className;
                        return qvmplus::undefinedAtom;
                    }
                    const Atom f = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1(method));
                    Atom argv[2] = {cls->atom(), arg};
                    return qvmplus::QvmCore::atomToScriptObject(f)->call(arg ? 1 : 0, argv);
                });
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                ADD_FAILURE() << "uncaught: "
                              << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
            }
        }));
        std::string out = trace.text();
        const std::string reported = reports.text();
        if (!reported.empty()) out += "-- errors\n" + reported;
        return out;
    }

    // Passes of the player's timers every stepMs up to untilMs, the
    // scenario's clock set before each; at the times of notify the native
    // half reports a network change.
    void runPasses(PlayerQvmCore* core, const Call& call, int32_t untilMs, int32_t stepMs,
                   const std::vector<int32_t>& notify = {}) {
        for (int32_t now = stepMs; now <= untilMs; now += stepMs) {
            player()->advanceClock(uint64_t(stepMs));
            call("ApplicationScenario", "setNow", core->intToAtom(now));
            for (int32_t at : notify)
                if (at == now) application(core)->notifyNetworkChange();
            player()->intervals().runFramePass();
        }
    }
    static qvmplus::ApplicationObject* application(PlayerQvmCore* core) {
        return dynamic_cast<qvmplus::ApplicationObject*>(core->nativeApplication());
    }
};

class ApplicationScriptCaseTest : public ApplicationCaseTest,
                                  public ::testing::WithParamInterface<std::string> {};

TEST_P(ApplicationScriptCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const uint32_t sandbox = name.ends_with("Remote") ? kSandboxRemote : kSandboxApplication;
    const std::string traced =
        run(sandbox, [&](PlayerQvmCore*, const Call& call) { call(name.c_str(), "main", 0); });
    EXPECT_EQ(expectedCaseOutput(SERVICES_CASE_DIR, name), traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationScriptCaseTest,
                         ::testing::ValuesIn(scriptCaseNames(SERVICES_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(ApplicationCaseTest, KeepAwakeTurnsThePlatformIdleTimerOff) {
    std::vector<bool> states;
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        qvmplus::ApplicationObject* app = application(core);
        ASSERT_NE(nullptr, app);
        hostuikit::Application::shared().clearCallLog();
        call("ApplicationScenario", "setIdleMode", core->internStaticLatin1("keepAwake")->atom());
        states.push_back(app->keepAwake());
        call("ApplicationScenario", "setIdleMode", core->internStaticLatin1("normal")->atom());
        states.push_back(app->keepAwake());
    });
    EXPECT_EQ((std::vector<bool>{true, false}), states);
    EXPECT_EQ((std::vector<std::string>{"idleTimerDisabled 1", "idleTimerDisabled 0"}),
              hostuikit::Application::shared().callLog());
}

TEST_F(ApplicationCaseTest, ABurstOfNetworkChangesGivesOneEventAfterTheLast) {
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        call("ApplicationScenario", "listenForNetworkChanges", 0);
        // Three changes 500 ms apart, then one more after the event.
        runPasses(core, call, 6000, 100, {100, 600, 1100, 3500});
    });
    EXPECT_EQ("networkChange at 3100 false false\nnetworkChange at 5500 false false\n", traced);
}

TEST_F(ApplicationCaseTest, InvocationEventsAreReplayedToEachNewListener) {
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        call("ApplicationScenario", "queueInvokes", 0);
        runPasses(core, call, 100, 100);
        call("ApplicationScenario", "listenLater", 0);
        runPasses(core, call, 300, 100);
    });
    // A listener's error is reported and the replay goes on with the next
    // event; the event dispatched during the replay reaches the listeners
    // registered on the application but is not queued for later ones.
    EXPECT_EQ("listeners added\n"
              "A got 1 true\n"
              "A got 10 true\n"
              "C got 10\n"
              "A got 2 true\n"
              "C got 1\n"
              "C got 2\n"
              "B got 1\n"
              "B got 2\n"
              "-- errors\n"
              "Error: C refuses 1\n",
              traced);
}

TEST_F(ApplicationCaseTest, TheLaunchEventReachesAListenerAddedFramesLater) {
    std::vector<qvmplus::Atom> inDispatch;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        call("ApplicationScenario", "listenBeforeLaunch", 0);
        runPasses(core, call, 300, 100);
        call("ApplicationScenario", "launch", 0);
        runPasses(core, call, 200, 100);
        call("ApplicationScenario", "listenAfterLaunch", 0);
        runPasses(core, call, 200, 100);
        // The flag is set only while a queued event is delivered.
        qvmplus::ApplicationObject* app = application(core);
        qvmplus::TraitsBindings* bindings = app->vtable()->traits()->getBindings();
        const uint32_t b =
            bindings->lookupNameThroughBases(core->internStaticLatin1("inDispatchInvokeEvent"));
        ASSERT_EQ(qvmplus::binding::kVarSlot, qvmplus::binding::kindOf(b));
        inDispatch.push_back(app->readSlotAtom(qvmplus::binding::idOf(b)));
    });
    // The early listener hears the launch as it is dispatched and nothing
    // from the empty queue; the late one, added two passes after the
    // launch, gets it (a copy) at the first timer pass after that (each
    // run of passes counts its time from 0).
    EXPECT_EQ("early listener added\n"
              "early got openUrl -level 3 at 300\n"
              "late listener added at 200\n"
              "late got openUrl -level 3 at 100\n",
              traced);
    EXPECT_EQ(inDispatch, std::vector<qvmplus::Atom>{qvmplus::falseAtom});
}

TEST_F(ApplicationCaseTest, PresenceListenersAreCountedWithoutEvents) {
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        call("ApplicationScenario", "presenceCounting", 0);
        // The user's idle time is unknown here: no presence event comes.
        runPasses(core, call, 2000, 500);
    });
    EXPECT_EQ("presence listeners true true\n", traced);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// The waits of service threads in real time, except that a wait of the
// job worker's idle length runs out at once while expire is set.
class ExpiringIdleWaits : public WaitClock {
public:
    std::atomic<bool> expire{false};
    int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms,
                            Ready ready, const void* argument) override {
        for (uint32_t waited = 0;; waited++) {
            if (ready && ready(argument)) return 1;
            if (expire.load() && ms >= uint32_t(BackgroundWorkManager::kIdleLimitMs)) return 0;
            if (ms < uint32_t(BackgroundWorkManager::kIdleLimitMs) && waited >= ms) return 0;
            if (player::conditionWaitMs(condition, section, 1) == 1 && !ready) return 1;
        }
    }
};

TEST_F(ApplicationCaseTest, AnIdleSqlWorkerStopsAndTheDatabaseServesTheNextWorker) {
    // Outlives the test: the second worker still waits in it until the
    // fixture's teardown stops the player's workers.
    static ExpiringIdleWaits waits;
    waits.expire = false;
    setWaitClock(&waits);
    int32_t firstWorker = -1, secondWorker = -1;
    bool stopped = false;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto* connection = dynamic_cast<qvmplus::SQLConnectionObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("SqlScenario", "openAsync", 0)));
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keep(gc, &connection, sizeof connection);
        // Messages of the worker thread until until() holds (5 s at most).
        auto pumpUntil = [&](const std::function<bool()>& until) {
            for (int i = 0; i < 5000 && !until(); i++) {
                player()->async().pumpMessages(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return until();
        };
        auto heard = [&] { return qvmplus::atomGetInt(call("SqlScenario", "events", 0)); };
        ASSERT_TRUE(pumpUntil([&] { return heard() == 1; }));
        qvmplus::SqlWorker* worker = qvmplus::getSqlWorker(connection, false);
        ASSERT_NE(nullptr, worker);
        firstWorker = worker->id();
        waits.expire = true;
        stopped = pumpUntil([&] { return qvmplus::getSqlWorker(connection, false) == nullptr; });
        waits.expire = false;
        EXPECT_TRUE(connection->get_connected());
        call("SqlScenario", "beginAndCommit", 0);
        ASSERT_TRUE(pumpUntil([&] { return heard() == 3; }));
        if (qvmplus::SqlWorker* next = qvmplus::getSqlWorker(connection, false)) secondWorker = next->id();
        (void)core;
    });
    setWaitClock(nullptr);
    EXPECT_TRUE(stopped);
    EXPECT_NE(-1, firstWorker);
    EXPECT_NE(-1, secondWorker);
    EXPECT_NE(firstWorker, secondWorker);
    EXPECT_EQ("event open\nevent begin\nevent commit\n", traced);
}

// Messages of the worker threads until until() holds (30 s at most).
bool pumpUntil(HeadlessPlayer* player, const std::function<bool()>& until) {
    for (int i = 0; i < 30000 && !until(); i++) {
        player->async().pumpMessages(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return until();
}

// Waits for a worker thread without delivering anything (30 s at most).
bool waitUntil(const std::function<bool()>& until) {
    for (int i = 0; i < 30000 && !until(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return until();
}

qvmplus::SQLConnectionObject*
openedAsyncConnection(HeadlessPlayer* player,
                      const std::function<Atom(const char*, const char*, Atom)>& call) {
    auto* connection = dynamic_cast<qvmplus::SQLConnectionObject*>(
        qvmplus::QvmCore::atomToScriptObject(call("SqlScenario", "openAsync", 0)));
    if (!connection) return nullptr;
    if (!pumpUntil(player, [&] { return qvmplus::atomGetInt(call("SqlScenario", "events", 0)) == 1; }))
        return nullptr;
    return connection;
}

// A weak reference to the object a static function of the SQL scenario
// answers.
HXgc::GCWeakRef* weakScenarioObject(const std::function<Atom(const char*, const char*, Atom)>& call,
                                    const char* function) {
    return HXgc::GC::weakRefFor(qvmplus::QvmCore::atomToScriptObject(call("SqlScenario", function, 0)));
}

TEST_F(ApplicationCaseTest, ALargeSelectArrivesWholeAndInOrderInBatchesOf51200Bytes) {
    int32_t arrived = -1, batches = -1;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore*, const Call& call) {
        qvmplus::SQLConnectionObject* connection = openedAsyncConnection(player(), call);
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keepConnection(gc, &connection, sizeof connection);
        auto* statement = dynamic_cast<qvmplus::SQLStatementObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("SqlScenario", "selectRows", 0)));
        ASSERT_NE(nullptr, statement);
        HXgc::GCRoot keepStatement(gc, &statement, sizeof statement);
        ASSERT_TRUE(pumpUntil(
            player(), [&] { return qvmplus::atomGetInt(call("SqlScenario", "rowsInOrder", 0)) != -1; }));
        arrived = qvmplus::atomGetInt(call("SqlScenario", "rowsInOrder", 0));
        batches = statement->deliveredBatches();
    });
    // Nothing reported as uncaught, no error unheard.
    EXPECT_EQ("event open\n", traced);
    EXPECT_EQ(20000, arrived);
    // A row counts 8 bytes per column, 8 for the integer and the label's
    // ten characters with a terminator as UTF-16; a batch goes once it
    // holds 51,200 bytes or more, the rest in a last one.
    const int rowBytes = 2 * 8 + 8 + (10 + 1) * 2;
    const int rowsPerBatch = (51200 + rowBytes - 1) / rowBytes;
    EXPECT_EQ((20000 + rowsPerBatch - 1) / rowsPerBatch, batches);
    EXPECT_EQ(18, batches);
}

TEST_F(ApplicationCaseTest, ALargeSchemaArrivesInBatchesOf5200Bytes) {
    constexpr int kTables = 100;
    int32_t tables = -1, batches = -1;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        qvmplus::SQLConnectionObject* connection = openedAsyncConnection(player(), call);
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keepConnection(gc, &connection, sizeof connection);
        call("SqlScenario", "loadTables", core->intToAtom(kTables));
        ASSERT_TRUE(pumpUntil(
            player(), [&] { return qvmplus::atomGetInt(call("SqlScenario", "tablesInOrder", 0)) != -1; }));
        tables = qvmplus::atomGetInt(call("SqlScenario", "tablesInOrder", 0));
        batches = connection->deliveredSchemaBatches();
    });
    // Nothing reported as uncaught, no error unheard.
    EXPECT_EQ("event open\n", traced);
    EXPECT_EQ(kTables, tables);
    // A record counts 8 bytes for each of its four columns and each text as
    // UTF-16 with a terminator: the name and table name "s0000", the type
    // "table" and the sql "CREATE TABLE s0000 (a INTEGER, b TEXT)".
    const int recordBytes = 4 * 8 + 2 * (5 + 1) * 2 + (5 + 1) * 2 + (38 + 1) * 2;
    const int recordsPerBatch = (5200 + recordBytes - 1) / recordBytes;
    EXPECT_EQ((kTables + recordsPerBatch - 1) / recordsPerBatch, batches);
    EXPECT_EQ(3, batches);
}

// A schema request cancelled after some of its batches were delivered
// leaves no partial result for getSchemaResult.
TEST_F(ApplicationCaseTest, ASchemaRequestCancelledAfterItsFirstBatchesLeavesNoResult) {
    std::string outcome;
    bool left = true;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto text = [&](Atom value) {
            return std::string(qvmplus::UTF8StringCopy(core->atomToString(value)).c_str());
        };
        qvmplus::SQLConnectionObject* connection = openedAsyncConnection(player(), call);
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keepConnection(gc, &connection, sizeof connection);
        auto done = [&] { return !text(call("SqlScenario", "schemaOutcomeText", 0)).empty(); };
        // The cancel must come between the first batch and the end of the
        // reading: a request that ended first is asked again.
        for (int attempt = 0; attempt < 10 && outcome.rfind("error", 0) != 0; attempt++) {
            if (attempt == 0)
                call("SqlScenario", "loadTablesWithColumns", core->intToAtom(4000));
            else
                call("SqlScenario", "reloadSchema", 0);
            const int32_t before = attempt == 0 ? 0 : connection->deliveredSchemaBatches();
            ASSERT_TRUE(pumpUntil(player(),
                                  [&] { return connection->deliveredSchemaBatches() != before || done(); }));
            call("SqlScenario", "cancel", 0);
            ASSERT_TRUE(pumpUntil(player(), done));
            outcome = text(call("SqlScenario", "schemaOutcomeText", 0));
        }
        left = qvmplus::atomGetBoolean(call("SqlScenario", "schemaLeft", 0));
    });
    EXPECT_EQ("event open\n", traced);
    EXPECT_EQ("error 3118", outcome);
    EXPECT_FALSE(left);
}

// Script lets go of two statements while the first one's job runs and the
// second waits behind it: both live until their results are delivered,
// then the collector frees them and every prepared statement is finalized.
// The first job reads as finished once the worker has gone on to the
// second, however late it is first asked.
TEST_F(ApplicationCaseTest, StatementsOutliveTheirJobsAndFinishedJobsStayFinished) {
    std::string outcomes;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto text = [&](Atom value) {
            return std::string(qvmplus::UTF8StringCopy(core->atomToString(value)).c_str());
        };
        qvmplus::SQLConnectionObject* connection = openedAsyncConnection(player(), call);
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keepConnection(gc, &connection, sizeof connection);
        call("SqlScenario", "slowThenQuick", 0);
        HXgc::GCWeakRef* slowRef = weakScenarioObject(call, "slowStatement");
        HXgc::GCWeakRef* quickRef = weakScenarioObject(call, "quickStatement");
        HXgc::GCRoot keepSlowRef(gc, &slowRef, sizeof slowRef);
        HXgc::GCRoot keepQuickRef(gc, &quickRef, sizeof quickRef);
        auto slow = [&] { return slowRef->get<qvmplus::SQLStatementObject>(); };
        auto quick = [&] { return quickRef->get<qvmplus::SQLStatementObject>(); };
        ASSERT_NE(nullptr, slow());
        ASSERT_NE(nullptr, quick());
        // Nothing is delivered until the pump below, so both jobs live.
        qvmplus::SqlOperation* slowJob = slow()->pendingJob();
        qvmplus::SqlOperation* quickJob = quick()->pendingJob();
        ASSERT_NE(nullptr, slowJob);
        ASSERT_NE(nullptr, quickJob);
        EXPECT_FALSE(quickJob->isJobFinished());
        ASSERT_TRUE(waitUntil([&] { return slow()->runningOperation() == slowJob; }));

        call("SqlScenario", "forgetStatements", 0);
        gc->collect(false, true);
        ASSERT_NE(nullptr, slow());
        ASSERT_NE(nullptr, quick());
        // The collection came while the job ran.
        EXPECT_EQ(slowJob, slow()->runningOperation());
        EXPECT_FALSE(quickJob->isJobFinished());

        ASSERT_TRUE(waitUntil([&] { return quickJob->isJobFinished(); }));
        EXPECT_TRUE(slowJob->isJobFinished());

        ASSERT_TRUE(pumpUntil(player(), [&] {
            return text(call("SqlScenario", "outcomeText", 0)).find(' ') != std::string::npos;
        }));
        outcomes = text(call("SqlScenario", "outcomeText", 0));
        EXPECT_EQ(nullptr, slow()->pendingJob());
        gc->collect(false, true);
        EXPECT_EQ(nullptr, slow());
        EXPECT_EQ(nullptr, quick());
        sqlite3* db = connection->handle() ? connection->handle()->handle() : nullptr;
        ASSERT_NE(nullptr, db);
        EXPECT_EQ(nullptr, sqlite3_next_stmt(db, nullptr));
    });
    // Nothing reported as uncaught, no error unheard.
    EXPECT_EQ("event open\n", traced);
    EXPECT_EQ("4000000 1", outcomes);
}

// A statement whose result listener is a closure made inside a for each is
// freed once script lets it go and its result is delivered, though another
// closure of the same scope still listens on the live connection: neither
// the loop's own temporaries nor the block's record of the closures keep it.
TEST_F(ApplicationCaseTest, AStatementListenedToByAClosureOfALoopIsFreedAfterItsResult) {
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        qvmplus::SQLConnectionObject* connection = openedAsyncConnection(player(), call);
        ASSERT_NE(nullptr, connection);
        HXgc::GCRoot keepConnection(gc, &connection, sizeof connection);
        call("SqlScenario", "quickInLoop", 0);
        HXgc::GCWeakRef* quickRef = weakScenarioObject(call, "quickStatement");
        HXgc::GCRoot keepQuickRef(gc, &quickRef, sizeof quickRef);
        ASSERT_TRUE(pumpUntil(player(), [&] {
            return std::string(
                       qvmplus::UTF8StringCopy(core->atomToString(call("SqlScenario", "outcomeText", 0)))
                           .c_str()) == "2";
        }));
        call("SqlScenario", "forgetStatements", 0);
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(nullptr, quickRef->get<qvmplus::SQLStatementObject>());
    });
}

// A store that answers every operation with one code, and for get an item
// of three bytes, bound to a digest when asked.
class AnsweringStore : public EncryptedStoreBackend {
public:
    AnsweringStore(uint32_t code, bool bound) : code_(code), bound_(bound) {}
    uint32_t setItem(const std::string&, const uint8_t*, uint32_t, const std::vector<uint8_t>&) override {
        return code_;
    }
    uint32_t getItem(const std::string&, std::vector<uint8_t>* data, bool* found,
                     std::vector<uint8_t>* hash) override {
        *found = true;
        *data = {1, 2, 3};
        if (bound_) *hash = {'d', 'i', 'g'};
        return code_;
    }
    uint32_t removeItem(const std::string&) override { return code_; }
    uint32_t reset() override { return code_; }

private:
    uint32_t code_;
    bool bound_;
};

class EncryptedLocalStoreCodesTest : public ApplicationCaseTest {
protected:
    // What ElsScenario's functions traced, each run over a store of its
    // own answers: (code, bound, function) in order, in one player.
    struct Step {
        uint32_t code;
        bool bound;
        const char* function;
    };
    std::vector<std::string> withStores(const std::vector<Step>& steps, bool messageTexts = false) {
        player()->application().setApiLevel(33);
        std::vector<std::string> traces;
        const std::string all = run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
            // The error texts with their arguments, as under a debugger.
            core->debuggerAttached = messageTexts;
            auto* store = dynamic_cast<qvmplus::EncryptedLocalStoreClass*>(
                qvmplus::QvmCore::atomToScriptObject(call("ElsScenario", "storeClass", 0)));
            ASSERT_NE(nullptr, store);
            for (const Step& step : steps) {
                store->setBackend(std::make_unique<AnsweringStore>(step.code, step.bound));
                call("ElsScenario", step.function, 0);
                call("ElsScenario", "mark", 0);
            }
        });
        size_t from = 0;
        for (size_t at; (at = all.find("--\n", from)) != std::string::npos; from = at + 3)
            traces.push_back(all.substr(from, at - from));
        if (from < all.size()) traces.push_back(all.substr(from));
        return traces;
    }
};

TEST_F(EncryptedLocalStoreCodesTest, EveryCodeRaisesItsClassAndMessage) {
    struct Row {
        uint32_t code;
        const char* raised;
    };
    const Row rows[] = {
        {1, "vantel.errors::IOError 0 EncryptedLocalStore database access error"},
        {2, "vantel.errors::IOError 0 EncryptedLocalStore internal error"},
        {3, "vantel.errors::MemoryError 0 EncryptedLocalStore is out of memory"},
        {4, "vantel.errors::IllegalOperationError 0 "},
        {5, "Error 0 EncryptedLocalStore may not use publisher IDs passed in from NDL"},
        {6, "vantel.errors::IllegalOperationError 0 An error was encountered while computing the "
            "application's digest."},
        {7, "vantel.errors::IllegalOperationError 0 The EncryptedLocalStore item belongs to an app with a "
            "different digest."},
        {8, "vantel.errors::IOError 0 EncryptedLocalStore is not supported on the current platform"},
        {9, "vantel.errors::IOError 0 EncryptedLocalStore version mismatch"},
        {10, "Error 0 general internal error"},
        {0xFFFFFFFFu, "Error 0 general internal error"},
    };
    std::vector<Step> steps;
    for (const Row& row : rows) steps.push_back({row.code, false, "runAll"});
    steps.push_back({0, false, "runAll"});
    const std::vector<std::string> traces = withStores(steps);
    ASSERT_EQ(steps.size(), traces.size());
    for (size_t i = 0; i < std::size(rows); i++) {
        std::string expected;
        for (const char* op : {"setItem", "getItem", "removeItem", "reset"})
            expected += std::string(op) + " threw " + rows[i].raised + "\n";
        EXPECT_EQ(expected, traces[i]) << "code " << rows[i].code;
    }
    // Code 0 returns normally; get fills a new array at position 0.
    EXPECT_EQ("setItem returned\n"
              "getItem answered 3 bytes at 0\n"
              "getItem returned\n"
              "removeItem returned\n"
              "reset returned\n",
              traces.back());
}

TEST_F(EncryptedLocalStoreCodesTest, NamesAndDataAreCheckedBeforeTheNative) {
    // A store that fails everything: no check may reach it.
    const std::vector<std::string> traces = withStores({{1, false, "argumentChecks"}}, true);
    ASSERT_EQ(1u, traces.size());
    EXPECT_EQ(
        "setItem empty name threw ArgumentError 2085 Error #2085: Parameter name must be non-empty string.\n"
        "setItem null name threw ArgumentError 2007 Error #2007: Parameter name must be non-null.\n"
        "setItem null data threw ArgumentError 2007 Error #2007: Parameter data must be non-null.\n"
        "getItem null name threw ArgumentError 2007 Error #2007: Parameter name must be non-null.\n"
        "removeItem empty name threw ArgumentError 2085 Error #2085: Parameter name must be non-empty "
        "string.\n",
        traces[0]);
}

TEST_F(EncryptedLocalStoreCodesTest, BindingNeedsTheRuntimesDigest) {
    // Without a runtime there is no application digest: a bound item can
    // be neither stored nor read, while an unbound one reads.
    const std::vector<std::string> traces = withStores({{0, false, "setBound"}, {0, true, "runAll"}});
    ASSERT_EQ(2u, traces.size());
    const std::string noDigest = "vantel.errors::IllegalOperationError 0 An error was encountered while "
                                 "computing the application's digest.\n";
    EXPECT_EQ("setItem bound threw " + noDigest, traces[0]);
    EXPECT_EQ("setItem returned\ngetItem threw " + noDigest + "removeItem returned\nreset returned\n",
              traces[1]);
}

// The store of the player without a backend of the test's: the keychain's,
// in a folder of the test, as is the sandbox.
class EncryptedLocalStoreKeychainTest : public ApplicationCaseTest {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("els-keychain-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        ::setenv("NIMBRA_USER_ROOT", (root / "user").c_str(), 1);
        ::setenv("NIMBRA_KEYCHAIN_ROOT", (root / "keychain").c_str(), 1);
        ApplicationCaseTest::SetUp();
    }
    void TearDown() override {
        ApplicationCaseTest::TearDown();
        ::unsetenv("NIMBRA_USER_ROOT");
        ::unsetenv("NIMBRA_KEYCHAIN_ROOT");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(EncryptedLocalStoreKeychainTest, ItemsLiveInTheKeychainAndTheStoreFolderIsMadeOnce) {
    player()->application().setApiLevel(33);
    std::string folder, again;
    const std::string traced = run(kSandboxApplication, [&](PlayerQvmCore*, const Call& call) {
        auto* store = dynamic_cast<qvmplus::EncryptedLocalStoreClass*>(
            qvmplus::QvmCore::atomToScriptObject(call("ElsScenario", "storeClass", 0)));
        ASSERT_NE(nullptr, store);
        call("ElsScenario", "roundTrip", 0);
        folder = store->storeFolder();
        call("ElsScenario", "roundTrip", 0);
        again = store->storeFolder();
    });
    EXPECT_EQ("read back 'abc'\nread back 'abc'\n", traced);
    // From API level 21: the application support folder, the item scope,
    // "ELS"; the folder made, the last component only named.
    const std::filesystem::path els = root / "user/Library/Application Support/com.example.tiles/ELS";
    EXPECT_EQ((els / "PrivateEncryptedData").string(), folder);
    EXPECT_EQ(folder, again);
    EXPECT_TRUE(std::filesystem::is_directory(els));
    EXPECT_FALSE(std::filesystem::exists(els / "PrivateEncryptedData"));
    // The items are the keychain's, outside the sandbox.
    EXPECT_TRUE(std::filesystem::exists(root / "keychain/key"));
    EXPECT_TRUE(std::filesystem::is_empty(els));
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// File scenarios in a sandbox folder of the test's own, made the
// application's sandbox root for the test's file managers.
class FileScenarioTest : public ApplicationCaseTest {
protected:
    void SetUp() override {
        ApplicationCaseTest::SetUp();
        char folder[] = "/tmp/file-scenario-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        root = folder;
        setenv("NIMBRA_USER_ROOT", folder, 1);
    }
    void TearDown() override {
        ApplicationCaseTest::TearDown();
        unsetenv("NIMBRA_USER_ROOT");
        std::filesystem::remove_all(root);
    }
    static Atom text(PlayerQvmCore* core, const std::string& s) {
        return core->stringFromUTF8(s.data(), int32_t(s.size()))->atom();
    }
    static std::string textOf(PlayerQvmCore* core, Atom a) {
        return qvmplus::UTF8StringCopy(core->atomToString(a)).c_str();
    }
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // The scenario's log once it holds n events (or 30 s went by), then a
    // few more passes, so that an event too many shows.
    std::string logAfter(PlayerQvmCore* core, const Call& call, int32_t n) {
        pumpUntil(player(), [&] { return qvmplus::atomGetInt(call("FileScenario", "count", 0)) >= n; });
        for (int i = 0; i < 20; i++) player()->async().pumpMessages(10);
        return textOf(core, call("FileScenario", "log", 0));
    }
    std::string root;
};

// NativeProcess may start a file that a registered process-launch handler
// runs, offered by its canonical path (a link to the program counts); with
// the handler gone, or for another file or null, it may not.
TEST_F(FileScenarioTest, ExecutablesAreTheFilesARegisteredLaunchHandlerRuns) {
    static std::string program;
    program = std::filesystem::canonical(root).string() + "/tool";
    writeFile(program, "#!/bin/sh\n");
    std::filesystem::create_symlink(program, root + "/link");
    static const NativeExtensionTaskHandler handler{
        [](const NativeExtensionTaskHandler*, const char* path) { return path == program ? 1 : 0; }, nullptr};
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto answer = [&](const std::string& path) {
            return textOf(core, call("FileScenario", "validExecutable", text(core, path)));
        };
        EXPECT_EQ("false false", answer(program));
        registerTaskHandler(&handler);
        EXPECT_EQ("true false", answer(program));
        EXPECT_EQ("true false", answer(root + "/link"));
        EXPECT_EQ("false false", answer(root + "/other"));
        unregisterTaskHandler(&handler);
        EXPECT_EQ("false false", answer(program));
    });
}

// The File class answers the application's and the publisher's ids as the
// runtime set them; no publisher id reads as "".
TEST_F(FileScenarioTest, TheClassAnswersTheApplicationAndPublisherIds) {
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto* files = dynamic_cast<qvmplus::FileClass*>(
            qvmplus::QvmCore::atomToScriptObject(call("FileScenario", "fileClass", 0)));
        ASSERT_NE(files, nullptr);
        EXPECT_EQ("com.example.tiles ",
                  textOf(core, files->_getAppId()->atom()) + " " + textOf(core, files->_getPubId()->atom()));
        core->setPublisherId(core->internStaticLatin1("4F2A9C01B7E3D56A8B0C1D2E3F405162738495A6.1"));
        EXPECT_EQ("4F2A9C01B7E3D56A8B0C1D2E3F405162738495A6.1", textOf(core, files->_getPubId()->atom()));
    });
}

// A link in the storage folder that leads out of the sandbox: the path of
// a file under it stays in the storage folder (its URL an app-storage:
// one), but the file manager follows the link and refuses to read or write
// there; the same file under a real folder is read.
TEST_F(FileScenarioTest, ALinkOutOfTheStorageFolderIsRefusedWhenFollowed) {
    char folder[] = "/tmp/file-outside-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string outside = folder;
    writeFile(outside + "/secret.txt", "secret");
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        const std::string store = textOf(core, call("FileScenario", "storagePath", 0));
        ASSERT_EQ(0u, store.find(root)) << store;
        std::filesystem::create_directories(store);
        std::filesystem::create_symlink(outside, store + "/out");
        call("FileScenario", "throughStorageLink", 0);
        EXPECT_EQ("url app-storage:/out/secret.txt\nread 3001\nwrite 3001",
                  textOf(core, call("FileScenario", "log", 0)));
        EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));

        std::filesystem::remove(store + "/out");
        std::filesystem::create_directories(store + "/out");
        writeFile(store + "/out/secret.txt", "mine");
        call("FileScenario", "clear", 0);
        call("FileScenario", "throughStorageLink", 0);
        EXPECT_EQ("url app-storage:/out/secret.txt\nread mine\nwritten",
                  textOf(core, call("FileScenario", "log", 0)));
    });
    std::filesystem::remove_all(outside);
}

// A platform clipboard of the tests that keeps what is written to it: the
// last file-promise list and object reference (the test roots their slots)
// and the bytes of each format.
void* keptPromiseList = nullptr;
class KeepingClipboard : public PlatformEClipboard {
public:
    using PlatformEClipboard::PlatformEClipboard;
    static PlatformEClipboard* create(void* owner, uint8_t kind) { return new KeepingClipboard(owner, kind); }
    bool supportsFilePromise() override { return true; }
    void* filePromiseList() override { return keptPromiseList; }
    void putFilePromiseList(void* list) override { keptPromiseList = list; }
    std::vector<std::string> formats() override { return keptFormats; }
    std::optional<std::string> getString() override { return std::nullopt; }
    // An application format: one reference (the test's root scans it) and
    // the bytes of each format.
    uintptr_t getObjectReference() override { return keptReference; }
    void putObjectReference(uintptr_t value) override { keptReference = value; }
    std::optional<std::vector<uint8_t>> getByteArray(const char* format) override {
        auto found = bytes_.find(format);
        if (found == bytes_.end()) return std::nullopt;
        return found->second;
    }
    void putByteArray(const char* format, const std::vector<uint8_t>& bytes) override {
        bytes_[format] = bytes;
    }
    static uintptr_t keptReference;
    static std::vector<std::string> keptFormats;

private:
    std::map<std::string, std::vector<uint8_t>> bytes_;
};
uintptr_t KeepingClipboard::keptReference = PlatformEClipboard::kUndefinedValue;
std::vector<std::string> KeepingClipboard::keptFormats;

// The web-page view names the clipboard's formats by their MIME types; a
// format of the application's own keeps its name.
TEST_F(FileScenarioTest, AWebPageViewNamesTheClipboardsFormatsByTheirTypes) {
    CTGlobals::setClipboardFactory(KeepingClipboard::create);
    KeepingClipboard::keptFormats = {"nimbra:text",   "nimbra:html",      "nimbra:url",
                                     "nimbra:bitmap", "nimbra:file list", "app:x"};
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        EXPECT_EQ("text/plain text/html text/uri-list image/x-vnd.corvane.nimbra.bitmap "
                  "application/x-vnd.corvane.nimbra.file-list app:x",
                  textOf(core, call("FileScenario", "webPageTypes", 0)));
    });
    KeepingClipboard::keptFormats.clear();
    CTGlobals::setClipboardFactory(nullptr);
}

// An application format read back by each transfer mode: the object itself
// or a copy of it made from its serialized bytes; without the bytes
// "cloneOnly" gives null; a mode outside the four is an error.
TEST_F(FileScenarioTest, AnApplicationFormatReadsBackByEachTransferMode) {
    CTGlobals::setClipboardFactory(KeepingClipboard::create);
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        HXgc::GCRoot root(core->gc(), &KeepingClipboard::keptReference,
                          sizeof KeepingClipboard::keptReference);
        EXPECT_EQ("originalPreferred true 1\noriginalOnly true 1\nclonePreferred false 1\ncloneOnly false 1\n"
                  "cloneOnly of an unserializable null\nsideways: Illegal value for transferMode: sideways",
                  textOf(core, call("FileScenario", "transferModes", 0)));
        KeepingClipboard::keptReference = PlatformEClipboard::kUndefinedValue;
    });
    CTGlobals::setClipboardFactory(nullptr);
}

TEST_F(FileScenarioTest, TheClipboardKeepsWrappedPromisesAndGivesThePromisesBack) {
    keptPromiseList = nullptr;
    CTGlobals::setClipboardFactory(KeepingClipboard::create);
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        HXgc::GCRoot root(core->gc(), &keptPromiseList, sizeof keptPromiseList);
        EXPECT_EQ("a/../b: Invalid relativePath, stored 0\nset true\nback 2 true true",
                  textOf(core, call("FileScenario", "promisesOnAClipboard", 0)));
        keptPromiseList = nullptr;
    });
    CTGlobals::setClipboardFactory(nullptr);
}

// The clipboard's wrapper of a file promise, its native half observed: the
// five entry points handed over at construction; close before open closes
// the promise and touches no source; open listens to an asynchronous
// source and hands its reports on as plain calls (counts wrapped to 32
// bits, NaN as 0); close stops listening; a source-less promise gets no
// listeners.
TEST_F(FileScenarioTest, AFilePromiseWrapperHandsItsSourcesReportsToTheNativeHalf) {
    std::vector<std::string> heard;
    qvmplus::FilePromiseWrapperObject::setObserver(
        [&](qvmplus::FilePromiseWrapperObject*, const std::string& line) { heard.push_back(line); });
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        auto wrap = [&](Atom promise) {
            qvmplus::Toplevel* toplevel = qvmplus::QvmCore::atomToScriptObject(promise)->toplevel();
            Atom argv[2] = {qvmplus::nullObjectAtom, promise};
            return dynamic_cast<qvmplus::FilePromiseWrapperObject*>(qvmplus::QvmCore::atomToScriptObject(
                core->playerClass(toplevel, "vantel.desktop:FilePromiseWrapper")->construct(1, argv)));
        };
        auto invoke = [&](qvmplus::FilePromiseWrapperObject* w, int entry) {
            Atom self[1] = {qvmplus::nullObjectAtom};
            return w->entryPoint(entry)->call(0, self);
        };
        qvmplus::FilePromiseWrapperObject* wrapper =
            wrap(call("FileScenario", "promiseOf", text(core, "a/b.txt")));
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(std::vector<std::string>{"init 5"}, heard);
        EXPECT_EQ("a/b.txt", textOf(core, invoke(wrapper, 3)));
        EXPECT_EQ(qvmplus::trueAtom, invoke(wrapper, 4));

        invoke(wrapper, 1);
        EXPECT_EQ("close", textOf(core, call("FileScenario", "promiseAsked", 0)));
        EXPECT_EQ("false", textOf(core, call("FileScenario", "sourceReports", 0)));
        EXPECT_EQ(std::vector<std::string>{"init 5"}, heard);

        EXPECT_NE(qvmplus::nullObjectAtom, invoke(wrapper, 0));
        EXPECT_EQ("true", textOf(core, call("FileScenario", "sourceReports", 0)));
        EXPECT_EQ((std::vector<std::string>{"init 5", "progress 1 0", "event open", "ioError gone 2032",
                                            "httpStatus 404"}),
                  heard);
        invoke(wrapper, 1);
        EXPECT_EQ("false", textOf(core, call("FileScenario", "sourceReports", 0)));
        EXPECT_EQ(5u, heard.size()) << "nothing after close";
        EXPECT_EQ("close open close", textOf(core, call("FileScenario", "promiseAsked", 0)));

        heard.clear();
        qvmplus::FilePromiseWrapperObject* sourceless =
            wrap(call("FileScenario", "promiseOf", text(core, "none")));
        ASSERT_NE(nullptr, sourceless);
        EXPECT_EQ(qvmplus::nullObjectAtom, invoke(sourceless, 0));
        invoke(sourceless, 1);
        EXPECT_EQ("open close", textOf(core, call("FileScenario", "promiseAsked", 0)));
        EXPECT_EQ(std::vector<std::string>{"init 5"}, heard);
    });
    qvmplus::FilePromiseWrapperObject::setObserver(nullptr);
}

TEST_F(FileScenarioTest, AsynchronousOperationsReportOnceAndOneAtATime) {
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        writeFile(root + "/d.txt", "x");
        call("FileScenario", "deleteTwice", text(core, root + "/d.txt"));
        EXPECT_EQ("second deleteFileAsync 2037\ncomplete", logAfter(core, call, 2));
        EXPECT_FALSE(std::filesystem::exists(root + "/d.txt"));
        call("FileScenario", "deleteAgain", 0);
        EXPECT_EQ("second deleteFileAsync 2037\ncomplete\nioError 3003", logAfter(core, call, 3))
            << "accepted after complete; the file is gone by now";

        call("FileScenario", "clear", 0);
        std::filesystem::create_directories(root + "/a/sub");
        writeFile(root + "/a/one", "1");
        writeFile(root + "/a/two words", "2");
        writeFile(root + "/a/.hidden", "3");
        call("FileScenario", "listAsync", text(core, root + "/a/one"));
        EXPECT_EQ("directoryListing []", logAfter(core, call, 1)) << "a file lists as nothing";
        call("FileScenario", "listAsync", text(core, root + "/none"));
        EXPECT_EQ("directoryListing []\nioError 3003", logAfter(core, call, 2));

        // The listing against Python's.
        call("FileScenario", "clear", 0);
        call("FileScenario", "listAsync", text(core, root + "/a"));
        const std::string listed = logAfter(core, call, 1);
        const char* chosen = std::getenv("NIMBRA_PYTHON3");
        const std::string python = chosen && *chosen ? chosen : "/usr/bin/python3";
        const std::string command =
            python + " -c 'import os, sys; print(\" \".join(sorted(os.listdir(sys.argv[1]))))' " + root +
            "/a";
        FILE* oracle = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, oracle);
        char line[512] = {};
        ASSERT_NE(nullptr, std::fgets(line, sizeof line, oracle));
        ASSERT_EQ(0, pclose(oracle));
        std::string names = line;
        if (!names.empty() && names.back() == '\n') names.pop_back();
        EXPECT_EQ(".hidden one sub two words", names);
        EXPECT_EQ("directoryListing [" + names + "]", listed);

        // Into the source's own sub-folder: refused before anything is
        // copied. A move cancelled at once reports nothing (whether it
        // took place depends on whether the worker had begun it); the
        // listing after it shows the worker got past it.
        call("FileScenario", "clear", 0);
        call("FileScenario", "copyAsync", text(core, root + "/a|" + root + "/a/sub/copy"));
        EXPECT_EQ("ioError 3014", logAfter(core, call, 1));
        EXPECT_FALSE(std::filesystem::exists(root + "/a/sub/copy"));
        call("FileScenario", "moveThenCancel", text(core, root + "/a/one|" + root + "/moved"));
        call("FileScenario", "listAsync", text(core, root + "/a/sub"));
        EXPECT_EQ("ioError 3014\ndirectoryListing []", logAfter(core, call, 2));
        EXPECT_NE(std::filesystem::exists(root + "/a/one"), std::filesystem::exists(root + "/moved"))
            << "moved or not, the file is in one place";

        // A copy of a tree, the tree deleted with its contents, a file of
        // the copy moved to the trash: each "complete" starts the next.
        call("FileScenario", "clear", 0);
        std::filesystem::create_directories(root + "/tree/inner");
        writeFile(root + "/tree/inner/x", "x");
        writeFile(root + "/tree/leaf", "leaf");
        call("FileScenario", "otherKinds", text(core, root));
        EXPECT_EQ("copied\ndeleted the tree\ntrashed", logAfter(core, call, 3));
        EXPECT_FALSE(std::filesystem::exists(root + "/tree"));
        EXPECT_EQ("x", contentOf(root + "/copy/inner/x"));
        EXPECT_FALSE(std::filesystem::exists(root + "/copy/leaf"));
    });
}

TEST_F(FileScenarioTest, AsynchronousStreamsReportInOrder) {
    run(kSandboxApplication, [&](PlayerQvmCore* core, const Call& call) {
        writeFile(root + "/empty", "");
        call("FileScenario", "readAsync", text(core, root + "/empty"));
        EXPECT_EQ("complete\nbytesAvailable 0\nreadByte 2030\nclose", logAfter(core, call, 4));

        call("FileScenario", "clear", 0);
        call("FileScenario", "readAsync", text(core, root + "/missing"));
        EXPECT_EQ("ioError 3003", logAfter(core, call, 1)) << "and nothing else";
        EXPECT_FALSE(std::filesystem::exists(root + "/missing"));

        // "progress" as the bytes arrive, the last one at the whole file,
        // then "complete" and "close".
        call("FileScenario", "clear", 0);
        writeFile(root + "/twenty", std::string(20000, 't'));
        call("FileScenario", "readWithProgress", text(core, root + "/twenty"));
        const std::string heard = logAfter(core, call, 4);
        const size_t complete = heard.find("complete\n");
        ASSERT_NE(std::string::npos, complete) << heard;
        EXPECT_EQ("complete\nread 20000, position 20000\nclose", heard.substr(complete));
        EXPECT_EQ(0u, heard.find("progress ")) << heard;
        EXPECT_NE(std::string::npos, heard.find("progress 20000/20000\ncomplete")) << heard;
        for (std::stringstream lines(heard.substr(0, complete)); !lines.eof();) {
            std::string line;
            std::getline(lines, line);
            if (!line.empty()) {
                EXPECT_EQ(0u, line.find("progress ")) << "only progress before complete: " << line;
            }
        }

        // Nobody keeps the stream; its "complete" still comes.
        call("FileScenario", "clear", 0);
        writeFile(root + "/some", std::string(20000, 's'));
        call("FileScenario", "readDropped", text(core, root + "/some"));
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ("complete", logAfter(core, call, 1));

        // 10 MB written behind the script: the copy equals the source, and
        // the pending count of each "outputProgress" falls to 0.
        call("FileScenario", "clear", 0);
        std::string bytes(10u << 20, '\0');
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char((i * 2654435761u) >> 13);
        writeFile(root + "/source", bytes);
        call("FileScenario", "writeAsync", text(core, root + "/source|" + root + "/out/copy"));
        EXPECT_EQ("close", logAfter(core, call, 1));
        EXPECT_EQ(0, std::system(("cmp -s " + root + "/source " + root + "/out/copy").c_str()));
        std::stringstream pendings(textOf(core, call("FileScenario", "pendingCounts", 0)));
        uint64_t previous = UINT64_MAX, last = UINT64_MAX;
        int32_t reports = 0;
        for (std::string item; pendings >> item; reports++) {
            const uint64_t pending = std::stoull(item.substr(0, item.find('/')));
            EXPECT_EQ(std::to_string(bytes.size()), item.substr(item.find('/') + 1));
            EXPECT_LE(pending, previous);
            previous = last = pending;
        }
        EXPECT_GE(reports, 2);
        EXPECT_EQ(0u, last);

        // The backup exclusion as the file system keeps it.
        call("FileScenario", "clear", 0);
        call("FileScenario", "preventBackup", text(core, root + "/kept"));
        EXPECT_EQ("stored true, exists false\nmade true, preventBackup true", logAfter(core, call, 2));
        FILE* attribute = popen(
            ("getfattr --absolute-names --only-values -n user.nimbra.excludedFromBackup " + root + "/kept")
                .c_str(),
            "r");
        ASSERT_NE(nullptr, attribute);
        char value[16] = {};
        EXPECT_NE(nullptr, std::fgets(value, sizeof value, attribute));
        EXPECT_EQ(0, pclose(attribute));
        EXPECT_STREQ("1", value);

        // A sparse file 5 GB long: more than 32 bits are available.
        const std::string sparse = root + "/sparse";
        writeFile(sparse, "");
        ASSERT_EQ(0, ::truncate(sparse.c_str(), off_t(5) << 30));
        EXPECT_EQ(4294967295.0,
                  core->atomToNumber(call("FileScenario", "bytesAvailableOf", text(core, sparse))));
    });
}

} // namespace
} // namespace player::testing
