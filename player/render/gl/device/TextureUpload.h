// Small services of texture upload and video frames: a nearest-neighbour
// resampling copy between two pixel row adapters (an upload that changes an
// image's size or format), the ordered dither added to 32-bit pixels before
// they become 4-4-4-4 texels, the current frame of a decoded video source,
// and the key-frame test of the two codecs whose frames the display list
// draws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// Rows of 32-bit pixels to read from or write to.
class PixelRowAdapter {
public:
    virtual ~PixelRowAdapter() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual void readRun(int32_t x, int32_t y, int32_t count, uint32_t* out) = 0;
    virtual void writeRun(int32_t x, int32_t y, int32_t count, const uint32_t* in) = 0;
};

// Every destination pixel from the source pixel its position scales to
// (exactly, in 64 bits); rows of equal width are copied in runs of at most
// 256 pixels. An empty source or destination copies nothing. Answers 1.
int32_t resampleRows(PixelRowAdapter& source, PixelRowAdapter& destination);

// Adds the 4 × 4 ordered dither of row y, from column x on, to each byte of
// count pixels, saturating at 255.
void ditherPixels(uint32_t* pixels, int32_t x, int32_t y, int32_t count);

// A decoded frame: its size and planes; no pixels when planes[0] is null.
struct DecodedVideoFrame {
    int32_t width = 0, height = 0;
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
};

// What a media stream answers for its current decoded frame.
class DecodedFrameSource {
public:
    virtual ~DecodedFrameSource() = default;
    // Null without a frame.
    virtual const DecodedVideoFrame* decodedFrame() const = 0;
};

// The current frame's size; 0 without a source or frame.
int32_t videoFrameWidth(const DecodedFrameSource* source);
int32_t videoFrameHeight(const DecodedFrameSource* source);
// The current frame when it holds pixels, else null.
const DecodedVideoFrame* currentVideoFrame(const DecodedFrameSource* source);

// The codec ids of the key-frame test.
constexpr int32_t kVideoCodecScreen = 2;
constexpr int32_t kVideoCodecPlanar = 4;
// 1 when the frame of codec is a key frame, else 0; frames of other codecs
// all count as key frames.
int32_t isVideoKeyFrame(int32_t codec, const uint8_t* data, size_t length);

} // namespace player
