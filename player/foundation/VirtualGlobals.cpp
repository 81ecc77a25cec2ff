#include "player/foundation/VirtualGlobals.h"

#include <algorithm>

#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerMath.h"

namespace player {

SensorEventSource::SensorEventSource(VirtualGlobals* owner, int32_t sampleCount)
    : owner_(owner), sampleCount_(sampleCount) {
    listeners_.resize(capacity_);
    resetSample();
}

SensorEventSource::~SensorEventSource() {
    const uint32_t count = count_;
    count_ = 0;
    for (uint32_t i = 0; i < count; i++) listeners_[i]->sensorSourceGone();
}

void SensorEventSource::resetSample() {
    for (double& value : sample_) value = doubleNaN();
}

void SensorEventSource::grow() {
    capacity_ = capacity_ == 0   ? kInitialListenerCapacity
                : capacity_ < 16 ? capacity_ * 2
                                 : capacity_ + capacity_ / 2;
    listeners_.resize(capacity_);
}

bool SensorEventSource::hasListener(const SensorClient* client) const {
    return std::find(listeners_.begin(), listeners_.begin() + count_, client) != listeners_.begin() + count_;
}

void SensorEventSource::addListener(SensorClient* client) {
    if (!client || hasListener(client)) return;
    if (count_ == capacity_) grow();
    listeners_[count_++] = client;
    intervalChanged();
    if (count_ == 1) start();
}

void SensorEventSource::removeListener(SensorClient* client) {
    auto end = listeners_.begin() + count_;
    auto it = std::find(listeners_.begin(), end, client);
    if (it == end) return;
    std::copy(it + 1, end, it);
    count_--;
    intervalChanged();
    if (count_ == 0) {
        stop();
        if (owner_) owner_->releaseSource(this);
    }
}

bool SensorEventSource::isMuted() const {
    return muted_ || isMutedByConfiguration() || isUnavailable();
}

void SensorEventSource::intervalChanged() {
    double smallest = kDefaultIntervalMs;
    for (uint32_t i = 0; i < count_; i++) smallest = std::min(smallest, listeners_[i]->requestedIntervalMs());
    intervalMs_ = smallest;
    applyInterval();
}

void SensorEventSource::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    dispatchStatus(muted);
}

void SensorEventSource::dispatchStatus(bool muted) {
    // A client may leave while it hears the change: a copy is walked.
    const std::vector<SensorClient*> clients(listeners_.begin(), listeners_.begin() + count_);
    for (SensorClient* client : clients)
        if (hasListener(client)) client->sensorMutedChanged(muted);
}

bool SensorEventSource::inFirstListenersPlayer(const std::function<void()>& work) {
    return count_ > 0 && listeners_[0]->enterSensorPlayer(work);
}

void SensorEventSource::deliverSample(const double* values) {
    std::copy(values, values + sampleCount_, sample_);
}

void DefaultAccelerometerSource::removeListener(SensorClient* client) {
    if (hasListener(client)) SensorEventSource::removeListener(client);
}

bool DefaultAccelerometerSource::isUnavailable() const {
    return !owner_->accelerometerSupported();
}

void DefaultAccelerometerSource::deliverDeviceReading(double seconds, double x, double y, double z,
                                                      int32_t orientation) {
    double ax = -x, ay = -y;
    switch (orientation) {
    case 2:
        ax = -ax;
        ay = -ay;
        break;
    case 3: {
        const double turned = -ay;
        ay = ax;
        ax = turned;
        break;
    }
    case 4: {
        const double turned = ay;
        ay = -ax;
        ax = turned;
        break;
    }
    default:
        break;
    }
    const double values[4] = {seconds * 1000, ax, ay, -z};
    deliverSample(values);
}

void DefaultGeolocationSource::deliverDeviceLocation(double seconds, bool hasCoordinate, double latitude,
                                                     double longitude, double altitude,
                                                     double horizontalAccuracy, double verticalAccuracy,
                                                     double speed) {
    const double values[8] = {seconds * 1000,
                              hasCoordinate ? latitude : 0,
                              hasCoordinate ? longitude : 0,
                              altitude,
                              horizontalAccuracy,
                              verticalAccuracy,
                              speed,
                              heading_};
    deliverSample(values);
}

bool DefaultGeolocationSource::isUnavailable() const {
    return !owner_->geolocationSupported();
}

VirtualGlobals::~VirtualGlobals() {
    delete accelerometer_;
    delete geolocation_;
    delete workers_;
}

void VirtualGlobals::unknownConfigKey(const char*, const char*, int32_t) {}

void VirtualGlobals::releaseSource(SensorEventSource* source) {
    if (!source || (source != accelerometer_ && source != geolocation_)) return;
    if (source == accelerometer_) accelerometer_ = nullptr;
    if (source == geolocation_) geolocation_ = nullptr;
    delete source;
}

int32_t VirtualGlobals::screenResolution() const {
    return globals_ ? globals_->screenDpi : 0;
}

SensorEventSource* VirtualGlobals::accelerometerSource() {
    if (!accelerometer_) accelerometer_ = createAccelerometerSource();
    if (!accelerometer_ && accelerometerSupported()) accelerometer_ = new DefaultAccelerometerSource(this);
    return accelerometer_;
}

SensorEventSource* VirtualGlobals::geolocationSource() {
    if (!geolocation_) geolocation_ = createGeolocationSource();
    if (!geolocation_ && geolocationSupported()) geolocation_ = new DefaultGeolocationSource(this);
    return geolocation_;
}

WorkerList* VirtualGlobals::workerList() {
    if (!workers_) workers_ = createWorkerList();
    if (!workers_) workers_ = new WorkerList(globals_);
    return workers_;
}

} // namespace player
