#include "player/foundation/VirtualGlobals.h"

#include <algorithm>

#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerMath.h"

namespace player {

SensorEventSource::SensorEventSource(VirtualGlobals* owner, int32_t sampleCount)
    : owner_(owner), sampleCount_(sampleCount) {
    listeners_.reserve(kReservedListeners);
    for (double& value : sample_) value = doubleNaN();
}

void SensorEventSource::addListener(void* listener) {
    listeners_.push_back(listener);
}

void SensorEventSource::removeListener(void* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

bool SensorEventSource::hasListener(void* listener) const {
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void SensorEventSource::attach(SensorClient* client) {
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) return;
    clients_.push_back(client);
    addListener(client);
    requestedIntervalsChanged();
}

void SensorEventSource::detach(SensorClient* client) {
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return;
    clients_.erase(it);
    removeListener(client);
    requestedIntervalsChanged();
}

void SensorEventSource::requestedIntervalsChanged() {
    double smallest = kDefaultIntervalMs;
    for (SensorClient* client : clients_) smallest = std::min(smallest, client->requestedIntervalMs());
    intervalMs_ = smallest;
}

void SensorEventSource::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    // A client may detach while it hears the change: a copy is walked.
    const std::vector<SensorClient*> clients = clients_;
    for (SensorClient* client : clients)
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
            client->sensorMutedChanged(muted);
}

void SensorEventSource::deliverSample(const double* values) {
    std::copy(values, values + sampleCount_, sample_);
}

void DefaultAccelerometerSource::removeListener(void* listener) {
    if (hasListener(listener)) SensorEventSource::removeListener(listener);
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
    if (!source) return;
    if (source == accelerometer_) accelerometer_ = nullptr;
    if (source == geolocation_) geolocation_ = nullptr;
    delete source;
}

int32_t VirtualGlobals::screenResolution() const {
    return globals_ ? globals_->screenDpi : 0;
}

void VirtualGlobals::setScreenResolution(int32_t dpi) {
    if (globals_) globals_->screenDpi = dpi;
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
