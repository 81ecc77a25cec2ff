#include "api/system/SensorObject.h"

#include <cmath>

#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Fires the sensor's update pacing; a sensor that is gone ends the record.
class SensorRecord : public player::IntervalTimer {
public:
    SensorRecord(double interval, player::IntervalHost* host, std::shared_ptr<SensorLink> link)
        : IntervalTimer(interval, true, host, nullptr, nullptr), link_(std::move(link)) {
        link_->record = this;
    }
    ~SensorRecord() override {
        if (link_->record == this) link_->record = nullptr;
    }
    void fire() override {
        SensorObject* sensor = link_->record == this ? link_->sensor : nullptr;
        if (!sensor) {
            setDone();
            return;
        }
        sensor->deliverNewestSample();
    }

private:
    std::shared_ptr<SensorLink> link_;
};

bool isStatusType(String* type) {
    return type && type->length() == 6 && type->matchesLatin1("status", 6);
}

// The interval as whole milliseconds, the way an unsigned 32-bit
// conversion cuts it (NaN and the infinities give 0).
double wholeMilliseconds(double interval) {
    if (!std::isfinite(interval)) return 0;
    double whole = std::fmod(std::trunc(interval), 4294967296.0);
    if (whole < 0) whole += 4294967296.0;
    return whole;
}

} // namespace

SensorObject::SensorObject(VTable* ivtable, ScriptObject* delegate, Kind kind)
    : EventDispatcherObject(ivtable, delegate), kind_(kind) {}

SensorObject::~SensorObject() {
    stopPacing();
    detachFromSource();
}

player::SensorEventSource* SensorObject::sourceOf(player::PlayerQvmCore* core, Kind kind) {
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::CTGlobals* globals = player ? player->globals() : nullptr;
    player::VirtualGlobals* platform = globals ? globals->virtualGlobals : nullptr;
    if (!platform) return nullptr;
    return kind == Kind::kAccelerometer ? platform->accelerometerSource() : platform->geolocationSource();
}

bool SensorObject::isSupported(player::PlayerQvmCore* core, Kind kind) {
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::CTGlobals* globals = player ? player->globals() : nullptr;
    player::VirtualGlobals* platform = globals ? globals->virtualGlobals : nullptr;
    if (!platform) return false;
    return kind == Kind::kAccelerometer ? platform->accelerometerSupported()
                                        : platform->geolocationSupported();
}

player::SensorEventSource* SensorObject::source() {
    if (!source_) source_ = sourceOf(playerCoreOf(this), kind_);
    return source_;
}

bool SensorObject::get_muted() {
    player::SensorEventSource* s = source();
    return !s || s->isMuted();
}

void SensorObject::setRequestedUpdateInterval(double interval) {
    if (interval < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidArgumentValueError,
                                      core()->internStaticLatin1("interval"));
    interval_ = std::max(wholeMilliseconds(interval), kMinimumIntervalMs);
    if (isPacing()) {
        stopPacing();
        startPacing();
    }
    if (source_) source_->requestedIntervalsChanged();
}

void SensorObject::listenerAdded(String* type) {
    const bool status = isStatusType(type);
    if (!attached_) {
        if (player::SensorEventSource* s = source()) {
            s->attach(this);
            attached_ = true;
        }
    }
    if (!status && otherListeners_ == 0 && type->length() == 6 && type->matchesLatin1("update", 6))
        startPacing();
    if (status)
        statusListeners_++;
    else
        otherListeners_++;
}

void SensorObject::listenerRemoved(String* type) {
    if (isStatusType(type)) {
        if (statusListeners_ > 0) statusListeners_--;
    } else if (otherListeners_ > 0) {
        if (otherListeners_ == 1 && type->length() == 6 && type->matchesLatin1("update", 6)) stopPacing();
        otherListeners_--;
    }
    if (statusListeners_ == 0 && otherListeners_ == 0) detachFromSource();
}

void SensorObject::startPacing() {
    if (isPacing()) return;
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) return;
    if (link_) link_->sensor = nullptr;
    link_ = std::make_shared<SensorLink>();
    link_->sensor = this;
    auto* record = new SensorRecord(interval_, player->intervalHost(), link_);
    double id = 0;
    if (!player->intervals().add(record, id)) {
        link_->record = nullptr;
        delete record;
    }
}

void SensorObject::stopPacing() {
    if (!link_) return;
    if (link_->record) link_->record->setDone();
    link_->record = nullptr;
    link_->sensor = nullptr;
    link_.reset();
}

void SensorObject::detachFromSource() {
    if (attached_ && source_) source_->detach(this);
    attached_ = false;
}

void SensorObject::deliverNewestSample() {
    player::SensorEventSource* s = source_;
    if (!s || s->isMuted() || otherListeners_ == 0) return;
    const double* sample = s->sample();
    const double time = sample[0];
    if (std::isnan(time) || (!firstSample_ && time <= lastSampleTime_)) return;
    if (firstSample_) {
        firstSample_ = false;
        baseTimer_ = double(player::getTimerMs());
        baseSampleTime_ = time;
    }
    lastSampleTime_ = time;
    const double stamp = baseTimer_ + (time - baseSampleTime_);
    String* update = core()->internStaticLatin1("update");
    if (kind_ == Kind::kAccelerometer) {
        dispatchTypedEvent(this, AccelerometerEventArgs{.type = update,
                                                        .timestamp = stamp,
                                                        .accelerationX = sample[1],
                                                        .accelerationY = sample[2],
                                                        .accelerationZ = sample[3]});
    } else {
        dispatchTypedEvent(this, GeolocationEventArgs{.type = update,
                                                      .latitude = sample[1],
                                                      .longitude = sample[2],
                                                      .altitude = sample[3],
                                                      .horizontalAccuracy = sample[4],
                                                      .verticalAccuracy = sample[5],
                                                      .speed = sample[6],
                                                      .heading = sample[7],
                                                      .timestamp = stamp});
    }
}

void SensorObject::sensorMutedChanged(bool muted) {
    const bool accelerometer = kind_ == Kind::kAccelerometer;
    const char* code = accelerometer ? (muted ? "Accelerometer.Muted" : "Accelerometer.Unmuted")
                                     : (muted ? "Geolocation.Muted" : "Geolocation.Unmuted");
    dispatchTypedEvent(this, StatusEventArgs{.type = core()->internStaticLatin1("status"),
                                             .code = EventStringArg::literal(code),
                                             .level = EventStringArg::literal("status")});
}

ScriptObject* AccelerometerObject::createFor(ClassClosure* cls) {
    player::checkApplicationSandbox(cls->toplevel());
    return new (allocate(cls->ivtable(), sizeof(AccelerometerObject)))
        AccelerometerObject(cls->ivtable(), cls->prototype());
}

ScriptObject* GeolocationObject::createFor(ClassClosure* cls) {
    player::checkApplicationSandbox(cls->toplevel());
    return new (allocate(cls->ivtable(), sizeof(GeolocationObject)))
        GeolocationObject(cls->ivtable(), cls->prototype());
}

bool AccelerometerClass::get_isSupported() {
    return SensorObject::isSupported(static_cast<player::PlayerQvmCore*>(core()),
                                     SensorObject::Kind::kAccelerometer);
}

bool GeolocationClass::get_isSupported() {
    return SensorObject::isSupported(static_cast<player::PlayerQvmCore*>(core()),
                                     SensorObject::Kind::kGeolocation);
}

} // namespace qvmplus
