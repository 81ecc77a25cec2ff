// A player's capture devices: the process's cameras as the camera manager
// lists them with the player's legacy camera objects, and the player's
// microphone instances with the script objects that hear them; and the
// per-frame work (the capture stand-in's running sessions give up a frame,
// every camera object is pumped, every microphone instance sends its
// events). It answers the devices' questions of the player: muting, the
// privacy settings, the clock, and each content file's loopback.
//
// Capture for content outside the application and runtime sandboxes is
// muted unless the user's privacy grant (CaptureAllowedDomain in the user
// configuration) names the content's domain; the platform's own camera
// access still gates every capture.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "player/core/PlayerService.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneList.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/media/legacy/LegacyMicrophone.h"

namespace qvmplus {
class MicrophoneObject;
}

namespace player {

class CorePlayer;

class ScriptPlayer;

class PlayerCaptureService : public PlayerService,
                             public LegacyCameraHost,
                             public MicrophoneHost,
                             public LegacyMicrophoneHost {
public:
    explicit PlayerCaptureService(CorePlayer* player);
    ~PlayerCaptureService() override;

    // Installs the service in the player's camera slot.
    static PlayerCaptureService* install(CorePlayer* player);
    static PlayerCaptureService* of(CorePlayer* player);
    // Whether `service` is a service not yet deleted: a script object
    // finalized after its player went, or in the sweep that takes its
    // toplevel, asks the service it kept only then.
    static bool isLive(const PlayerCaptureService* service);
    // Whether content of `context` is muted (see above).
    static bool isCaptureMuted(CorePlayer* player, const SecurityContext* context);

    // Looks for cameras again: a camera gone that a camera object still
    // uses stays, with the index text "-1"; the others are deleted.
    void rescan();

    MicrophoneList* microphoneList() { return microphones_.get(); }
    // `object` becomes the instance's script object (the one before hears
    // nothing more); capture is muted as it is for `caller`.
    void setMicrophoneObject(MicrophoneInstance& instance, qvmplus::MicrophoneObject* object,
                             const SecurityContext* caller);
    void forgetMicrophoneObject(qvmplus::MicrophoneObject* object);
    // The script object the instance's events go to, or null.
    qvmplus::MicrophoneObject* microphoneObjectOf(const MicrophoneInstance& instance);
    void setSampleDataListening(qvmplus::MicrophoneObject* object, bool listening);
    // The content file's one loopback slot: on, it moves to `instance`;
    // off, it is emptied.
    void setLoopBack(MicrophoneInstance& instance, ScriptPlayer* content, bool on);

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
    // Loopback of codec 2 (Spark): the frames as coded and decoded again.
    std::unique_ptr<CameraEncoder> makeCodecOutput(uint8_t codecId) override;
    // A raw output of the camera's frames into the node's picture store.
    std::unique_ptr<NodePictureFeed> feedNode(LegacyCamera* camera, SObject* node) override;

    // ---- MicrophoneHost
    ASyncManager& microphoneAsyncManager() override;
    ASyncPlayer* microphoneAsyncPlayer() override;
    bool microphoneMuted(const MicrophoneInstance& instance) override;
    bool hasMicrophoneScriptObject(const MicrophoneInstance& instance) override;
    bool hasSampleDataListener(const MicrophoneInstance& instance) override;
    void dispatchActivity(MicrophoneInstance& instance, bool activating) override;
    void dispatchSampleData(MicrophoneInstance& instance, int position,
                            const std::vector<float>& data) override;
    bool mayAccessMicrophone(const MicrophoneInstance& instance) override;
    int gainSetting() override;
    bool echoSuppressionSetting() override;
    std::string defaultMicrophoneSetting() override;

    // ---- LegacyMicrophoneHost
    MicrophoneList* legacyMicrophoneList() override { return microphones_.get(); }
    void dispatchMicrophoneError(MicrophoneInstance& instance, const char* text, int32_t id) override;

private:
    struct MicrophoneEntry {
        qvmplus::MicrophoneObject* object = nullptr;
        bool muted = true;
        bool sampleData = false;
    };
    class ContentLoopback;
    qvmplus::MicrophoneObject* scriptObjectOf(const MicrophoneInstance& instance);

    CorePlayer* player_;
    HostVideoCaptureDevices devices_;
    PlatformCameraManager cameras_;
    std::unique_ptr<LegacyCameraList> list_;
    MicrophoneManager* microphoneManager_;
    std::unique_ptr<MicrophoneList> microphones_;
    // Read on the capture thread as well.
    std::mutex entriesLock_;
    std::map<const MicrophoneInstance*, MicrophoneEntry> entries_;
    std::map<ScriptPlayer*, std::unique_ptr<ContentLoopback>> loopbacks_;
};

} // namespace player
