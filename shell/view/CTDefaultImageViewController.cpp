#include "shell/view/CTDefaultImageViewController.h"

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/Screen.h"
#include "host/uikit/View.h"
#include "shell/support/CTAppDescriptor.h"

namespace ctshell {

CTDefaultImageViewController::CTDefaultImageViewController(CTAppDescriptor& descriptor,
                                                           std::function<void(int)> storeLaunchOrientation)
    : descriptor_(descriptor), storeLaunchOrientation_(std::move(storeLaunchOrientation)) {}

CTDefaultImageViewController::~CTDefaultImageViewController() {
    stopListeningForRotation();
}

void CTDefaultImageViewController::loadView() {
    hasLaunchCompleted_ = false;
    listeningForRotation_ = false;
    image_ = descriptor_.currentLaunchImage();
    defaultImageView_ = std::make_shared<hostuikit::View>(hostuikit::Screen::main().bounds());
    if (descriptor_.hasDefaultOrientation() && storeLaunchOrientation_)
        storeLaunchOrientation_(descriptor_.wantsLandscape() ? 3 : 1);
}

void CTDefaultImageViewController::viewDidLoad() {
    startListeningForRotation();
}

void CTDefaultImageViewController::deviceDidRotate() {
    const int o = int(hostuikit::Device::current().orientation());
    // Face up, face down and unknown say nothing about how the device is held.
    if (o < 1 || o > 4) return;
    orientation_ = o;
    setImageViewForDeviceOrientation(o);
    if (storeLaunchOrientation_) storeLaunchOrientation_(o);
    stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(int orientation) {
    image_ = descriptor_.defaultImageForDeviceOrientation(orientation);
    if (defaultImageView_) defaultImageView_->setFrame(hostuikit::Screen::main().bounds());
}

void CTDefaultImageViewController::startListeningForRotation() {
    if (listeningForRotation_) return;
    listeningForRotation_ = true;
    observer_ = hostfoundation::NotificationCenter::defaultCenter().addObserver(
        hostuikit::Device::kOrientationDidChangeNotification, nullptr,
        [this](const hostfoundation::Notification&) { deviceDidRotate(); }, this);
}

void CTDefaultImageViewController::stopListeningForRotation() {
    if (!listeningForRotation_) return;
    listeningForRotation_ = false;
    hostfoundation::NotificationCenter::defaultCenter().removeObserver(observer_);
}

std::shared_ptr<hostuikit::View> CTDefaultImageViewController::detachImageView() {
    std::shared_ptr<hostuikit::View> view = std::move(defaultImageView_);
    defaultImageView_.reset();
    if (view && view->superview()) view->removeFromSuperview();
    return view;
}

void CTDefaultImageViewController::stageLoaded() {
    hasLaunchCompleted_ = true;
    if (defaultImageView_ && defaultImageView_->superview()) defaultImageView_->removeFromSuperview();
    defaultImageView_.reset();
}

} // namespace ctshell
