// The delegate over a recording host: the first entry on a later run-loop
// pass, the pump's budget and its one pass for many notifications (also from
// other threads), URLs and files before and after the entry, the redraw
// timer, and termination once with the requested status.
#include <cmath>
#include <thread>

#include "host/foundation/PropertyList.h"
#include "host/uikit/Application.h"
#include "host/uikit/Pasteboard.h"
#include "player/telemetry/TelemetryConfig.h"
#include "shell/app/CTAppController.h"
#include "shell/app/CompanionSettings.h"
#include "shell/support/tests/ShellFixture.h"

namespace ctshell {
namespace {

struct RecordingHost : AppControllerHost {
    bool enterPlayer(const std::function<void()>& work) override {
        calls.push_back("enter");
        if (refuseEntry) return false;
        work();
        return true;
    }
    int32_t apiLevel() override { return level; }
    double frameRate() override { return fps; }
    bool processMessages(int32_t budgetMillis) override {
        budgets.push_back(budgetMillis);
        return !refuseEntry;
    }
    void loadApplicationAndContent(const std::vector<std::string>& arguments) override {
        calls.push_back("load");
        loadedWith = arguments;
    }
    void setActive(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    bool dispatchInvoke(const InvokeRequest& request) override {
        invokes.push_back(request);
        return cancelInvoke;
    }
    void closeForTermination() override { calls.push_back("close+exiting"); }
    void releaseMemory() override { calls.push_back("release"); }
    void markStageDirty() override { calls.push_back("dirty"); }
    void runExitCleanup() override { calls.push_back("cleanup"); }
    void exitProcess(int32_t status) override { exits.push_back(status); }
    bool compatibilityFlag() override { return compatible; }
    void restartAnimation(bool onTimer) override { calls.push_back(onTimer ? "timer" : "display link"); }
    void setPlayerActive(bool active) override { calls.push_back(active ? "activate" : "deactivate"); }
    void setPlayerIsActive(bool active) override { calls.push_back(active ? "isActive" : "!isActive"); }
    void accountFrameTime() override { calls.push_back("frame time"); }
    bool debuggerAlertShowing() override { return false; }
    void sendOffscreen() override { calls.push_back("offscreen"); }
    void sendOnscreen() override { calls.push_back("onscreen"); }
    void pausePlayer() override { calls.push_back("pause"); }
    void resumePlayer() override { calls.push_back("resume"); }
    void dispatchSuspend() override { calls.push_back("suspend"); }
    int32_t soundsPlaying() override { return sounds; }
    bool executeInBackground() override { return background; }
    void scrollEditedTextIntoView() override {}
    bool isLocationUpdateEnabled() override { return locationUpdates; }
    void noteAppDidBecomeActive() override { calls.push_back("controller active"); }

    int32_t level = 33;
    double fps = 24;
    bool refuseEntry = false;
    bool cancelInvoke = false;
    bool compatible = false, background = false, locationUpdates = false;
    int32_t sounds = 0;
    std::vector<std::string> calls;
    std::vector<int32_t> budgets;
    std::vector<std::string> loadedWith;
    std::vector<InvokeRequest> invokes;
    std::vector<int32_t> exits;
};

class AppControllerTest : public ShellTest {
protected:
    void runPasses() { hostfoundation::RunLoop::main().runFor(0.01); }
    RecordingHost host;
};

TEST_F(AppControllerTest, BudgetIsAboutThreeFramePeriods) {
    EXPECT_EQ(CTAppController::asyncBudgetMillis(24), 126);
    EXPECT_EQ(CTAppController::asyncBudgetMillis(30), 101);
    EXPECT_EQ(CTAppController::asyncBudgetMillis(60), 50);
    EXPECT_EQ(CTAppController::asyncBudgetMillis(0), 0);
    EXPECT_EQ(CTAppController::asyncBudgetMillis(std::nan("")), 0);
    EXPECT_EQ(CTAppController::asyncBudgetMillis(1e-9), INT32_MAX);
}

TEST_F(AppControllerTest, TheRuntimeIsEnteredOnALaterPass) {
    CTAppController app(host, descriptor(), {"tiles", "-RegisterForSystemEvents", "--", "x"});
    app.applicationDidFinishLaunching();
    EXPECT_FALSE(app.haveEnteredQvm());
    EXPECT_TRUE(host.calls.empty());
    runPasses();
    EXPECT_TRUE(app.haveEnteredQvm());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"enter", "load", "active"}));
    EXPECT_EQ(host.loadedWith, (std::vector<std::string>{"tiles", "--", "x"}));
}

