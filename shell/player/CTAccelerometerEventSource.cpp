#include "shell/player/CTAccelerometerEventSource.h"

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/Screen.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/SensorManager.h"
#include "shell/support/CTPlayerConfiguration.h"

namespace ctshell {

namespace {

// The device interval in whole milliseconds (the requests are whole and at
// most the unsigned 32-bit range already).
uint32_t wholeMilliseconds(double ms) {
    return ms >= 4294967295.0 ? 4294967295u : ms > 0 ? uint32_t(ms) : 0;
}

} // namespace

CTAccelerometerEventSourceDelegate::CTAccelerometerEventSourceDelegate(CTAccelerometerEventSource* source)
    : this_(source) {
    hostuikit::Accelerometer::shared().setDelegate(this);
    updateIntervalMilliseconds(wholeMilliseconds(source->updateIntervalMs()));
    hostuikit::Device::current().beginGeneratingDeviceOrientationNotifications();
    hostfoundation::NotificationCenter::defaultCenter().addObserver(
        SensorManager::kViewDidRotateNotification, nullptr,
        [this](const hostfoundation::Notification&) {
            if (this_) this_->updateOrientation();
        },
        this);
}

CTAccelerometerEventSourceDelegate::~CTAccelerometerEventSourceDelegate() {
    setThis(nullptr);
}

void CTAccelerometerEventSourceDelegate::updateIntervalMilliseconds(uint32_t milliseconds) {
    hostuikit::Accelerometer::shared().setUpdateInterval(milliseconds / 1000.0);
}

void CTAccelerometerEventSourceDelegate::didAccelerate(hostuikit::Accelerometer*,
                                                       const hostuikit::Acceleration& acceleration) {
    if (this_ && this_->listenerCount() > 0) this_->deviceReading(acceleration);
}

void CTAccelerometerEventSourceDelegate::setThis(CTAccelerometerEventSource* source) {
    this_ = source;
    if (source) return;
    hostuikit::Accelerometer& accelerometer = hostuikit::Accelerometer::shared();
    if (accelerometer.delegate() == this) accelerometer.setDelegate(nullptr);
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
}

CTAccelerometerEventSource::CTAccelerometerEventSource(SensorManager* manager)
    : DefaultAccelerometerSource(manager), manager_(manager), orientation_(manager->stageOrientationCode()) {}

CTAccelerometerEventSource::~CTAccelerometerEventSource() {
    delegate_.reset();
}

bool CTAccelerometerEventSource::isMuted() const {
    if (CTPlayerConfiguration::isAccelerometerMuted()) return true;
    player::CTGlobals* globals = manager_->globals();
    if (globals && globals->accelerometerMutedOverride != 255)
        return globals->accelerometerMutedOverride != 0;
    return !manager_->accelerometerSupported() || isMutedByConfiguration() || isUnavailable();
}

void CTAccelerometerEventSource::updateOrientation() {
    orientation_ = manager_->stageOrientationCode();
}

void CTAccelerometerEventSource::deviceReading(const hostuikit::Acceleration& a) {
    inFirstListenersPlayer([&] { deliverDeviceReading(a.timestamp, a.x, a.y, a.z, orientation_); });
}

void CTAccelerometerEventSource::start() {
    if (!delegate_) delegate_ = std::make_unique<CTAccelerometerEventSourceDelegate>(this);
}

void CTAccelerometerEventSource::stop() {
    delegate_.reset();
}

void CTAccelerometerEventSource::applyInterval() {
    if (delegate_) delegate_->updateIntervalMilliseconds(wholeMilliseconds(updateIntervalMs()));
}

} // namespace ctshell
