// The application delegate: the platform's door into the running player for
// everything that is not a view event. It schedules the first entry into
// the runtime after launch, runs the asynchronous message pump, hands URLs
// and files to the application (remembered in the descriptor until the
// runtime is entered), answers memory warnings, keeps the one-shot redraw
// timer and ends the application once.
//
// What it does inside the player goes through an AppControllerHost, so the
// same delegate serves the shell's executable and tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/CTStartup.h"
#include "shell/player/CTRuntime.h"
#include "shell/support/ShellDelegate.h"

namespace hostfoundation {
class Timer;
}
namespace hostcg {
class Image;
}
namespace hostuikit {
class View;
class Window;
} // namespace hostuikit

namespace ctshell {

class CTAppDescriptor;
class CTDefaultImageViewController;

class AppControllerHost {
public:
    virtual ~AppControllerHost() = default;
    // Runs work inside a player entry; false when the entry did nothing (a
    // pending close carried out instead, or a heap refusing entry).
    virtual bool enterPlayer(const std::function<void()>& work) = 0;
    // The root content's API level and the content's frame rate.
    virtual int32_t apiLevel() = 0;
    virtual double frameRate() = 0;
    // Lets the player process queued messages within the budget; false
    // when the heap refuses entry.
    virtual bool processMessages(int32_t budgetMillis) = 0;
    // Inside an entry: the descriptor read and the initial content loaded.
    virtual void loadApplicationAndContent(const std::vector<std::string>& arguments) = 0;
    virtual void setActive(bool active) = 0;
    // Inside an entry: dispatches the invoke on the native application;
    // answers whether a listener cancelled it.
    virtual bool dispatchInvoke(const InvokeRequest& request) = 0;
    // Inside an entry: auto-exit off, the current window closed at once and
    // "exiting" dispatched (not cancelable).
    virtual void closeForTermination() = 0;
    // Inside an entry: every memory client asked to free what it can.
    virtual void releaseMemory() = 0;
    // The whole stage of the current display list marked dirty.
    virtual void markStageDirty() = 0;
    virtual void runExitCleanup() = 0;
    // Ends the run with the status.
    virtual void exitProcess(int32_t status) = 0;

    // ---- The lifecycle, each inside an entry
    // The running code context's compatibility flag 0x400000.
    virtual bool compatibilityFlag() = 0;
    // The host view driven from its quarter-second timer (true) or the
    // display link (false).
    virtual void restartAnimation(bool onTimer) = 0;
    // The player's setActive (the activate or deactivate event) and its
    // isActive flag.
    virtual void setPlayerActive(bool active) = 0;
    virtual void setPlayerIsActive(bool active) = 0;
    virtual void accountFrameTime() = 0;
    virtual bool debuggerAlertShowing() = 0;
    // The offscreen and onscreen lifecycle notifications of the core.
    virtual void sendOffscreen() = 0;
    virtual void sendOnscreen() = 0;
    virtual void pausePlayer() = 0;
    virtual void resumePlayer() = 0;
    // "suspend" on the native application.
    virtual void dispatchSuspend() = 0;
    virtual int32_t soundsPlaying() = 0;
    // The script asked to execute in the background.
    virtual bool executeInBackground() = 0;
    // The edited text scrolled into view when the soft keyboard is up.
    virtual void scrollEditedTextIntoView() = 0;
    // The geolocation source has listeners and is not muted.
    virtual bool isLocationUpdateEnabled() = 0;
    // The standalone view controller told the application became active.
    virtual void noteAppDidBecomeActive() = 0;
    // The launch image's view, put in the window under the stage, and its
    // image: the stage's controller keeps it until the stage is shown.
    virtual void storeLaunchImageView(std::shared_ptr<hostuikit::View> view,
                                      std::shared_ptr<const hostcg::Image> image) {
        (void)view;
        (void)image;
    }
};

class CTAppController : public ShellDelegate, public RuntimeExitDelegate {
public:
    CTAppController(AppControllerHost& host, CTAppDescriptor& descriptor,
                    std::vector<std::string> processArguments);
    ~CTAppController() override;

    // The budget of one pump pass: the frame period in milliseconds divided
    // by 0.33, toward zero (about three frame periods).
    static int32_t asyncBudgetMillis(double frameRate);

    // Launch: enterQVM scheduled on the current run loop for a later pass.
    void applicationDidFinishLaunching();
    void enterQVM();
    bool haveEnteredQvm() const { return haveEnteredQvm_; }