TEST_F(AppControllerTest, NotificationsGiveOnePass) {
    CTAppController app(host, descriptor(), {"tiles"});
    app.notifyASyncMessages();
    std::thread other([&] { app.notifyASyncMessages(); });
    other.join();
    EXPECT_TRUE(app.asyncNotificationPending());
    runPasses();
    EXPECT_EQ(host.budgets, std::vector<int32_t>{126});
    EXPECT_FALSE(app.asyncNotificationPending());
    app.notifyASyncMessages();
    runPasses();
    EXPECT_EQ(host.budgets.size(), 2u);
    // A refused heap leaves the flag set, so nothing more is scheduled.
    host.refuseEntry = true;
    app.notifyASyncMessages();
    runPasses();
    EXPECT_TRUE(app.asyncNotificationPending());
    app.notifyASyncMessages();
    runPasses();
    EXPECT_EQ(host.budgets.size(), 3u);
}

TEST_F(AppControllerTest, APassQueuedForAControllerThatWentDoesNothing) {
    {
        CTAppController app(host, descriptor(), {"tiles"});
        app.notifyASyncMessages();
        app.applicationDidFinishLaunching();
    }
    runPasses();
    EXPECT_TRUE(host.budgets.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(AppControllerTest, UrlsBeforeAndAfterTheEntry) {
    CTAppDescriptor& d = descriptor();
    CTAppController app(host, d, {"tiles"});
    app.openUrl("tiles://early", "dev.other", std::nullopt);
    EXPECT_TRUE(host.invokes.empty());
    EXPECT_EQ(d.urlToOpen(), "tiles://early");
    EXPECT_EQ(d.sourceApp(), "dev.other");
    app.enterQVM();
    for (int32_t level : {24, 25}) {
        host.level = level;
        app.openUrl("tiles://late", std::nullopt, std::nullopt);
    }
    ASSERT_EQ(host.invokes.size(), 2u);
    EXPECT_EQ(host.invokes[0].arguments.size(), 1u);
    EXPECT_EQ(host.invokes[0].reason, std::nullopt);
    EXPECT_EQ(host.invokes[1].arguments.size(), 3u);
    EXPECT_EQ(host.invokes[1].reason, "openUrl");
    EXPECT_EQ(d.urlToOpen(), "tiles://early");
}

TEST_F(AppControllerTest, FilesBeforeTheEntryOnlyWithAProcessSerialArgument) {
    CTAppController dropping(host, descriptor(), {"tiles", "-x"});
    dropping.openFiles({"/a"});
    EXPECT_TRUE(dropping.openQueue().empty());

    CTAppController app(host, descriptor(), {"tiles", "-psn_0_7", "-y"});
    app.openFiles({"/a", "/b"});
    EXPECT_EQ(app.openQueue(), (std::vector<std::string>{"/a", "/b"}));
    app.enterQVM();
    EXPECT_EQ(host.loadedWith, (std::vector<std::string>{"tiles", "/a", "/b"}));
    EXPECT_TRUE(app.openQueue().empty());
    host.cancelInvoke = true;
    app.openFiles({"/c"});
    ASSERT_EQ(host.invokes.size(), 1u);
    EXPECT_EQ(host.invokes[0].arguments, (std::vector<std::optional<std::string>>{"/c"}));
    EXPECT_EQ(host.invokes[0].reason, std::nullopt);
    EXPECT_TRUE(app.lastInvokeEventCancelled());
}

TEST_F(AppControllerTest, RedrawTimerAndMemoryWarning) {
    CTAppController app(host, descriptor(), {"tiles"});
    app.startRedrawTimer(250);
    EXPECT_TRUE(app.redrawTimerArmed());
    hostfoundation::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(host.calls.empty());
    hostfoundation::RunLoop::main().runFor(0.1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"dirty"});
    EXPECT_FALSE(app.redrawTimerArmed());
    app.startRedrawTimer(250);
    app.stopRedrawTimer();
    hostfoundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(host.calls.size(), 1u);
    app.applicationDidReceiveMemoryWarning();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"dirty", "enter", "release"}));
}

TEST_F(AppControllerTest, TerminationRunsOnceWithTheRequestedStatus) {
    CTAppController app(host, descriptor(), {"tiles"});
    app.startRedrawTimer(250);
    app.setInSystemInitiatedExitSequence(true);
    app.setExitCode(3);
    EXPECT_FALSE(app.inSystemInitiatedExitSequence());
    app.applicationWillTerminate();
    app.applicationWillTerminate();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"enter", "close+exiting", "cleanup"}));
    EXPECT_EQ(host.exits, std::vector<int32_t>{3});
    EXPECT_TRUE(app.inSystemInitiatedExitSequence());
    EXPECT_FALSE(app.redrawTimerArmed());
}

