// The device's accelerometer as the application framework shares it: one
// delegate, the update interval it asked for, and readings handed to the
// delegate on the main thread. A desktop has no accelerometer: a test (or
// a scripted host) stands in for the device and delivers the readings.
#pragma once

namespace hostuikit {

class Accelerometer;

struct Acceleration {
    // Seconds since the system started.
    double timestamp = 0;
    double x = 0, y = 0, z = 0;
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void didAccelerate(Accelerometer* accelerometer, const Acceleration& acceleration) = 0;
};

class Accelerometer {
public:
    static Accelerometer& shared();

    // Not owned; null: nobody hears the readings.
    void setDelegate(AccelerometerDelegate* delegate) { delegate_ = delegate; }
    AccelerometerDelegate* delegate() const { return delegate_; }
    // Seconds between readings.
    void setUpdateInterval(double seconds) { updateInterval_ = seconds; }
    double updateInterval() const { return updateInterval_; }

    // Test hook: the device reports a reading; the delegate, when there is
    // one, hears it at once.
    void deliver(const Acceleration& acceleration);
    // Test hook: no delegate, the default interval.
    void reset();

private:
    AccelerometerDelegate* delegate_ = nullptr;
    double updateInterval_ = 0.1;
};

} // namespace hostuikit
