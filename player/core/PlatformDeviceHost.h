// What the platform player tells its player of the device
// (PlayerDevice::setPlatformDevice): its touch input and gestures, its
// workers and its remote notifications. The defaults are this device's
// core answers: touch points without gestures, five points, no workers, no
// platform to register notifications with and the three notification
// styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/TouchInput.h"
#include "player/core/WorkerProviders.h"

namespace player {

class PlatformDeviceHost {
public:
    virtual ~PlatformDeviceHost() = default;
    // The defaults, shared by every player that was given none.
    static PlatformDeviceHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static PlatformDeviceHost& host = *new PlatformDeviceHost;
        return host;
    }

    // The platform's input modes (bit 1 touch points, bit 2 gestures).
    virtual uint32_t supportedMultitouchModes() const { return kMultitouchTouchPoint; }
    virtual int32_t maxTouchPoints() const { return 5; }
    // The gestures the platform recognises (empty: none).
    virtual std::vector<std::string> platformGestureNames() const { return {}; }
    // The worker providers of the platform's component factory (owner: the
    // script object the provider serves, null for a class's own). This
    // device supports no workers.
    virtual std::unique_ptr<WorkerDomainProvider> createWorkerDomainProvider(void* owner) {
        (void)owner;
        return std::make_unique<UnsupportedWorkerDomainProvider>();
    }
    virtual std::unique_ptr<WorkerProvider> createWorkerProvider(void* owner) {
        (void)owner;
        return std::make_unique<UnsupportedWorkerProvider>();
    }
    // Registers the application for the remote notifications of the mask's
    // kinds (0: none) with the platform.
    virtual void registerRemoteNotificationTypes(int32_t mask) { (void)mask; }
    // The notification styles the device offers, in order.
    virtual std::vector<std::string> supportedNotificationStyles() const {
        return {"alert", "sound", "badge"};
    }
};

class CorePlayer;
// What a player was told of the device, for code that needs no more of it.
PlatformDeviceHost& platformDeviceOf(CorePlayer& player);

} // namespace player
