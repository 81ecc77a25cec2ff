// The shell's sensor manager, the platform part of the player's globals:
// both sensors are supported; the accelerometer source is destroyed when
// its last object leaves (the next request makes a new one), the
// geolocation source stays, stopped, until the manager goes.
#pragma once

#include <cstdint>

#include "player/foundation/VirtualGlobals.h"

namespace ctshell {

class SensorManager : public player::VirtualGlobals {
public:
    // Posted by the stage view after the interface turned; the
    // accelerometer re-reads the stage orientation.
    static constexpr const char* kViewDidRotateNotification = "CTViewDidRotateNotification";

    explicit SensorManager(player::CTGlobals* globals) : VirtualGlobals(globals) {}

    bool accelerometerSupported() const override { return true; }
    bool geolocationSupported() const override { return true; }
    void releaseSource(player::SensorEventSource* source) override;
    int32_t screenResolution() const override;
    player::SensorEventSource* createAccelerometerSource() override;
    player::SensorEventSource* createGeolocationSource() override;

    // The interface orientation of the stage, as the accelerometer turns
    // its readings: 1 when no player exists, else from the orientation the
    // first player's view client reports ("default" 1, "upsideDown" 2,
    // "rotatedRight" 3, "rotatedLeft" 4, anything else 0).
    virtual int32_t stageOrientationCode() const;
    static int32_t orientationCodeOfName(const char* name);
};

} // namespace ctshell
