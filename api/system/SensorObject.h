// The native halves of vantel.sensors:Accelerometer and Geolocation: one
// sensor object over the device's source of its kind. The first listener
// attaches the object to the source; "update" listeners run an interval
// record at the requested pace, whose firings turn the source's newest
// sample into an "update" event; a muted change of the source reaches the
// "status" listeners.
//
// The record (owned by the IntervalMgr) and the object (owned by the
// collector) meet only through a shared link, cleared by whichever goes
// first.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/EventDispatcherObject.h"
#include "player/foundation/IntervalTimer.h"
#include "player/foundation/VirtualGlobals.h"

namespace qvmplus {

class SensorObject;

struct SensorLink {
    SensorObject* sensor = nullptr;
    player::IntervalTimer* record = nullptr;
};

class SensorObject : public EventDispatcherObject, public player::SensorClient {
public:
    enum class Kind { kAccelerometer, kGeolocation };
    static constexpr double kInitialIntervalMs = 100;
    static constexpr double kMinimumIntervalMs = 15;

    SensorObject(VTable* ivtable, ScriptObject* delegate, Kind kind);
    ~SensorObject() override;

    // ---- Natives of both classes
    void setRequestedUpdateInterval(double interval);
    bool get_muted();

    // ---- What the record, the source and tests use
    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;
    void sensorMutedChanged(bool muted) override;
    void sensorSourceGone() override;
    bool enterSensorPlayer(const std::function<void()>& work) override;
    double requestedIntervalMs() const override { return interval_; }
    // One firing of the pacing record: the newest sample, when it is newer
    // than the last delivered one, the source is not muted and somebody
    // other than a "status" listener listens, goes out as "update". The
    // first one delivered carries getTimer; later ones add the device's
    // own elapsed time.
    void deliverNewestSample();
    bool isPacing() const { return link_ && link_->record; }
    bool isAttached() const { return attached_; }

    // The source of kind the player's globals give (made on first need);
    // null when the device has none.
    static player::SensorEventSource* sourceOf(player::PlayerQvmCore* core, Kind kind);
    static bool isSupported(player::PlayerQvmCore* core, Kind kind);

private:
    player::SensorEventSource* source();
    void startPacing();
    void stopPacing();
    void detachFromSource();

    Kind kind_;
    player::SensorEventSource* source_ = nullptr;
    bool attached_ = false;
    std::shared_ptr<SensorLink> link_;
    double interval_ = kInitialIntervalMs;
    int32_t statusListeners_ = 0;
    int32_t otherListeners_ = 0;
    // The time base of the time stamps: the getTimer value the first
    // delivered sample got and that sample's platform time.
    bool firstSample_ = true;
    double baseTimer_ = 0;
    double baseSampleTime_ = 0;
    double lastSampleTime_ = 0;
};

class AccelerometerObject : public SensorObject {
public:
    AccelerometerObject(VTable* ivtable, ScriptObject* delegate)
        : SensorObject(ivtable, delegate, Kind::kAccelerometer) {}
    static ScriptObject* createFor(ClassClosure* cls);
};

class GeolocationObject : public SensorObject {
public:
    GeolocationObject(VTable* ivtable, ScriptObject* delegate)
        : SensorObject(ivtable, delegate, Kind::kGeolocation) {}
    static ScriptObject* createFor(ClassClosure* cls);
};

class AccelerometerClass : public ClassClosure {
public:
    explicit AccelerometerClass(VTable* cvtable) : ClassClosure(cvtable, AccelerometerObject::createFor) {}
    bool get_isSupported();
};

class GeolocationClass : public ClassClosure {
public:
    explicit GeolocationClass(VTable* cvtable) : ClassClosure(cvtable, GeolocationObject::createFor) {}
    bool get_isSupported();
};

} // namespace qvmplus
