// What the GL display contexts implement to draw decoded video frames. The
// base keeps the current frame, the destination rectangle and the YUV-to-RGB
// matrix of the last frame's colour space; drawPlanes is the context's.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

// Fills a 3 × 3 YUV-to-RGB matrix for a colour-space code (0 to 3) and
// range. The media floor installs it; until then the matrix stays as it is.
using VideoColorMatrixFunction = void (*)(int32_t colorSpace, bool fullRange, float matrix[9]);
void setVideoColorMatrixFunction(VideoColorMatrixFunction function);
VideoColorMatrixFunction videoColorMatrixFunction();

// One decoded frame to draw.
struct VideoFrameRecord {
    SRECT destRect;
    int32_t colorSpace = 0;
    bool fullRange = false;
    // The plane description handed to drawPlanes.
    const void* planes[4] = {nullptr, nullptr, nullptr, nullptr};
};

class VideoFrameTarget {
public:
    VideoFrameTarget();
    virtual ~VideoFrameTarget() = default;

    // The frame's rectangle, beginFrame, drawPlanes, endFrame; then the
    // matrix is rebuilt when the colour space or the range changed. False
    // for a null record or when beginFrame refuses.
    bool drawVideoFrame(const VideoFrameRecord* frame);

    virtual bool beginFrame(const VideoFrameRecord* frame) {
        currentFrame_ = frame;
        return true;
    }
    virtual void endFrame() {
        currentFrame_ = nullptr;
        frameFlag_ = 0;
    }
    virtual void drawPlanes(const SRECT& rect, int32_t level, const void* const planes[4]) = 0;

    void setRect(const SRECT& rect) { rect_ = rect; }
    const SRECT& rect() const { return rect_; }
    const VideoFrameRecord* currentFrame() const { return currentFrame_; }
    const float* colorMatrix() const { return matrix_; }
    bool rememberedFullRange() const { return fullRange_; }

private:
    SRECT rect_;
    const VideoFrameRecord* currentFrame_ = nullptr;
    uint8_t frameFlag_ = 0;
    // -1: no frame drawn yet, so the first frame builds the matrix.
    int32_t colorSpace_ = -1;
    bool fullRange_ = false;
    float matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace player