TEST_F(AppControllerTest, TerminationRefusedByThePlayerEndsThere) {
    CTAppController app(host, descriptor(), {"tiles"});
    host.refuseEntry = true;
    app.applicationWillTerminate();
    EXPECT_EQ(host.calls, std::vector<std::string>{"enter"});
    EXPECT_TRUE(host.exits.empty());
}

TEST_F(AppControllerTest, CompanionSettingsOnlyInDebugFromTheNamedBoardAsStrings) {
    std::vector<std::string> lines;
    auto collect = [&](const std::string& key, const std::string& value) {
        lines.push_back(key + " = " + value);
    };
    hostfoundation::PropertyValue::Dictionary settings{
        {"TelemetryAddress", "10.0.0.2"},      {"TelemetryPort", "7934"},
        {"GCAllocationTracesThreshold", "77"}, {"SamplerEnabled", true},
        {"CommandToRun", "rm -rf /"},          {"CPUCapture", "on\nCommandToRun = x"}};
    std::string xml, error;
    ASSERT_TRUE(hostfoundation::PropertyList::write(settings, &xml, &error)) << error;
    // On the general board nothing is read.
    hostuikit::Pasteboard::general().setData(kCompanionSettingsType, {xml.begin(), xml.end()});
    EXPECT_EQ(readCompanionSettings(true, collect), 0);
    hostuikit::Pasteboard* board = hostuikit::Pasteboard::named(kCompanionPasteboardName, true);
    ASSERT_NE(board, nullptr);
    board->setData(kCompanionSettingsType, {xml.begin(), xml.end()});
    EXPECT_EQ(readCompanionSettings(false, collect), 0);
    // TelemetryPort is no key of the configuration.
    EXPECT_EQ(readCompanionSettings(true, collect), 2);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"GCAllocationTracesThreshold = 77", "TelemetryAddress = 10.0.0.2"}));
    // Bytes that are no property list, or a list that is no dictionary.
    board->setData(kCompanionSettingsType, {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    EXPECT_EQ(readCompanionSettings(true, collect), 0);
    std::string array;
    ASSERT_TRUE(hostfoundation::PropertyList::write(hostfoundation::PropertyValue::Array{"TelemetryPort"},
                                                    &array, &error));
    board->setData(kCompanionSettingsType, {array.begin(), array.end()});
    EXPECT_EQ(readCompanionSettings(true, collect), 0);
    hostuikit::Pasteboard::remove(kCompanionPasteboardName);
    EXPECT_EQ(readCompanionSettings(true, collect), 0);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(AppControllerTest, CompanionSettingsSetAllNineKeysOnTheGlobalConfiguration) {
    hostfoundation::PropertyValue::Dictionary settings{{"TelemetryAddress", "10.0.0.9:4000"},
                                                       {"TelemetryPassword", "pw"},
                                                       {"SamplerEnabled", "standby"},
                                                       {"Zeziz3ACapture", "on"},
                                                       {"DisplayObjectCapture", "yes"},
                                                       {"CPUCapture", "1"},
                                                       {"ScriptObjectAllocationTraces", "true"},
                                                       {"AllGCAllocationTraces", "on"},
                                                       {"GCAllocationTracesThreshold", "-12x"}};
    std::string xml, error;
    ASSERT_TRUE(hostfoundation::PropertyList::write(settings, &xml, &error)) << error;
    hostuikit::Pasteboard* board = hostuikit::Pasteboard::named(kCompanionPasteboardName, true);
    ASSERT_NE(board, nullptr);
    board->setData(kCompanionSettingsType, {xml.begin(), xml.end()});
    player::TelemetryConfig::releaseGlobal();
    EXPECT_EQ(applyCompanionSettings(true), 9);
    hostuikit::Pasteboard::remove(kCompanionPasteboardName);
    const player::TelemetryConfig& global = player::TelemetryConfig::global();
    EXPECT_EQ(global.host, "10.0.0.9");
    EXPECT_EQ(global.port, 4000);
    EXPECT_EQ(global.password, "pw");
    EXPECT_TRUE(global.samplerEnabled && global.zeziz3ACapture && global.displayObjectCapture &&
                global.cpuCapture && global.scriptObjectAllocationTraces && global.allGCAllocationTraces);
    EXPECT_EQ(global.gcAllocationTracesThreshold, -12);
    player::TelemetryConfig::releaseGlobal();
}

} // namespace
} // namespace ctshell

