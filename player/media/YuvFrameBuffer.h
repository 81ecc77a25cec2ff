// A decoded picture in planar YUV on its way to the display: planes of its
// own (one block) or referred to in a decoder's handle, the colour
// parameters with their conversion tables built on first use, and a count
// of the uploads that locked it. outputFrame fills a DecodedFrame from a
// decoder's picture: into a GPU texture when one takes it, else into a
// YuvFrameBuffer.
#pragma once

#include <cstdint>

#include "player/media/ColorConverter.h"

namespace player {

struct VideoDecoderHandle;
class VideoTexture;

class YuvFrameBuffer {
public:
    struct Planes {
        const uint8_t* planes[4] = {};
        int32_t strides[4] = {};
        int32_t width = 0;
        int32_t height = 0;
    };

    YuvFrameBuffer() = default;
    virtual ~YuvFrameBuffer();
    YuvFrameBuffer(const YuvFrameBuffer&) = delete;
    YuvFrameBuffer& operator=(const YuvFrameBuffer&) = delete;

    void setHeight(int32_t height) { height_ = height; }
    // One block for height rows: Y (yStride), U and V ((height + 1) / 2 rows
    // of uvStride), alpha (alphaStride) when given; Y aligned to alignment.
    bool allocate(int32_t yStride, int32_t uvStride, int32_t alphaStride, int32_t alignment);
    // Uses the decoder's planes without copying.
    void reference(const VideoDecoderHandle* decoder, int32_t width, int32_t height);
    // Copies the decoder's planes, reallocating when the layout differs.
    bool copyFrom(const VideoDecoderHandle* decoder, int32_t width, int32_t height);
    void setColourParameters(int32_t type, bool fullRange);
    // The YUV to RGB tables of the colour parameters.
    const ColorConverter* conversionTables();
    // The planes, counting an upload.
    Planes lockPlanes();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t uploads() const { return uploads_; }
    int32_t planeCount() const { return planeCount_; }
    bool ownsMemory() const { return ownsMemory_; }
    const uint8_t* plane(int32_t i) const { return planes_[i]; }
    int32_t stride(int32_t i) const { return strides_[i]; }
    int32_t matrixType() const { return matrixType_; }
    bool fullRange() const { return fullRange_; }

private:
    void freeBlock();

    int32_t uploads_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t alignment_ = 0;
    const uint8_t* planes_[4] = {};
    int32_t strides_[4] = {};
    ColorConverter* tables_ = nullptr;
    int32_t planeCount_ = 1;
    bool ownsMemory_ = false;
    int32_t matrixType_ = 0;
    bool fullRange_ = false;
    uint8_t* block_ = nullptr;
};

// A frame as the stream's display takes it (its time and matrix are the
// stream's). It carries one form of picture, the others null: a YUV frame
// buffer, a pixel surface, a platform picture, a GPU texture.
struct DecodedFrame {
    int32_t timeMs = 0;
    YuvFrameBuffer* buffer = nullptr;
    // A 32-bit pixel surface (the screen video decoders' output).
    void* surface = nullptr;
    void* picture = nullptr;
    VideoTexture* texture = nullptr;
    int32_t matrixType = 0;
    bool fullRange = false;
    bool drawnElsewhere = false;
    // Decoded by the platform's decoder (the stage shows it as accelerated).
    bool platformDecoded = false;
    // The component that made the frame (the decode pipeline records it).
    void* owner = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const VideoDecoderHandle* decoder = nullptr;
    void* frameSource = nullptr;
    void* platformFrame = nullptr;

    bool empty() const {
        return !surface && !buffer && !texture && !picture && !drawnElsewhere && !owner && !frameSource &&
               !platformFrame;
    }
};

// Where frames get their textures and buffers.
class FrameOutputHost {
public:
    virtual ~FrameOutputHost() = default;
    virtual VideoTexture* textureFor(int32_t width, int32_t height) {
        (void)width;
        (void)height;
        return nullptr;
    }
    // A texture of textureFor's that did not take the picture, back unused.
    virtual void textureUnused(VideoTexture* texture) { (void)texture; }
    // A buffer of the size (format 3: planar YUV), owned by the host.
    virtual YuvFrameBuffer* frameBuffer(int32_t width, int32_t height, int32_t format) = 0;
};

// width and height 0: the decoder's. True when the frame holds a picture.
bool outputFrame(DecodedFrame& frame, const VideoDecoderHandle* decoder, FrameOutputHost* host, int32_t width,
                 int32_t height, bool copy);

} // namespace player
