// A player's cameras: the process's capture devices as the camera manager
// lists them, the player's legacy camera objects, and the per-frame work
// (the capture stand-in's running sessions give up a frame, then every
// camera object is pumped). It answers the cameras' questions of the
// player: muting, the "defaultcamera" setting, the clock.
//
// Capture for content outside the application and runtime sandboxes is
// muted unless the user's privacy grant (CaptureAllowedDomain in the user
// configuration) names the content's domain; the platform's own camera
// access still gates every capture.
#pragma once

#include <memory>

#include "player/core/PlayerService.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"

namespace player {

class CorePlayer;

class PlayerCaptureService : public PlayerService, public LegacyCameraHost {
public:
    explicit PlayerCaptureService(CorePlayer* player);
    ~PlayerCaptureService() override;

    // Installs the service in the player's camera slot.
    static PlayerCaptureService* install(CorePlayer* player);
    static PlayerCaptureService* of(CorePlayer* player);
    // Whether content of `context` is muted (see above).
    static bool isCaptureMuted(CorePlayer* player, const SecurityContext* context);

    // Looks for cameras again: a camera gone that a camera object still
    // uses stays, with the index text "-1"; the others are deleted.
    void rescan();

    // ---- PlayerService
    void tick() override;
    void pause(bool paused) override;
    void shutdown() override;

    // ---- LegacyCameraHost
    PlatformCameraManager* cameraManager() override { return &cameras_; }
    LegacyCameraList* legacyCameraList() override { return list_.get(); }
    bool captureMuted(const SecurityContext* context) override;
    std::string defaultCameraSetting() override;
    void setDefaultCameraSetting(const std::string& name) override;
    double playerTimeMs() override;

private:
    CorePlayer* player_;
    HostVideoCaptureDevices devices_;
    PlatformCameraManager cameras_;
    std::unique_ptr<LegacyCameraList> list_;
};

} // namespace player
