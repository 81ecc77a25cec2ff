// The platform part of the process globals: the capability queries, the
// accelerometer and geolocation event sources and the worker list, each
// made on first use by the platform's factory or else by a default of its
// own. A platform subclass replaces the factories and the queries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace player {

class CTGlobals;
class VirtualGlobals;

// A sensor object registered with a source: it hears the source's muted
// changes and asks for an update interval.
class SensorClient {
public:
    virtual ~SensorClient() = default;
    virtual void sensorMutedChanged(bool muted) = 0;
    // Milliseconds between the updates the client wants.
    virtual double requestedIntervalMs() const = 0;
    // The source is being destroyed (its manager goes) while the client is
    // still registered: the client forgets it.
    virtual void sensorSourceGone() {}
    // Runs a device callback's work inside the client's player (its entry
    // protocol); false when the player refused it. Here: at once.
    virtual bool enterSensorPlayer(const std::function<void()>& work) {
        work();
        return true;
    }
};

// A source of sensor samples shared by the sensor objects of its kind. It
// runs the device while objects are registered, at the smallest interval
// any of them asks for (one day while none is), and keeps the newest
// reading in one sample record: the time stamp in milliseconds first, then
// the values, all NaN until a reading arrives (a NaN time stamp is never
// delivered).
class SensorEventSource {
public:
    static constexpr uint32_t kInitialListenerCapacity = 128;
    static constexpr double kDefaultIntervalMs = 86400000.0;

    SensorEventSource(VirtualGlobals* owner, int32_t sampleCount);
    // Registered clients forget the source.
    virtual ~SensorEventSource();
    SensorEventSource(const SensorEventSource&) = delete;
    SensorEventSource& operator=(const SensorEventSource&) = delete;

    // Appends a client (once); the first one starts the device.
    virtual void addListener(SensorClient* client);
    // The client's first occurrence leaves; the last one stops the device
    // and hands the source to its manager's releaseSource, which may delete
    // it: nothing may touch the source after this call.
    virtual void removeListener(SensorClient* client);
    // Muted by configuration, unavailable, or reported muted (setMuted).
    virtual bool isMuted() const;
    // Recomputes the device interval from the clients' requests.
    virtual void intervalChanged();
    virtual bool isMutedByConfiguration() const { return false; }
    virtual bool isUnavailable() const = 0;

    int32_t listenerCount() const { return int32_t(count_); }
    uint32_t listenerCapacity() const { return capacity_; }
    bool hasListener(const SensorClient* client) const;
    SensorClient* listener(int32_t index) const { return listeners_[size_t(index)]; }
    double updateIntervalMs() const { return intervalMs_; }
    int32_t sampleCount() const { return sampleCount_; }
    const double* sample() const { return sample_; }
    double* mutableSample() { return sample_; }
    // Every value back to NaN.
    void resetSample();

    // What the device reports (the platform's callbacks, or a test): a
    // muted change, told to every registered client; the newest sample,
    // its time in milliseconds of the platform's clock first, then
    // sampleCount - 1 values.
    void setMuted(bool muted);
    void deliverSample(const double* values);
    // Every registered client hears the muted state.
    void dispatchStatus(bool muted);
    // Work of a device callback, inside the first client's player; false
    // without clients or when the player refused entry.
    bool inFirstListenersPlayer(const std::function<void()>& work);

protected:
    // The device: started with the first client, stopped after the last,
    // given the interval whenever it is recomputed.
    virtual void start() {}
    virtual void stop() {}
    virtual void applyInterval() {}

    VirtualGlobals* owner_;

private:
    // Growth of the list when full: 128 from nothing, doubling below 16,
    // else by half again.
    void grow();

    std::vector<SensorClient*> listeners_;
    uint32_t count_ = 0;
    uint32_t capacity_ = kInitialListenerCapacity;
    bool muted_ = false;
    double intervalMs_ = kDefaultIntervalMs;
    int32_t sampleCount_;
    double sample_[8];
};

// Time stamp and three axes; removes only listeners it has.
class DefaultAccelerometerSource : public SensorEventSource {
public:
    explicit DefaultAccelerometerSource(VirtualGlobals* owner) : SensorEventSource(owner, 4) {}
    // Only a registered client leaves.
    void removeListener(SensorClient* client) override;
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
    // Forgets the source and deletes it, when it is one of the two held.
    virtual void releaseSource(SensorEventSource* source);
    // The globals' screen resolution in dots per inch.
    virtual int32_t screenResolution() const;
    // The platform's factories; null here.
    virtual SensorEventSource* createAccelerometerSource() { return nullptr; }
    virtual SensorEventSource* createGeolocationSource() { return nullptr; }
    virtual WorkerList* createWorkerList() { return nullptr; }

    // The stored source, else the factory's, else (when supported) a
    // default source; null when none can be had.
    SensorEventSource* accelerometerSource();
    SensorEventSource* geolocationSource();
    // The sources held now (none is made).
    SensorEventSource* heldAccelerometerSource() const { return accelerometer_; }
    SensorEventSource* heldGeolocationSource() const { return geolocation_; }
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
