#include "api/system/SensorObject.h"

#include <cmath>

#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Fires the sensor's update pacing; a sensor that is gone ends the record.
class SensorRecord : public player::IntervalTimer {
public:
    SensorRecord(double interval, player::IntervalHost* host, std::shared_ptr<SensorLink> link)
        : IntervalTimer(interval, true, host, nullptr, nullptr), link_(std::move(link)) {
        declareNoTargetCheck();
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

// The interval as whole milliseconds in an unsigned 32-bit range: NaN
// gives 0, values past the range the largest one.
double wholeMilliseconds(double interval) {
    if (std::isnan(interval) || interval < 0) return 0;
    return std::min(std::trunc(interval), 4294967295.0);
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
    // Only a registered object keeps its source: the manager may destroy an
    // unused one, and gives it (or a new one) on request.
    return source_ ? source_ : sourceOf(playerCoreOf(this), kind_);
}

bool SensorObject::get_muted() {
    player::SensorEventSource* s = source();
    return !s || s->isMuted();
}

bool SensorObject::enterSensorPlayer(const std::function<void()>& work) {
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player && enterPlayer(*player, work);
}

void SensorObject::sensorSourceGone() {
    source_ = nullptr;
    attached_ = false;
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
    if (source_) source_->intervalChanged();
}

void SensorObject::listenerAdded(String* type) {
    const bool status = isStatusType(type);
    if (!attached_) {
        if (player::SensorEventSource* s = source()) {
            source_ = s;
            attached_ = true;
            s->addListener(this);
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
    player::SensorEventSource* s = source_;
    const bool attached = attached_;
    source_ = nullptr;
    attached_ = false;
    // The last object's leaving may destroy the source.
    if (attached && s) s->removeListener(this);
}

void SensorObject::deliverNewestSample() {
    player::SensorEventSource* s = source_;
    if (!s) return;
    const double* sample = s->sample();
    const double time = sample[0];
    // Only a sample newer than the last delivered one (never a NaN time).
    if (!(lastSampleTime_ < time)) return;
    if (s->isMuted() || otherListeners_ == 0) return;
    lastSampleTime_ = time;
    if (firstSample_) {
        firstSample_ = false;
        // On the content's own clock, the one its getTimer reads (counted
        // from its toplevel's start, not the process's).
        auto* content = dynamic_cast<player::PlayerToplevel*>(toplevel());
        baseTimer_ = double(content ? content->timerMs() : player::getTimerMs());
        baseSampleTime_ = time;
    }
    const double stamp = baseTimer_ + (time - baseSampleTime_);
    // The listeners run under the code context that made the object.
    CodeContextFrame creator(core(), creationCodeContext());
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
