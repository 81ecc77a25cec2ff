// The pixels a video node shows of a stream or a camera attached to it: a
// 32-bit bitmap store held by counted references (the node's record, the
// fill that draws it and the source each hold one), so that it outlives
// whichever of them goes first. The source writes a picture into it and has
// the node rebuild its drawing; the node's edges take the store's bitmap.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/display/VideoSlot.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

class SObject;
class VideoSurface;
class YuvFrameBuffer;
struct ColorConverter;

// Copies rows of one 4:2:0 plane (rows of n samples): video-range samples
// are kept within their legal range (luma 16 to 235, chroma 16 to 240, the
// high given), as the converters read them; full-range ones as they are.
void copyVideoSamples(uint8_t* to, int32_t toStride, const uint8_t* from, int32_t fromStride, int32_t n,
                      int32_t rows, bool fullRange, uint8_t high);

class VideoFrameStore final : public VideoDecoderRef {
public:
    VideoFrameStore() = default;
    VideoFrameStore(const VideoFrameStore&) = delete;
    VideoFrameStore& operator=(const VideoFrameStore&) = delete;

    void addRef() override { refs_.fetch_add(1); }
    void dropRef() override {
        if (refs_.fetch_sub(1) == 1) delete this;
    }

    // Pictures of each form; false when the picture is unusable (no pixels,
    // a size of 0, or a store that cannot be had).
    // 32-bit pixels (blue, green, red, alpha in memory order), top-down.
    bool takeRgb32(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp);
    // Planar YUV, converted with the frame's colour tables.
    bool takeYuv(YuvFrameBuffer* frame);
    // Nothing shown until the next picture.
    void clear();
    bool cleared() const { return cleared_; }
    void setCleared(bool on) { cleared_ = on; }

    // The picture as 32-bit pixels (a kept YUV picture converted first).
    SBitmapCore* bitmap() {
        if (rgbStale_) convertKeptPlanes();
        return bitmap_.bits() ? &bitmap_ : nullptr;
    }
    SBitmapCore* storedPicture() override { return bitmap(); }
    // On a GPU context (kind 2) pictures are kept as planes and drawn from
    // a frame sink of it, which converts them; pixels where it has none.
    SBitmapCore* gpuPicture(SObject* node, VideoDisplayContext* context) override;
    // RGB pictures go to a frame sink too on a GPU context (a camera's,
    // which are opaque); off, they are uploaded as pixels.
    void sendRgbToSink(bool on) { rgbToSink_ = on; }
    // Pictures given to a frame sink so far.
    int32_t sinkFrames() const { return sinkFrames_; }
    // Whether there is a picture, without converting it.
    bool hasPicture() const { return bitmap_.bits() != nullptr; }

    // While kept, a planar YUV picture without alpha is kept as its planes
    // and converted to pixels only when they are asked for: an output that
    // converts on the GPU reads the planes.
    void keepYuvPlanes(bool on);
    struct YuvPlanes {
        const uint8_t* luma = nullptr;
        const uint8_t* cb = nullptr;
        const uint8_t* cr = nullptr;
        int32_t lumaStride = 0, chromaStride = 0;
        int32_t width = 0, height = 0;
        int32_t matrixType = 0;
        bool fullRange = false;
    };
    // The planes of the last picture; false when it was not kept as them.
    bool yuvPlanes(YuvPlanes& out) const;
    // Conversions of kept planes into pixels so far.
    int32_t conversions() const { return conversions_; }
    int32_t width() const { return bitmap_.width(); }
    int32_t height() const { return bitmap_.height(); }
    // Pixel insets of the shown picture and its pixel aspect.
    int32_t insets[4] = {0, 0, 0, 0}; // left, right, top, bottom
    int32_t aspectNumerator = 1;
    int32_t aspectDenominator = 1;
    // Counts the pictures taken and the clears, so that whoever shows the
    // store elsewhere sees that it changed.
    uint32_t generation() const { return generation_.load(); }
    // The colour-space index of the last picture: the YUV matrix (0 BT.601
    // to 3, 5 for another), 16 more at full range; 6 for RGB pixels.
    int32_t colorSpaceIndex() const { return colorSpace_; }
    // The last picture came from the platform's decoder.
    bool platformDecoded() const { return platformDecoded_; }
    void setPlatformDecoded(bool on) { platformDecoded_ = on; }

    // The store goes on the node (or, null, off it), with the slot that
    // shows it; the node's drawing is rebuilt.
    static void bind(SObject* node, VideoFrameStore* store, VideoSlot* slot);
    // The node draws the store's current picture again.
    static void refresh(SObject* node);
    // The store a node shows, or null.
    static VideoFrameStore* of(SObject* node);

private:
    ~VideoFrameStore() override;
    bool ensure(int32_t width, int32_t height);
    bool keepPlanes(YuvFrameBuffer* frame);
    void convertKeptPlanes();
    // The sink for a picture of width × height made when missing (dropped
    // when it no longer fits); false when the context cannot hold it.
    bool ensureSink(VideoDisplayContext* context, int32_t width, int32_t height);

    std::atomic<int32_t> refs_{1};
    SBitmapCore bitmap_;
    bool cleared_ = false;
    std::atomic<uint32_t> generation_{0};
    int32_t colorSpace_ = 5;
    bool platformDecoded_ = false;
    bool keepYuv_ = false;
    bool rgbStale_ = false;
    bool yuvKept_ = false;
    YuvPlanes kept_;
    std::vector<uint8_t> planes_;
    ColorConverter* converter_ = nullptr;
    int32_t conversions_ = 0;
    // The GPU frame sink and the store that shows it; the generation it
    // holds.
    VideoSurface* sink_ = nullptr;
    GpuFrameStore sinkStore_;
    uint32_t sinkGeneration_ = 0;
    bool sinkFailed_ = false;
    bool rgbToSink_ = false;
    int32_t sinkFrames_ = 0;
};

} // namespace player
