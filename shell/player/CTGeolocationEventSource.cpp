#include "shell/player/CTGeolocationEventSource.h"

#include "host/foundation/RunLoop.h"

namespace ctshell {

using hostcl::LocationManager;

CTGeolocationEventSourceDelegate::CTGeolocationEventSourceDelegate(CTGeolocationEventSource* source)
    : this_(source), locationManager_(std::make_unique<LocationManager>()) {
    locationManager_->setDelegate(this);
    if (LocationManager::offersAuthorizationStatus())
        currentAuthStatus_ = LocationManager::authorizationStatus();
}

CTGeolocationEventSourceDelegate::~CTGeolocationEventSourceDelegate() {
    if (locationManager_) locationManager_->setDelegate(nullptr);
}

void CTGeolocationEventSourceDelegate::startUpdating() {
    locationManager_->startUpdatingLocation();
    if (LocationManager::headingAvailable()) locationManager_->startUpdatingHeading();
}

void CTGeolocationEventSourceDelegate::stopUpdating() {
    locationManager_->stopUpdatingLocation();
    locationManager_->stopUpdatingHeading();
}

void CTGeolocationEventSourceDelegate::didUpdateToLocation(LocationManager*, const hostcl::Location& l,
                                                           const hostcl::Location*) {
    if (!this_ || this_->listenerCount() == 0) return;
    CTGeolocationEventSource* source = this_;
    source->inFirstListenersPlayer([&] {
        source->deliverDeviceLocation(l.timestamp, true, l.coordinate.latitude, l.coordinate.longitude,
                                      l.altitude, l.horizontalAccuracy, l.verticalAccuracy, l.speed);
        source->statusRule(false, false);
    });
}

void CTGeolocationEventSourceDelegate::didUpdateHeading(LocationManager*, const hostcl::Heading& heading) {
    if (!this_ || this_->listenerCount() == 0) return;
    CTGeolocationEventSource* source = this_;
    source->inFirstListenersPlayer([&] { source->headingUpdated(heading.timestamp, heading.trueHeading); });
}

void CTGeolocationEventSourceDelegate::didFailWithError(LocationManager*, int32_t code) {
    if (!this_) return;
    CTGeolocationEventSource* source = this_;
    if (code == hostcl::kErrorDenied && source->listenerCount() > 0)
        source->inFirstListenersPlayer([&] { source->statusRule(true, false); });
    source->resetSample();
}

void CTGeolocationEventSourceDelegate::didChangeAuthorizationStatus(LocationManager*, int32_t status) {
    const int32_t previous = currentAuthStatus_;
    currentAuthStatus_ = status;
    if (!this_ || this_->listenerCount() == 0) return;
    CTGeolocationEventSource* source = this_;
    // The user's first decision is always reported.
    const bool forced = status != hostcl::kAuthorizationStatusNotDetermined &&
                        previous == hostcl::kAuthorizationStatusNotDetermined;
    source->inFirstListenersPlayer(
        [&] { source->statusRule(status != hostcl::kAuthorizationStatusAuthorized, forced); });
}

void CTGeolocationEventSourceDelegate::setThis(CTGeolocationEventSource* source) {
    this_ = source;
    if (source) return;
    locationManager_->setDelegate(nullptr);
    // The delegate goes after the callback that may be running returns.
    hostfoundation::RunLoop::performOnMain([self = this] { delete self; });
}

CTGeolocationEventSource::CTGeolocationEventSource(player::VirtualGlobals* manager)
    : DefaultGeolocationSource(manager),
      offersAuthorizationStatus_(LocationManager::offersAuthorizationStatus()) {
    (void)isUnavailable();
}

CTGeolocationEventSource::~CTGeolocationEventSource() {
    if (delegate_) {
        delegate_->stopUpdating();
        delegate_->setThis(nullptr);
        delegate_ = nullptr;
    }
}

bool CTGeolocationEventSource::isUnavailable() const {
    if (listenerCount() > 0) return lastMuted_;
    lastMuted_ = !LocationManager::locationServicesEnabled() ||
                 (offersAuthorizationStatus_ &&
                  LocationManager::authorizationStatus() != hostcl::kAuthorizationStatusAuthorized);
    return lastMuted_;
}

void CTGeolocationEventSource::statusRule(bool muted, bool forced) {
    if (listenerCount() == 0 || (!forced && muted == lastMuted_)) return;
    lastMuted_ = muted;
    dispatchStatus(muted);
}

void CTGeolocationEventSource::headingUpdated(double seconds, double trueHeading) {
    deliverDeviceHeading(trueHeading);
    double* sample = mutableSample();
    sample[0] = seconds * 1000;
    sample[7] = trueHeading;
}

void CTGeolocationEventSource::start() {
    if (!delegate_) delegate_ = new CTGeolocationEventSourceDelegate(this);
    delegate_->startUpdating();
}

void CTGeolocationEventSource::stop() {
    if (delegate_) delegate_->stopUpdating();
}

} // namespace ctshell
