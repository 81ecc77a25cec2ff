// One script's use of a camera, a root of the collector: the legacy object of class "Camera" (kind
// 12, this record as its native data) that legacy content holds and that a
// current-API Camera object leads to, the displays and published streams
// attached to it, and the per-frame pump that takes the device's newest
// capture into the camera's frame buffer and hands it on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "player/media/FrameRateMeter.h"
#include "player/media/legacy/CameraSinks.h"

namespace HXgc {
class GCRoot;
}

namespace player {

class CoreCamera;
class LegacyCameraHost;
class LegacyPlayer;
class ScriptObject;
class SecurityContext;

constexpr uint32_t kLegacyCameraClassId = 2102;
constexpr uint8_t kLegacyCameraKind = 12;

class LegacyCamera {
public:
    // The object is made at once; `domain` is the owner's security domain.
    LegacyCamera(LegacyPlayer& player, LegacyCameraHost& host, CoreCamera& camera, bool isDefault,
                 const SecurityContext* owner);
    ~LegacyCamera();
    LegacyCamera(const LegacyCamera&) = delete;
    LegacyCamera& operator=(const LegacyCamera&) = delete;

    ScriptObject* object() const { return object_; }
    CoreCamera& camera() const { return *camera_; }
    bool isDefault() const { return isDefault_; }
    const void* domain() const { return domain_; }
    const SecurityContext* owner() const { return owner_; }

    // One frame of work; true when a frame was delivered.
    bool pump();
    void attachDisplay(CameraDisplay* display);
    void detachDisplay(CameraDisplay* display);
    void attachStream(CameraStreamPublisher* stream);
    void detachStream(CameraStreamPublisher* stream);
    // The stream is going: it leaves the list without a pump (the next
    // frame's pump stops capture when nothing else uses the camera).
    void forgetStream(CameraStreamPublisher* stream);
    // The current-API object (null: legacy use only).
    void setScriptListener(CameraScriptListener* listener) { listener_ = listener; }
    CameraScriptListener* scriptListener() const { return listener_; }
    void activityChange(bool active);
    // Stops capture and lets every display and stream go.
    void destroy();

    bool capturing() const { return capturing_; }
    // A frame was taken into the camera's read buffer since capture started.
    bool hasFrame() const { return capturing_ && lastFrameStamp_ >= 0; }
    bool muted();
    int32_t activityLevel() const { return activityLevel_; }
    bool active() const { return active_; }
    // The delivered frames' rate truncated to one decimal.
    double currentFps() const;
    const FrameRateMeter& deliveredMeter() const { return delivered_; }
    // The encoder used for loopback, while loopback is on.
    CameraEncoder* codecOutput() const { return codecOutput_.get(); }

    LegacyCamera* next = nullptr;

private:
    void startCapture();
    void stopCapture();
    void switchLoopback();
    int32_t localMotion(const uint32_t* buffer);
    bool wantsActivity();

    LegacyPlayer& player_;
    LegacyCameraHost& host_;
    CoreCamera* camera_;
    ScriptObject* object_ = nullptr;
    // Keeps the object from the collector while the camera is listed.
    std::unique_ptr<HXgc::GCRoot> root_;
    CameraScriptListener* listener_ = nullptr;
    const SecurityContext* owner_;
    const void* domain_;
    bool isDefault_;

    bool capturing_ = false;
    bool active_ = false;
    double lastActivity_ = 0;
    double lastFrameStamp_ = -1;
    int32_t activityLevel_ = -1;
    uint32_t generation_ = 0;
    FrameRateMeter delivered_;
    std::unique_ptr<EncoderInput> input_;
    int keyFrameInterval_ = 15;
    std::unique_ptr<CameraEncoder> codecOutput_;
    bool loopbackApplied_ = false;
    std::vector<uint32_t> previousLuma_;
    std::vector<CameraDisplay*> displays_;
    std::vector<CameraStreamPublisher*> streams_;
    // The stamp of what each stream was sent last.
    std::map<CameraStreamPublisher*, uint32_t> lastStamps_;
};

// Mirrors a row: length / 4 pixels, the last source pixel first.
void mirrorPixelRow(void* destination, const void* source, size_t length);

} // namespace player
