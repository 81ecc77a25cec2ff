// The geolocation source of the shell: while objects are registered its
// delegate object keeps a location manager updating; fixes and headings go
// into the sample record, and the muted state (services off, access denied
// or not authorized) reaches every object as a status change.
#pragma once

#include <cstdint>
#include <memory>

#include "host/corelocation/LocationManager.h"
#include "player/foundation/VirtualGlobals.h"

namespace ctshell {

class CTGeolocationEventSource;

class CTGeolocationEventSourceDelegate : public hostcl::LocationManagerDelegate {
public:
    explicit CTGeolocationEventSourceDelegate(CTGeolocationEventSource* source);
    ~CTGeolocationEventSourceDelegate() override;
    void startUpdating();
    void stopUpdating();
    void didUpdateToLocation(hostcl::LocationManager* manager, const hostcl::Location& newLocation,
                             const hostcl::Location* oldLocation) override;
    void didUpdateHeading(hostcl::LocationManager* manager, const hostcl::Heading& heading) override;
    void didFailWithError(hostcl::LocationManager* manager, int32_t code) override;
    void didChangeAuthorizationStatus(hostcl::LocationManager* manager, int32_t status) override;
    // Null: the location manager loses its delegate and both are released
    // on a later pass of the main run loop, after any callback in progress
    // has returned. The object must not be touched by its owner after that.
    void setThis(CTGeolocationEventSource* source);
    hostcl::LocationManager* locationManager() const { return locationManager_.get(); }

private:
    CTGeolocationEventSource* this_;
    std::unique_ptr<hostcl::LocationManager> locationManager_;
    int32_t currentAuthStatus_ = hostcl::kAuthorizationStatusNotDetermined;
};

class CTGeolocationEventSource : public player::DefaultGeolocationSource {
public:
    explicit CTGeolocationEventSource(player::VirtualGlobals* manager);
    ~CTGeolocationEventSource() override;

    // While objects are registered: the state last reported; else computed
    // (and stored) from the services switch and the authorization.
    bool isUnavailable() const override;
    // When forced or when muted differs from the state last reported: the
    // state is stored and every object dispatches its status. Called inside
    // the first object's player.
    void statusRule(bool muted, bool forced);
    void headingUpdated(double seconds, double trueHeading);
    CTGeolocationEventSourceDelegate* delegate() const { return delegate_; }

protected:
    void start() override;
    void stop() override;

private:
    CTGeolocationEventSourceDelegate* delegate_ = nullptr;
    mutable bool lastMuted_ = false;
    bool offersAuthorizationStatus_;
};

} // namespace ctshell
