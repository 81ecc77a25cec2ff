// The accelerometer source of the shell: while objects are registered it is
// the delegate of the shared accelerometer (through its delegate object),
// runs it at the smallest interval they ask for, and turns each reading to
// the stage's interface orientation before storing it.
#pragma once

#include <cstdint>
#include <memory>

#include "host/uikit/Accelerometer.h"
#include "player/foundation/VirtualGlobals.h"

namespace ctshell {

class CTAccelerometerEventSource;
class SensorManager;

// The delegate object: the shared accelerometer's delegate and the
// observer of the stage's rotations while its source runs.
class CTAccelerometerEventSourceDelegate : public hostuikit::AccelerometerDelegate {
public:
    explicit CTAccelerometerEventSourceDelegate(CTAccelerometerEventSource* source);
    ~CTAccelerometerEventSourceDelegate() override;
    void updateIntervalMilliseconds(uint32_t milliseconds);
    void didAccelerate(hostuikit::Accelerometer* accelerometer,
                       const hostuikit::Acceleration& acceleration) override;
    // Null: the accelerometer loses its delegate and the observers go.
    void setThis(CTAccelerometerEventSource* source);

private:
    CTAccelerometerEventSource* this_;
};

class CTAccelerometerEventSource : public player::DefaultAccelerometerSource {
public:
    explicit CTAccelerometerEventSource(SensorManager* manager);
    ~CTAccelerometerEventSource() override;

    // Muted by the player configuration, else by the globals' override,
    // else when the accelerometer is unsupported or unavailable.
    bool isMuted() const override;
    int32_t orientation() const { return orientation_; }
    void updateOrientation();
    // A reading as the accelerometer reports it.
    void deviceReading(const hostuikit::Acceleration& acceleration);

protected:
    void start() override;
    void stop() override;
    void applyInterval() override;

private:
    SensorManager* manager_;
    int32_t orientation_;
    std::unique_ptr<CTAccelerometerEventSourceDelegate> delegate_;
};

} // namespace ctshell
