// The location framework's manager: a delegate hears the fixes, headings,
// failures and authorization changes of the managers that are updating. A
// desktop has no positioning hardware: the test hooks stand in for the
// device and the user (the services switch, the authorization decision,
// each fix). Everything happens on the calling (main) thread.
#pragma once

#include <cstdint>

namespace hostcl {

class LocationManager;

// Authorization states.
constexpr int32_t kAuthorizationStatusNotDetermined = 0;
constexpr int32_t kAuthorizationStatusRestricted = 1;
constexpr int32_t kAuthorizationStatusDenied = 2;
constexpr int32_t kAuthorizationStatusAuthorized = 3;

// Error codes of a failure.
constexpr int32_t kErrorLocationUnknown = 0;
constexpr int32_t kErrorDenied = 1;

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

struct Location {
    // Seconds since the platform's reference date.
    double timestamp = 0;
    Coordinate coordinate;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double speed = 0;
};

struct Heading {
    double timestamp = 0;
    double trueHeading = 0;
};

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // oldLocation is null for the first fix.
    virtual void didUpdateToLocation(LocationManager* manager, const Location& newLocation,
                                     const Location* oldLocation) = 0;
    virtual void didUpdateHeading(LocationManager* manager, const Heading& heading) = 0;
    virtual void didFailWithError(LocationManager* manager, int32_t code) = 0;
    virtual void didChangeAuthorizationStatus(LocationManager* manager, int32_t status) = 0;
};

class LocationManager {
public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    static bool locationServicesEnabled();
    // Whether the system answers authorizationStatus (it does unless a test
    // says otherwise), and the answer.
    static bool offersAuthorizationStatus();
    static int32_t authorizationStatus();
    static bool headingAvailable();

    // Not owned.
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    LocationManagerDelegate* delegate() const { return delegate_; }
    void startUpdatingLocation() { updatingLocation_ = true; }
    void stopUpdatingLocation() { updatingLocation_ = false; }
    void startUpdatingHeading() { updatingHeading_ = true; }
    void stopUpdatingHeading() { updatingHeading_ = false; }
    bool isUpdatingLocation() const { return updatingLocation_; }
    bool isUpdatingHeading() const { return updatingHeading_; }

    // ---- Test hooks
    static void setLocationServicesEnabled(bool enabled);
    static void setOffersAuthorizationStatus(bool offers);
    // The user's decision: stored, and every manager's delegate hears it.
    static void changeAuthorizationStatus(int32_t status);
    // A fix, a heading or a failure for every manager that updates.
    static void deliverLocation(const Location& location);
    static void deliverHeading(const Heading& heading);
    static void failWithError(int32_t code);
    // Managers alive now.
    static int32_t liveManagers();
    // Services on, not determined, heading available, no last fix.
    static void resetSystem();

private:
    LocationManagerDelegate* delegate_ = nullptr;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    bool hasLastLocation_ = false;
    Location lastLocation_;
};

} // namespace hostcl
