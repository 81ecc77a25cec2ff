#include "shell/view/CTStandaloneViewController.h"

#include <atomic>

#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Screen.h"
#include "shell/player/SensorManager.h"
#include "shell/view/CTStageView.h"
#include "shell/view/CTStandaloneView.h"

namespace ctshell {

namespace {
// The last device orientation heard by a listening controller.
std::atomic<int> lastDeviceOrientation{0};
} // namespace

const char* stageOrientationName(int orientation) {
    switch (orientation) {
    case 1:
        return "default";
    case 2:
        return "upsideDown";
    case 3:
        return "rotatedRight";
    case 4:
        return "rotatedLeft";
    default:
        return "unknown";
    }
}

CTStandaloneViewController::CTStandaloneViewController(StandaloneStageHost& host)
    : host_(host), self_(std::make_shared<CTStandaloneViewController*>(this)) {}

CTStandaloneViewController::~CTStandaloneViewController() {
    *self_ = nullptr;
    stopListeningForRotation();
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
    if (defaultImageView_) defaultImageView_->removeFromSuperview();
}

void CTStandaloneViewController::later(std::function<void(CTStandaloneViewController&)> work) {
    std::weak_ptr<CTStandaloneViewController*> token = self_;
    hostfoundation::RunLoop::main().perform(0, [token, work = std::move(work)] {
        if (auto self = token.lock(); self && *self) work(**self);
    });
}

void CTStandaloneViewController::prepareView(hostuikit::Rect frame, StandaloneViewHost* viewHost,
                                             std::shared_ptr<CTStageView> stageView) {
    viewFrame_ = frame;
    viewHost_ = viewHost;
    stageView_ = std::move(stageView);
}

std::shared_ptr<hostuikit::View> CTStandaloneViewController::loadView() {
    if (viewCache_) return viewCache_;
    if (!viewHost_) return ViewController::loadView();
    defaultImageView_.reset();
    hostfoundation::NotificationCenter::defaultCenter().addObserver(
        CTStageView::kDidLoadNotification, stageView_.get(),
        [this](const hostfoundation::Notification&) { stageLoaded(); }, this);
    viewCache_ = std::make_shared<CTStandaloneView>(viewFrame_, this, *viewHost_, stageView_);
    stageLoadCodeReady_ = false;
    return viewCache_;
}

void CTStandaloneViewController::stageLoaded() {
    stageLoadCodeReady_ = true;
    // The end of the rotation under way runs this again.
    if (reorienting_) return;
    if (viewCache_) {
        viewCache_->updateLayout(true);
        viewCache_->syncBackgroundColor();
    }
    later([](CTStandaloneViewController& c) { c.unhideView(); });
}

void CTStandaloneViewController::unhideView() {
    if (stageLoaded_) return;
    stageLoaded_ = true;
    if (pendingOrientation_ != 0 && pendingOrientation_ != orientation_) setOrientation(pendingOrientation_);
    startListeningForRotation();
    const int device = deviceOrientation();
    if (autoOrients_ && host_.padDevice() && device >= 1 && device <= 4 && device != orientation_ &&
        shouldAutorotateToInterfaceOrientation(device))
        setOrientation(device);
    if (viewCache_) viewCache_->setHidden(false);
    if (defaultImageView_) defaultImageView_->removeFromSuperview();
    defaultImageView_.reset();
    if (stageShown_) stageShown_();
}

int CTStandaloneViewController::deviceOrientation() {
    return lastDeviceOrientation.load();
}

void CTStandaloneViewController::startListeningForRotation() {
    if (listeningForRotation_) return;
    listeningForRotation_ = hostfoundation::NotificationCenter::defaultCenter().addObserver(
        hostuikit::Device::kOrientationDidChangeNotification, nullptr,
        [](const hostfoundation::Notification&) {
            lastDeviceOrientation.store(int(hostuikit::Device::current().orientation()));
        });
}

void CTStandaloneViewController::stopListeningForRotation() {
    if (!listeningForRotation_) return;
    hostfoundation::NotificationCenter::defaultCenter().removeObserver(listeningForRotation_);
    listeningForRotation_ = 0;
}

int CTStandaloneViewController::supportedInterfaceOrientations() const {
    OrientationState state;
    state.aspectRatio = aspectRatio_;
    state.stageLoaded = stageLoaded_;
    state.padDevice = host_.padDevice();
    state.autoOrients = autoOrients_;
    state.willReorientStatusBar = willReorientStatusBar_;
    return ctshell::supportedInterfaceOrientations(state);
}

bool CTStandaloneViewController::shouldAutorotateToInterfaceOrientation(int o) {
    bool answer;
    if (stageLoaded_ && !autoOrients_) {
        answer = o == orientation_;
    } else if (stageLoaded_) {
        answer = !reorienting_ && shouldAutorotateAsPerAspectRatio(host_.apiLevel(), aspectRatio_, o);
        // Content of level 23 or lower is asked before the platform turns.
        if (answer && host_.apiLevel() <= 23 && o != orientation_)
            answer = !host_.dispatchOrientationChanging(orientation_, o);
    } else if (host_.hasDefaultOrientation()) {
        if ((o == 2 || o == 4) && !host_.padDevice() && !autoOrients_)
            answer = false;
        else if (aspectRatio_ == 2)
            answer = o == 3 || o == 4;
        else
            answer = o == 1 || o == 2;
    } else {
        answer = autoOrients_;
    }
    if (answer) host_.updateOrientation(o);
    return answer;
}

void CTStandaloneViewController::willRotateToInterfaceOrientation(int o) {
    // From level 25 on the content hears of the platform's turn here; its
    // answer does not stop it.
    if (host_.apiLevel() >= 25) host_.dispatchOrientationChanging(orientation_, o);
    pendingOrientation_ = o;
    reorienting_ = true;
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(int from) {
    orientation_ = pendingOrientation_;
    if (appDidBecomeActive_) lastDeviceOrientation.store(int(hostuikit::Device::current().orientation()));
    appDidBecomeActive_ = false;
    didReorientFromOrientation(from);
    applyPendingFullScreen();
}

void CTStandaloneViewController::applyPendingFullScreen() {
    if (!fullScreenChangePending_) return;
    fullScreenChangePending_ = false;
    setFullScreen(!isFullScreen());
}

void CTStandaloneViewController::didReorientFromOrientation(int from) {
    reorienting_ = false;
    if (stageLoaded_ && host_.hasPlayerView()) {
        host_.updateLayout(false);
        host_.markStageDirty();
        host_.updateOrientation(orientation_);
        host_.dispatchOrientationChange(from, orientation_);
        // The accelerometer turns its readings to the new orientation.
        hostfoundation::NotificationCenter::defaultCenter().post(SensorManager::kViewDidRotateNotification,
                                                                 this);
    } else if (!stageLoaded_ && stageLoadCodeReady_) {
        // The stage's load was put off by the rotation.
        ++stageLoadRetries_;
        later([](CTStandaloneViewController& c) { c.stageLoaded(); });
    }
}

void CTStandaloneViewController::setOrientation(int o) {
    if (stageLoaded_ && !reorienting_ && o != orientation_ && o != 0) {
        reorienting_ = true;
        const hostcg::Rect before = host_.statusBarFrame();
        willReorientStatusBar_ = true;
        host_.setStatusBarOrientation(o);
        willReorientStatusBar_ = false;
        context_ = std::make_shared<RotationContext>(
            makeRotationContext(host_.viewBounds(), host_.viewTransform(), orientation_, o, before,
                                host_.statusBarFrame(), host_.statusBarRotationDuration()));
        host_.willReorient();
        std::weak_ptr<CTStandaloneViewController*> token = self_;
        std::shared_ptr<RotationContext> context = context_;
        host_.animateRotation(*context, [token, context] {
            if (auto self = token.lock(); self && *self) (*self)->rotationDidStop(*context);
        });
        host_.finalizeRotation(*context);
    }
    pendingOrientation_ = o;
}

void CTStandaloneViewController::rotationDidStop(const RotationContext& context) {
    if (orientation_ == context.afterOrientation) return;
    orientation_ = context.afterOrientation;
    didReorientFromOrientation(context.beforeOrientation);
    // A full-screen change asked for during this rotation, as after the
    // platform's.
    applyPendingFullScreen();
}

void CTStandaloneViewController::setFullScreen(bool fullScreen) {
    if (fullScreen == isFullScreen()) return;
    if (reorienting_) {
        fullScreenChangePending_ = true;
        return;
    }
    host_.setStatusBarHidden(fullScreen);
    host_.updateFullScreenRect();
    if (host_.hasPlayerView()) host_.notifyFullScreen(fullScreen);
}

} // namespace ctshell
