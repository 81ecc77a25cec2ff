// A camera's pictures on a Video node: the camera's every delivered frame is
// copied into the node's store (rows come bottom-up from the camera's read
// buffer) and the node draws it. The output is the node's video slot (an
// attached source, no stream) and one of the camera's displays while it is
// attached.
#pragma once

#include "player/display/VideoSlot.h"
#include "player/media/legacy/CameraSinks.h"

namespace player {

class LegacyCamera;
class SObject;
class VideoCodec;
class VideoFrameStore;

class RawCameraOutput final : public CameraDisplay, public VideoSlot, public NodePictureFeed {
public:
    RawCameraOutput(LegacyCamera* camera, SObject* node);
    // Lets go of the camera and of the node.
    ~RawCameraOutput() override;
    RawCameraOutput(const RawCameraOutput&) = delete;
    RawCameraOutput& operator=(const RawCameraOutput&) = delete;

    LegacyCamera* camera() const { return camera_; }
    // The node is going with its object: the node is not touched again.
    void forgetNode() override { node_ = nullptr; }
    int32_t frames() const { return frames_; }

    // ---- CameraDisplay
    void showCameraFrame(PlatformCamera& device, CoreCamera& camera, const uint32_t* buffer) override;
    void cameraReleased() override { camera_ = nullptr; }
    // A new preview codec is told to the node's script object as its
    // "renderState".
    void cameraFrameDone() override;

    // ---- VideoSlot
    bool isStream() const override { return false; }
    int32_t frameWidth() const override;
    int32_t frameHeight() const override;

private:
    LegacyCamera* camera_;
    SObject* node_;
    VideoFrameStore* store_;
    VideoCodec* preview_ = nullptr;
    bool renderStatePending_ = false;
    int32_t frames_ = 0;
};

} // namespace player
