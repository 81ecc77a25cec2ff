// A camera attached to a stream: the stream's side of the camera's pump.
// While the stream publishes, every frame the camera hands it is coded to
// Spark video by the stream's own encoder and sent on the stream's video
// channel, stamped with the stream's clock; a stream asked for a single
// snapshot takes one frame and lets the camera go.
#pragma once

#include <cstdint>
#include <memory>

#include "player/media/legacy/CameraSinks.h"

namespace player {

class LegacyCamera;
class NetStreamCore;
class SparkVideoEncoder;

class StreamCameraFeed : public CameraStreamPublisher {
public:
    // A video channel holding this many unsent messages is not ready: the
    // camera counts a dropped frame instead of queueing more.
    static constexpr uint32_t kMaxQueuedFrames = 32;

    // Attaches itself to the camera; snapshotMs below 0: every frame.
    StreamCameraFeed(NetStreamCore& stream, LegacyCamera& camera, int32_t snapshotMs);
    ~StreamCameraFeed() override;
    StreamCameraFeed(const StreamCameraFeed&) = delete;
    StreamCameraFeed& operator=(const StreamCameraFeed&) = delete;

    // Lets the camera go: with `pump` the camera runs its pump at once
    // (what script's detach does), else it only forgets the stream.
    void release(bool pump);
    // Null once the camera let the stream go.
    LegacyCamera* camera() const { return camera_; }

    bool publishesVideo() override;
    bool readyForVideo() override;
    uint32_t videoClockMs() override;
    int32_t sendCameraFrame(const EncoderInput& input, const uint32_t* buffer, uint32_t stamp,
                            int32_t* motion) override;
    void sendVideoMessage(const uint8_t* bytes, int32_t length, uint32_t stamp) override;
    uint8_t videoCodecId() override;
    void countDroppedFrame() override;
    int32_t snapshotState() override { return snapshotState_; }
    void setSnapshotState(int32_t state) override { snapshotState_ = state; }
    int32_t snapshotDurationMs() override { return snapshotMs_; }
    void cameraLetGo() override { camera_ = nullptr; }

private:
    NetStreamCore& stream_;
    LegacyCamera* camera_;
    std::unique_ptr<SparkVideoEncoder> encoder_;
    int32_t snapshotState_ = 0;
    int32_t snapshotMs_ = 0;
};

} // namespace player