namespace ctshell {
namespace {

class LifecycleTest : public AppControllerTest {
protected:
    void SetUp() override {
        AppControllerTest::SetUp();
        hostuikit::Application::shared().clearCallLog();
    }
    std::vector<std::string> only(std::initializer_list<const char*> names) const {
        std::vector<std::string> picked;
        for (const std::string& call : host.calls)
            for (const char* name : names)
                if (call == name) picked.push_back(call);
        return picked;
    }
    const std::vector<std::string>& appLog() { return hostuikit::Application::shared().callLog(); }
};

TEST_F(LifecycleTest, TwoResignationsAndOneActivationGiveOneEventEach) {
    CTAppController app(host, descriptor(), {"tiles"});
    app.startRedrawTimer(250);
    app.applicationWillResignActive();
    app.applicationWillResignActive();
    EXPECT_TRUE(app.inResignation());
    EXPECT_FALSE(app.redrawTimerArmed());
    app.applicationDidBecomeActive();
    EXPECT_EQ(only({"activate", "deactivate"}), (std::vector<std::string>{"deactivate", "activate"}));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"enter", "deactivate", "frame time", "offscreen", "!isActive",
                                        "enter", "isActive", "onscreen", "activate", "controller active"}));
    // Each activation sends an invoke without arguments or reason.
    ASSERT_EQ(host.invokes.size(), 1u);
    EXPECT_TRUE(host.invokes[0].arguments.empty());
    EXPECT_EQ(host.invokes[0].reason, std::nullopt);
}

TEST_F(LifecycleTest, AnActivationAloneOnlyResetsTheBadge) {
    CTAppController app(host, descriptor(), {"tiles"});
    app.applicationDidBecomeActive();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(appLog(), std::vector<std::string>{"badge 0"});
}

TEST_F(LifecycleTest, CompatibleContentIsDrivenFromTheTimerWhileInactive) {
    host.compatible = true;
    CTAppController app(host, descriptor(), {"tiles"});
    app.applicationWillResignActive();
    app.applicationDidBecomeActive();
    EXPECT_EQ(only({"timer", "display link"}), (std::vector<std::string>{"timer", "display link"}));
}

TEST_F(LifecycleTest, BackgroundCases) {
    struct Case {
        const char* modes;
        int32_t sounds;
        bool location, background;
        std::vector<std::string> outcome;
    } cases[] = {
        {"[\"audio\"]", 1, false, false, {}},
        {"[\"audio\", \"location\"]", 0, true, false, {}},
        {"[\"audio\"]", 0, false, false, {"suspend", "pause"}},
        {"[\"location\"]", 2, false, false, {"suspend", "pause"}},
        {"[]", 0, false, true, {}},
    };
    for (const Case& c : cases) {
        writeInfo(std::string("{\"UIBackgroundModes\": ") + c.modes + "}");
        hostfoundation::Bundle::setMainBundlePath(bundlePath.string());
        host = RecordingHost();
        host.sounds = c.sounds;
        host.locationUpdates = c.location;
        host.background = c.background;
        CTAppController app(host, descriptor(), {"tiles"});
        app.applicationDidEnterBackground();
        EXPECT_EQ(only({"suspend", "pause"}), c.outcome) << c.modes << " " << c.sounds;
        EXPECT_EQ(app.isBackgroundTaskRunning(), c.background) << c.modes;
        EXPECT_EQ(app.playerWasPaused(), !c.outcome.empty());
        // Activation resumes a paused player.
        app.applicationDidBecomeActive();
        EXPECT_EQ(only({"resume"}).size(), c.outcome.empty() ? 0u : 1u) << c.modes;
        EXPECT_FALSE(app.isBackgroundTaskRunning());
    }
}

TEST_F(LifecycleTest, ABackgroundTaskWhoseExpirySuspends) {
    writeInfo("{}");
    hostfoundation::Bundle::setMainBundlePath(bundlePath.string());
    host.background = true;
    CTAppController app(host, descriptor(), {"tiles"});
    app.applicationDidEnterBackground();
    ASSERT_TRUE(app.isBackgroundTaskRunning());
    EXPECT_TRUE(only({"suspend"}).empty());
    hostuikit::Application::shared().expireBackgroundTasks();
    EXPECT_EQ(only({"suspend", "pause"}), (std::vector<std::string>{"suspend", "pause"}));
    EXPECT_FALSE(app.isBackgroundTaskRunning());
    EXPECT_TRUE(app.playerWasPaused());
    app.applicationDidBecomeActive();
    EXPECT_EQ(only({"resume"}).size(), 1u);
}

TEST_F(LifecycleTest, ExitsOnSuspendDoesNothingMore) {
    writeInfo("{\"UIApplicationExitsOnSuspend\": true, \"UIBackgroundModes\": [\"audio\"]}");
    hostfoundation::Bundle::setMainBundlePath(bundlePath.string());
    CTAppController app(host, descriptor(), {"tiles"});
    app.applicationDidEnterBackground();
    EXPECT_TRUE(only({"suspend", "pause"}).empty());
    EXPECT_FALSE(app.isBackgroundTaskRunning());
}

} // namespace
} // namespace ctshell
