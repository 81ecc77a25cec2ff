// A camera's loopback output: while loopback is on, each frame the camera
// hands its displays is first coded to Spark video as a publishing stream
// would send it and decoded again, so that a Video showing the camera
// shows the picture a viewer of the stream would see. The displays read
// the decoded picture (rows bottom-up, as the camera's read buffer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/media/legacy/CameraSinks.h"

namespace player {

class PlatformCriticalSection;
class SparkVideoEncoder;
struct VideoDecoderHandle;

class CameraCodecOutput final : public CameraEncoder {
public:
    CameraCodecOutput(std::function<double()> clockMs, PlatformCriticalSection* creationLock);
    ~CameraCodecOutput() override;
    CameraCodecOutput(const CameraCodecOutput&) = delete;
    CameraCodecOutput& operator=(const CameraCodecOutput&) = delete;

    int32_t encodeCameraFrame(const EncoderInput& input, const uint32_t* buffer, int32_t* motion) override;
    uint8_t codecId() const override { return 2; }

    // The last picture decoded, of width x height (a frame the encoder
    // dropped leaves the one before, as a viewer of the stream sees it);
    // null before one decoded at that size, or after a frame that failed.
    const uint32_t* picture(int32_t width, int32_t height) const;

private:
    std::unique_ptr<SparkVideoEncoder> encoder_;
    PlatformCriticalSection* creationLock_;
    VideoDecoderHandle* decoder_ = nullptr;
    std::vector<uint32_t> picture_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool valid_ = false;
};

} // namespace player
