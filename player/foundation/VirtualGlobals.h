// The platform part of the process globals: the capability queries, the
// accelerometer and geolocation event sources and the worker list, each
// made on first use by the platform's factory or else by a default of its
// own. A platform subclass replaces the factories and the queries.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

class CTGlobals;
class VirtualGlobals;

// A sensor object attached to a source: it hears the source's muted
// changes and asks for an update interval.
class SensorClient {
public:
    virtual ~SensorClient() = default;
    virtual void sensorMutedChanged(bool muted) = 0;
    // Milliseconds between the updates the client wants.
    virtual double requestedIntervalMs() const = 0;
};

// A source of sensor samples with its listeners. The samples start as NaN
// and the update interval as one day.
class SensorEventSource {
public:
    static constexpr int32_t kReservedListeners = 128;
    static constexpr double kDefaultIntervalMs = 86400000.0;

    SensorEventSource(VirtualGlobals* owner, int32_t sampleCount);
    virtual ~SensorEventSource() = default;
    SensorEventSource(const SensorEventSource&) = delete;
    SensorEventSource& operator=(const SensorEventSource&) = delete;

    void addListener(void* listener);
    // The base removal: the first occurrence leaves the list.
    virtual void removeListener(void* listener);
    virtual bool isUnavailable() const = 0;

    int32_t listenerCount() const { return int32_t(listeners_.size()); }
    bool hasListener(void* listener) const;
    double updateIntervalMs() const { return intervalMs_; }
    void setUpdateIntervalMs(double ms) { intervalMs_ = ms; }
    int32_t sampleCount() const { return sampleCount_; }
    // Time stamp first, then the values.
    const double* sample() const { return sample_; }

    // Sensor objects: an attached one is a listener of the source, hears
    // its muted changes, and the source runs at the smallest interval any
    // of them asks for (one day while none is attached).
    void attach(SensorClient* client);
    void detach(SensorClient* client);
    void requestedIntervalsChanged();
    bool isMuted() const { return muted_; }
    // What the device reports (the platform's sensor callbacks, or a test):
    // a muted change, told to every attached object; the newest sample, its
    // time in milliseconds of the platform's clock first, then sampleCount
    // - 1 values.
    void setMuted(bool muted);
    void deliverSample(const double* values);

protected:
    VirtualGlobals* owner_;

private:
    std::vector<void*> listeners_;
    std::vector<SensorClient*> clients_;
    bool muted_ = false;
    double intervalMs_ = kDefaultIntervalMs;
    int32_t sampleCount_;
    double sample_[8];
};

// Time stamp and three axes; removes only listeners it has.
class DefaultAccelerometerSource : public SensorEventSource {
public:
    explicit DefaultAccelerometerSource(VirtualGlobals* owner) : SensorEventSource(owner, 4) {}
    void removeListener(void* listener) override;
    bool isUnavailable() const override;
    // A reading as the device reports it: its time in seconds and the
    // acceleration components, whose signs are reversed, then turned to the
    // interface orientation (2 upside down, 3 and 4 the two landscapes).
    void deliverDeviceReading(double seconds, double x, double y, double z, int32_t orientation);
};

// Time stamp and seven values.
class DefaultGeolocationSource : public SensorEventSource {
public:
    explicit DefaultGeolocationSource(VirtualGlobals* owner) : SensorEventSource(owner, 8) {}
    bool isUnavailable() const override;
    // A location as the device reports it: its time in seconds since the
    // platform's reference date, the coordinate (0 and 0 without one), the
    // altitude, both accuracies and the speed; the heading is the last
    // true heading the device reported.
    void deliverDeviceLocation(double seconds, bool hasCoordinate, double latitude, double longitude,
                               double altitude, double horizontalAccuracy, double verticalAccuracy,
                               double speed);
    void deliverDeviceHeading(double trueHeading) { heading_ = trueHeading; }

private:
    double heading_ = 0;
};

// The list of the process's script workers.
class WorkerList {
public:
    explicit WorkerList(CTGlobals* globals) : globals_(globals) { workers_.reserve(128); }
    virtual ~WorkerList() = default;
    CTGlobals* globals() const { return globals_; }
    std::vector<void*>& workers() { return workers_; }

private:
    CTGlobals* globals_;
    std::vector<void*> workers_;
};

class VirtualGlobals {
public:
    explicit VirtualGlobals(CTGlobals* globals) : globals_(globals) {}
    // Deletes both sources and the worker list.
    virtual ~VirtualGlobals();
    VirtualGlobals(const VirtualGlobals&) = delete;
    VirtualGlobals& operator=(const VirtualGlobals&) = delete;

    // A device-maker configuration key that no table lists; ignored here.
    virtual void unknownConfigKey(const char* key, const char* text, int32_t length);
    virtual bool accelerometerSupported() const { return accelerometerSupported_; }
    virtual bool geolocationSupported() const { return geolocationSupported_; }
    virtual bool thirdCapability() const { return thirdCapability_; }
    // Forgets the source, whichever of the two it is, and deletes it.
    virtual void releaseSource(SensorEventSource* source);
    // The globals' screen resolution in dots per inch.
    virtual int32_t screenResolution() const;
    virtual void setScreenResolution(int32_t dpi);
    // The platform's factories; null here.
    virtual SensorEventSource* createAccelerometerSource() { return nullptr; }
    virtual SensorEventSource* createGeolocationSource() { return nullptr; }
    virtual WorkerList* createWorkerList() { return nullptr; }

    // The stored source, else the factory's, else (when supported) a
    // default source; null when none can be had.
    SensorEventSource* accelerometerSource();
    SensorEventSource* geolocationSource();
    WorkerList* workerList();

    void setCapabilities(bool accelerometer, bool geolocation, bool third) {
        accelerometerSupported_ = accelerometer;
        geolocationSupported_ = geolocation;
        thirdCapability_ = third;
    }
    CTGlobals* globals() const { return globals_; }

private:
    WorkerList* workers_ = nullptr;
    CTGlobals* globals_;
    SensorEventSource* accelerometer_ = nullptr;
    SensorEventSource* geolocation_ = nullptr;
    bool accelerometerSupported_ = false;
    bool geolocationSupported_ = false;
    bool thirdCapability_ = false;
};

} // namespace player
