// What the video codecs need of their player, its view and the GPU: the
// count of playing videos, the pause test, the background pool, the trace
// log, the stage, the stage-video entries of a node, the node's stream, and
// the display context's surfaces, textures and hardware decoders. The player
// core implements VideoCodecHost; the GPU renderer the display context. All
// of it is optional: without a GPU context the codecs draw into bitmaps.
#pragma once

#include <atomic>
#include <cstdint>

namespace player {

class BackgroundThreadManager;
class GpuFrameSink;
class CTGlobals;
class SObject;
class ThreadList;

// A GPU surface a video frame is drawn into (RGB or YUV): a frame sink the
// decoder delivers its planes to.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // False once the context that made it is gone.
    virtual bool isValid() const { return true; }
    // The surface's texture is still usable (asked for alpha frames).
    virtual bool textureValid() const { return true; }
    // What the renderer samples in place of the node's pixels (null: the
    // surface is drawn some other way).
    virtual GpuFrameSink* frameSink() { return nullptr; }
    // Takes the planes of a 4:2:0 frame (Y, Cb, Cr, alpha or null) with
    // their strides (luma, chroma, alpha) and the colour matrix they are
    // in; at least width() × height() of them are read. False when the
    // sink refuses them.
    virtual bool deliverPlanes(const uint8_t* const planes[4], const int32_t strides[3], int32_t width,
                               int32_t height, int32_t matrixType, bool fullRange) {
        (void)planes;
        (void)strides;
        (void)width;
        (void)height;
        (void)matrixType;
        (void)fullRange;
        return false;
    }
    // Takes an opaque RGB frame of 32-bit pixels (blue, green, red, alpha
    // in memory order, top-down) with its stride in pixels; at least
    // width() × height() of them are read. False when the sink refuses it.
    virtual bool deliverRgb32(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) {
        (void)pixels;
        (void)stride;
        (void)width;
        (void)height;
        return false;
    }
    // The delivered frame is complete: the next draw shows it.
    virtual void commit() {}
};

// A YUV texture a GPU converts while drawing. Whoever keeps it past its
// maker's say (a plane showing it) holds a reference; the last dropRef
// deletes it. It starts with the maker's reference.
class VideoTexture {
public:
    virtual ~VideoTexture() = default;
    void addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void dropRef() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // The references held now: 1 when only its maker holds it.
    int32_t references() const { return refs_.load(std::memory_order_acquire); }
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool resize(int32_t width, int32_t height) = 0;
    // matrix null: none; flags as the colour-matrix step gives them.
    virtual void uploadColourMatrix(const float* matrix, float lumaOffset, int32_t flags) = 0;
    // False when the texture does not take the picture.
    virtual bool uploadPlanes(const uint8_t* const planes[4], const int32_t strides[4], int32_t width,
                              int32_t height) = 0;
    bool drawn = false;

private:
    std::atomic<int32_t> refs_{1};
};

// A platform decoder the display context or the view's client offers.
class HardwareVideoDecoder {
public:
    virtual ~HardwareVideoDecoder() = default;
    virtual VideoSurface* outputSurface() { return nullptr; }
    virtual bool drawsItself() const { return false; }
    // 1 no opinion, 2 not large, 3 large.
    virtual int32_t largeFrameAnswer() const { return 1; }
    // Converts its picture into 32-bit pixels by itself.
    virtual bool convertsItself() const { return false; }
    virtual bool convertInto(uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
        (void)pixels;
        (void)stride;
        (void)width;
        (void)height;
        return false;
    }
    virtual void outputRect(int32_t out[4]) const {
        for (int32_t i = 0; i < 4; ++i) out[i] = -1;
    }
    virtual int32_t colourType() const { return 0; }
    virtual bool fullRange() const { return false; }
    virtual const char* description() const { return ""; }
    // The decoder's picture is stale (the node's surface was recreated).
    virtual void markOutputStale() {}
};

// The GPU half of a view's display context, as video sees it.
class VideoDisplayContext {
public:
    virtual ~VideoDisplayContext() = default;
    // 2 for the OpenGL path.
    virtual int32_t kind() const = 0;
    // flags 0x1000, or 0x9000 with alpha; through the view.
    virtual VideoSurface* createRgbSurface(int32_t width, int32_t height, uint32_t flags) = 0;
    virtual VideoSurface* createYuvSurface(int32_t width, int32_t height, uint32_t flags) = 0;
    virtual VideoTexture* createYuvTexture() = 0;
    virtual HardwareVideoDecoder* stageVideoDecoder(int32_t codec, int32_t flag) = 0;
    virtual HardwareVideoDecoder* hardwareDecoder(int32_t codec, int32_t flag) = 0;
};

class VideoCodecHost {
public:
    virtual ~VideoCodecHost() = default;
    // A video starts (1) or stops (0) playing.
    virtual void videoStarted(int32_t direction) = 0;
    // Off screen, in the background or forced to pause.
    virtual bool pausedForVideo() const { return false; }
    virtual bool allowsParallelConversion() const { return false; }
    virtual BackgroundThreadManager* backgroundThreads() const { return nullptr; }
    // The platform globals (their first section guards the codec kits'
    // shared tables).
    virtual CTGlobals* globals() const { return nullptr; }
    // The processors a decoder may put a worker on; the player's list of
    // threads that are suspended and resumed with it.
    virtual int32_t processorCount() const { return 1; }
    virtual ThreadList* threadList() const { return nullptr; }
    virtual bool isTrustedDomainContent() const { return false; }
    virtual int32_t stageWidth() const = 0;
    virtual int32_t stageHeight() const = 0;
    // The display context of the node's view (made when missing); null
    // without a view or in software.
    virtual VideoDisplayContext* videoDisplayContext(SObject* node) {
        (void)node;
        return nullptr;
    }
    // The view client's hardware decoder for codec.
    virtual HardwareVideoDecoder* viewClientDecoder(int32_t codec, int32_t flag) {
        (void)codec;
        (void)flag;
        return nullptr;
    }
    // The stage-video entry that shows the node, or null.
    virtual void* stageVideoEntry(SObject* node) {
        (void)node;
        return nullptr;
    }
    // Binds what the entry shows (a surface or texture; null detaches).
    virtual void setStageVideoPlane(void* entry, const void* shown) {
        (void)entry;
        (void)shown;
    }
    virtual void setStageVideoDirty(SObject* node) { (void)node; }
    virtual void invalidateStage(SObject* node) { (void)node; }
    // The "renderState" events of a video node and of a stage video.
    virtual void dispatchVideoRenderState(SObject* node, const char* status, const char* codecInfo) {
        (void)node;
        (void)status;
        (void)codecInfo;
    }
    virtual void dispatchStageVideoRenderState(void* entry, int32_t status, int32_t colourSpace,
                                               const char* codecInfo) {
        (void)entry;
        (void)status;
        (void)colourSpace;
        (void)codecInfo;
    }
};

} // namespace player