    // ---- The asynchronous message pump
    // Any thread: schedules one pass on the main run loop unless one is
    // pending.
    void notifyASyncMessages() override;
    void processASyncMessages();
    bool asyncNotificationPending() const { return asyncNotificationPending_.load(); }

    // ---- URLs, files and memory
    void openUrl(const std::string& url, const std::optional<std::string>& sourceApp,
                 const std::optional<std::string>& annotation);
    void openFiles(const std::vector<std::string>& paths);
    const std::vector<std::string>& openQueue() const { return openQueue_; }
    bool lastInvokeEventCancelled() const { return lastInvokeEventCancelled_; }
    void applicationDidReceiveMemoryWarning();

    // ---- The redraw timer
    void startRedrawTimer(uint32_t milliseconds);
    void stopRedrawTimer();
    bool redrawTimerArmed() const { return redrawTimer_ != nullptr; }

    // ---- Termination
    // The runtime's exit request: the status kept, and the exit no longer
    // counted as the system's.
    void setExitCode(int32_t code) override;
    int32_t exitCode() const { return exitCode_; }
    // Runs once: the current window closed and "exiting" sent inside the
    // player, then the redraw timer stopped, the exit clean-up run and the
    // process ended with the exit code.
    void applicationWillTerminate();
    bool inSystemInitiatedExitSequence() const override { return inSystemInitiatedExitSequence_; }
    void setInSystemInitiatedExitSequence(bool on) override { inSystemInitiatedExitSequence_ = on; }

    // ---- The lifecycle
    static constexpr int kInvalidBackgroundTask = 0;
    // Resigning: the redraw timer stopped, "deactivate", the player marked
    // offscreen and inactive; once until the application is active again.
    void applicationWillResignActive();
    // The badge reset; after a resignation: onscreen, a background task
    // ended, a paused player resumed, "activate", an invoke without
    // arguments, and on some tablets a repaint a quarter second later.
    void applicationDidBecomeActive();
    void applicationWillEnterForeground() { applicationDidBecomeActive(); }
    // Resigning, then: kept running for a background mode in use, or a
    // background task while the script asked for one, else "suspend" and a
    // pause that activation resumes.
    void applicationDidEnterBackground();
    bool inResignation() const { return inResignation_; }
    bool playerWasPaused() const { return playerWasPaused_; }
    // The task's expiry (or the script's withdrawal): "suspend", a pause,
    // the task ended.
    void endBackgroundTask() override;
    bool isBackgroundTaskRunning() const override { return bgTask_ != kInvalidBackgroundTask; }
    void dispatchSuspendEvent();

    // ---- The application's window, which the first content window takes
    void setApplicationWindow(std::shared_ptr<hostuikit::Window> window) { window_ = std::move(window); }
    std::shared_ptr<hostuikit::Window> applicationWindow() const override { return window_; }

    // ---- Launch orientation and the launch image
    void storeLaunchOrientation(int orientation) { launchOrientation_ = orientation; }
    int launchOrientation() const { return launchOrientation_; }
    // The launch image's controller until the stage is loaded (null after).
    CTDefaultImageViewController* defaultImageViewController() const {
        return defaultImageViewController_.get();
    }
    // The first content window on the application's window: the launch
    // image's view detached and put in the window under the stage.
    void showFirstWindow(player::Window* window) override;
    // The stage is shown: the launch image controller lets its view go and
    // is released.
    void stageLoaded();

private:
    AppControllerHost& host_;
    CTAppDescriptor& descriptor_;
    std::shared_ptr<hostuikit::Window> window_;
    std::vector<std::string> processArguments_;
    std::vector<std::string> openQueue_;
    std::shared_ptr<hostfoundation::Timer> enterTimer_;
    std::shared_ptr<hostfoundation::Timer> redrawTimer_;
    // Cleared when the controller goes, so a pass still queued does nothing.
    std::shared_ptr<CTAppController*> self_;
    std::atomic<bool> asyncNotificationPending_{false};
    bool haveEnteredQvm_ = false;
    bool lastInvokeEventCancelled_ = false;
    bool inSystemInitiatedExitSequence_ = false;
    bool autoExited_ = false;
    bool inResignation_ = false;
    bool playerWasPaused_ = false;
    int bgTask_ = kInvalidBackgroundTask;
    bool terminated_ = false;
    int32_t exitCode_ = 0;
    int launchOrientation_ = 1;
    std::unique_ptr<CTDefaultImageViewController> defaultImageViewController_;
};

} // namespace ctshell
