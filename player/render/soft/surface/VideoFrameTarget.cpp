#include "player/render/soft/surface/VideoFrameTarget.h"

#include <atomic>

namespace player {

namespace {
std::atomic<VideoColorMatrixFunction> gVideoColorMatrix{nullptr};
}

void setVideoColorMatrixFunction(VideoColorMatrixFunction function) {
    gVideoColorMatrix.store(function, std::memory_order_release);
}

VideoColorMatrixFunction videoColorMatrixFunction() {
    return gVideoColorMatrix.load(std::memory_order_acquire);
}

VideoFrameTarget::VideoFrameTarget() = default;

bool VideoFrameTarget::drawVideoFrame(const VideoFrameRecord* frame) {
    if (!frame) return false;
    const SRECT rect = frame->destRect;
    if (!beginFrame(frame)) return false;
    drawPlanes(rect, 0, frame->planes);
    endFrame();
    if (frame->colorSpace != colorSpace_ || frame->fullRange != fullRange_) {
        if (VideoColorMatrixFunction function = videoColorMatrixFunction())
            function(frame->colorSpace, frame->fullRange, matrix_);
        colorSpace_ = frame->colorSpace;
        fullRange_ = frame->fullRange;
    }
    return true;
}

} // namespace player
