// A video encoder of captured frames: one camera frame in, one video
// message for a stream out. The camera glue fills a CameraFrame for every
// frame it hands on; the encoder keeps whatever state its codec needs
// between frames.
#pragma once

#include <cstdint>

namespace player {

class StreamMessage;

struct CameraFrame {
    // The camera's settings when the frame was taken.
    int32_t keyFrameInterval = 15; // frames, 1 to 300
    int32_t bandwidth = 0;         // bytes per second, 0: no limit
    int32_t quality = 0;           // 0 to 100, 0: the bandwidth governs
    int32_t width = 0;
    int32_t height = 0;
    float frameRate = 0;
    // Rows bottom-up. Kind 4: 32-bit pixels B, G, R, X; any other kind:
    // 24-bit pixels B, G, R.
    const uint8_t* pixels = nullptr;
    int32_t pixelKind = 4;
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    virtual int32_t codecId() const = 0;
    // A video message (type 9) holding the coded frame, or null when the
    // frame was not coded; `reported` gets the codec's figure for it.
    virtual StreamMessage* encode(const CameraFrame& frame, int32_t* reported) = 0;
};

} // namespace player
