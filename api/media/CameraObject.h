// The native half of vantel.media:Camera: the class's static members over
// the player's camera list, and the instances, thin handles on one legacy
// camera object of the player through which every property reads the
// camera and every setter changes it. The read-outs copy the camera's
// current frame; a "videoFrame" listener keeps the camera capturing for
// them, as an attached display does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/core/EventDispatcherObject.h"
#include "player/core/LegacyPeerObject.h"
#include "player/display/VideoSlot.h"
#include "player/media/legacy/CameraSinks.h"
#include "vm/runtime/ClassClosure.h"

#include "player/media/PlatformCamera.h"

namespace player {
class CoreCamera;
class LegacyCamera;
class LegacyCameraList;
class PlayerCaptureService;
class ScriptObject;
} // namespace player

namespace qvmplus {

class ArrayObject;
class BitmapDataObject;
class ByteArray;
class ByteArrayObject;
class RectangleObject;
class String;

// What copyToByteArray writes: the pixels of `rect` of `frame` (a frame
// buffer of the device's camera) at the array's position, grown when
// shorter, in the array's byte order; the position moves past them. An end
// past the array's limit (taken in 64 bits) raises the array's memory
// error and writes nothing.
void copyCameraFrameToBytes(player::PlatformCamera& device, const uint32_t* frame,
                            const player::PlatformCamera::Rect& rect, ByteArray& bytes);

class CameraObject : public EventDispatcherObject,
                     public player::CameraScriptListener,
                     public player::LegacyPeerObject,
                     public player::NodePictureSource {
public:
    CameraObject(VTable* ivtable, ScriptObject* prototype) : EventDispatcherObject(ivtable, prototype) {}
    ~CameraObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    // Holds `legacy` (counted) and becomes its script listener.
    void holdLegacyCamera(player::ScriptObject* legacy);

    double get_activityLevel();
    int32_t get_bandwidth();
    double get_currentFPS();
    double get_fps();
    int32_t get_height();
    int32_t get_index();
    int32_t get_keyFrameInterval();
    bool get_loopback();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    bool get_muted();
    String* get_name();
    String* get_position();
    int32_t get_quality();
    int32_t get_width();

    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t motionLevel, int32_t timeout);
    void setKeyFrameInterval(int32_t keyFrameInterval);
    void setLoopback(bool compress);
    void setCursor(bool value);

    void drawToBitmapData(BitmapDataObject* destination);
    void copyToByteArray(RectangleObject* rect, ByteArrayObject* destination);
    void copyToVector(RectangleObject* rect, Atom destination);

    player::ScriptObject* legacyPeer() const override { return legacy_; }
    // The camera's pictures on a video node (a stage-video plane's).
    std::unique_ptr<player::NodePictureFeed> feedNode(player::SObject* node) override;
    // The camera in the caller's scope, or null.
    player::LegacyCamera* legacyCamera() { return resolve(); }

    // ---- CameraScriptListener
    bool hearsActivity() override;
    bool wantsFrames() override;
    void cameraActivity(bool active) override;
    void cameraFrame() override;

private:
    player::LegacyCameraList* cameraList();
    // The legacy camera in the caller's security scope (2000 without a
    // caller), or null.
    player::LegacyCamera* resolve();
    player::CoreCamera* core();
    String* text(const std::string& s);

    player::ScriptObject* legacy_ = nullptr;
    // The player's capture service when the legacy camera was taken: the
    // finalizer asks it, as the toplevel may be finalized in the same sweep.
    player::PlayerCaptureService* service_ = nullptr;
    std::vector<uint32_t> vectorScratch_;
};

class CameraClass : public ClassClosure {
public:
    explicit CameraClass(VTable* cvtable);

    CameraObject* getCamera(String* name);
    ArrayObject* get_names();
    bool get_isSupported();
    void _scanHardware();
};

} // namespace qvmplus
