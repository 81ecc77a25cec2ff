#include "shell/app/CTAppController.h"

#include <cmath>

#include "host/foundation/Bundle.h"
#include "host/foundation/HostLog.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "host/uikit/View.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/view/CTDefaultImageViewController.h"

namespace ctshell {

CTAppController::CTAppController(AppControllerHost& host, CTAppDescriptor& descriptor,
                                 std::vector<std::string> processArguments)
    : host_(host), descriptor_(descriptor), processArguments_(std::move(processArguments)),
      self_(std::make_shared<CTAppController*>(this)),
      defaultImageViewController_(std::make_unique<CTDefaultImageViewController>(
          descriptor, [this](int orientation) { storeLaunchOrientation(orientation); })) {}

CTAppController::~CTAppController() {
    *self_ = nullptr;
    if (enterTimer_) enterTimer_->invalidate();
    stopRedrawTimer();
}

int32_t CTAppController::asyncBudgetMillis(double frameRate) {
    if (!(frameRate > 0) || !std::isfinite(frameRate)) return 0;
    const double budget = (1000.0 / frameRate) / 0.33;
    return budget >= double(INT32_MAX) ? INT32_MAX : int32_t(budget);
}

void CTAppController::showFirstWindow(player::Window* window) {
    (void)window;
    CTDefaultImageViewController* launch = defaultImageViewController_.get();
    std::shared_ptr<hostuikit::View> imageView = launch ? launch->detachImageView() : nullptr;
    if (!imageView) return;
    if (window_) window_->insertSubview(imageView, 0);
    host_.storeLaunchImageView(std::move(imageView), launch->image());
}

void CTAppController::stageLoaded() {
    if (!defaultImageViewController_) return;
    defaultImageViewController_->stageLoaded();
    defaultImageViewController_.reset();
}

void CTAppController::applicationDidFinishLaunching() {
    std::weak_ptr<CTAppController*> token = self_;
    enterTimer_ = hostfoundation::RunLoop::current().perform(0, [token] {
        if (auto self = token.lock(); self && *self) (*self)->enterQVM();
    });
}

void CTAppController::enterQVM() {
    if (haveEnteredQvm_) return;
    enterTimer_.reset();
    const std::vector<std::string> arguments = applicationArguments(processArguments_, openQueue_);
    haveEnteredQvm_ = true;
    host_.enterPlayer([&] { host_.loadApplicationAndContent(arguments); });
    openQueue_.clear();
    host_.setActive(true);
}

void CTAppController::notifyASyncMessages() {
    // One exchange, so two threads (or two calls) schedule one pass.
    if (asyncNotificationPending_.exchange(true)) return;
    std::weak_ptr<CTAppController*> token = self_;
    hostfoundation::RunLoop::performOnMain([token] {
        if (auto self = token.lock(); self && *self) (*self)->processASyncMessages();
    });
}

void CTAppController::processASyncMessages() {
    // A heap refusing entry leaves the flag set: nothing more is scheduled.
    if (!host_.processMessages(asyncBudgetMillis(host_.frameRate()))) return;
    asyncNotificationPending_.store(false);
}

void CTAppController::openUrl(const std::string& url, const std::optional<std::string>& sourceApp,
                              const std::optional<std::string>& annotation) {
    if (!haveEnteredQvm_) {
        descriptor_.setUrlToOpen(url);
        descriptor_.setSourceApp(sourceApp);
        descriptor_.setAnnotation(annotation);
        return;
    }
    const InvokeRequest request = openUrlInvoke(url, sourceApp, annotation, host_.apiLevel());
    host_.enterPlayer([&] { host_.dispatchInvoke(request); });
}

void CTAppController::openFiles(const std::vector<std::string>& paths) {
    if (haveEnteredQvm_) {
        InvokeRequest request;
        for (const std::string& path : paths) request.arguments.push_back(path);
        host_.enterPlayer([&] { lastInvokeEventCancelled_ = host_.dispatchInvoke(request); });
        return;
    }
    if (keepsFilesOpenedBeforeEntry(processArguments_))
        openQueue_.insert(openQueue_.end(), paths.begin(), paths.end());
}

void CTAppController::applicationDidReceiveMemoryWarning() {
    hostfoundation::log("Application received a memory warning from the system.");
    host_.enterPlayer([&] { host_.releaseMemory(); });
}

void CTAppController::startRedrawTimer(uint32_t milliseconds) {
    stopRedrawTimer();
    std::weak_ptr<CTAppController*> token = self_;
    redrawTimer_ =
        hostfoundation::Timer::schedule(milliseconds / 1000.0, false, [token](hostfoundation::Timer&) {
            auto self = token.lock();
            if (!self || !*self) return;
            (*self)->redrawTimer_.reset();
            (*self)->host_.markStageDirty();
        });
}

void CTAppController::stopRedrawTimer() {
    if (!redrawTimer_) return;
    redrawTimer_->invalidate();
    redrawTimer_.reset();
}

void CTAppController::applicationWillResignActive() {
    if (inResignation_) return;
    inResignation_ = true;
    host_.enterPlayer([&] {
        stopRedrawTimer();
        if (host_.compatibilityFlag()) host_.restartAnimation(true);
        host_.setPlayerActive(false);
        if (!host_.debuggerAlertShowing()) host_.accountFrameTime();
        host_.sendOffscreen();
        host_.setPlayerIsActive(false);
    });
}

void CTAppController::applicationDidBecomeActive() {
    hostuikit::Application::shared().setApplicationIconBadgeNumber(0);
    if (!inResignation_) return;
    inResignation_ = false;
    host_.enterPlayer([&] {
        if (host_.compatibilityFlag()) host_.restartAnimation(false);
        host_.setPlayerIsActive(true);
        host_.sendOnscreen();
        if (isBackgroundTaskRunning()) {
            hostuikit::Application::shared().endBackgroundTask(bgTask_);
            bgTask_ = kInvalidBackgroundTask;
        }
        if (playerWasPaused_) {
            host_.resumePlayer();
            playerWasPaused_ = false;
        }
        host_.setPlayerActive(true);
        host_.dispatchInvoke(InvokeRequest());
        host_.noteAppDidBecomeActive();
        if (hostuikit::Device::current().machine().rfind("iPad3", 0) == 0) startRedrawTimer(250);
    });
}

void CTAppController::applicationDidEnterBackground() {
    applicationWillResignActive();
    host_.enterPlayer([&] {
        host_.scrollEditedTextIntoView();
        if (descriptor_.exitsOnSuspend()) return;
        const hostfoundation::PropertyValue* modes =
            hostfoundation::Bundle::main().objectForInfoDictionaryKey("UIBackgroundModes");
        if (modes && modes->array())
            for (const hostfoundation::PropertyValue& mode : *modes->array()) {
                const std::string* name = mode.string();
                if (!name) continue;
                if (*name == "audio" && host_.soundsPlaying() > 0) return;
                if (*name == "location" && host_.isLocationUpdateEnabled()) return;
            }
        if (host_.executeInBackground()) {
            std::weak_ptr<CTAppController*> token = self_;
            bgTask_ = hostuikit::Application::shared().beginBackgroundTask([token] {
                if (auto self = token.lock(); self && *self) (*self)->endBackgroundTask();
            });
            return;
        }
        dispatchSuspendEvent();
        playerWasPaused_ = true;
        host_.pausePlayer();
    });
}

void CTAppController::endBackgroundTask() {
    host_.enterPlayer([&] {
        dispatchSuspendEvent();
        playerWasPaused_ = true;
        host_.pausePlayer();
    });
    hostuikit::Application::shared().endBackgroundTask(bgTask_);
    bgTask_ = kInvalidBackgroundTask;
}

void CTAppController::dispatchSuspendEvent() {
    host_.dispatchSuspend();
}

void CTAppController::setExitCode(int32_t code) {
    exitCode_ = code;
    inSystemInitiatedExitSequence_ = false;
}

void CTAppController::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (!autoExited_) {
        autoExited_ = true;
        inSystemInitiatedExitSequence_ = true;
        bool finished = false;
        const bool entered = host_.enterPlayer([&] {
            host_.closeForTermination();
            finished = true;
        });
        // A pending close, a refused heap or an abort inside: nothing more.
        if (!entered || !finished) return;
    }
    stopRedrawTimer();
    host_.runExitCleanup();
    host_.exitProcess(exitCode_);
}

} // namespace ctshell
