// The device as the player knows it: what the platform player tells of it
// (its PlatformDeviceHost) and the remote notifications the application
// registers with it (the mask's body in CorePlayer.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/PlatformDeviceHost.h"
#include "player/core/PlayerPart.h"

namespace player {

class PlayerDevice final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // What the platform tells of the device (PlatformDeviceHost::none()
    // until the platform player gives its own; not owned).
    PlatformDeviceHost& platformDevice() const { return *platformDevice_; }
    void setPlatformDevice(PlatformDeviceHost* host) {
        platformDevice_ = host ? host : &PlatformDeviceHost::none();
    }
    // The kinds of remote notification of a list of style names: "badge" 1,
    // "sound" 2, "alert" 4, combined; no list, or an empty one, asks for all
    // three (7). -1 when a name is none of the three.
    static int32_t remoteNotificationMask(const std::vector<std::string>* styles);
    // Registers the application for the remote notifications of the styles
    // (null: every kind) with the platform.
    void subscribeRemoteNotifications(const std::vector<std::string>* styles) {
        const int32_t mask = remoteNotificationMask(styles);
        if (mask >= 0) platformDevice_->registerRemoteNotificationTypes(mask);
    }
    void unsubscribeRemoteNotifications() { platformDevice_->registerRemoteNotificationTypes(0); }

private:
    PlatformDeviceHost* platformDevice_ = &PlatformDeviceHost::none();
};

} // namespace player
