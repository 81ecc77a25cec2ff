// What the legacy cameras need of their player: the process's cameras,
// the player's list of camera objects, whether capture is muted for a
// content's context, the "defaultcamera" privacy setting, the player's
// clock and the codec outputs for loopback. The player's capture service
// implements it and registers itself for its player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/display/VideoSlot.h"
#include "player/media/legacy/CameraSinks.h"

namespace player {

class LegacyCamera;
class LegacyCameraList;
class LegacyPlayer;
class PlatformCameraManager;
class SObject;
class SecurityContext;

class LegacyCameraHost {
public:
    virtual ~LegacyCameraHost() = default;
    virtual PlatformCameraManager* cameraManager() = 0;
    virtual LegacyCameraList* legacyCameraList() = 0;
    // Capture for content of `context` shows and sends nothing.
    virtual bool captureMuted(const SecurityContext* context) = 0;
    virtual std::string defaultCameraSetting() = 0;
    virtual void setDefaultCameraSetting(const std::string& name) = 0;
    virtual double playerTimeMs() = 0;
    // A codec output for loopback (null: the camera's own local encoder).
    virtual std::unique_ptr<CameraEncoder> makeCodecOutput(uint8_t codecId) {
        (void)codecId;
        return nullptr;
    }
    // The camera's pictures shown on a video node while the feed is held
    // (null: the host shows cameras nowhere).
    virtual std::unique_ptr<NodePictureFeed> feedNode(LegacyCamera* camera, SObject* node) {
        (void)camera;
        (void)node;
        return nullptr;
    }
};

// The host of a player, registered for as long as the host lives.
void setLegacyCameraHost(LegacyPlayer* player, LegacyCameraHost* host);
LegacyCameraHost* legacyCameraHostOf(LegacyPlayer* player);

} // namespace player
