// The base of the video decoders a video node owns: the play state and the
// gate of embedded frames, plane buffers, the colour matrix handed to a GPU,
// the hardware or software decoder choice, the node's output surface for a
// new frame size (a GPU surface, or the software bitmap), the YUV to bitmap
// hand-off (in bands on idle background threads for tall frames) and the
// render-state events. The codec classes supply the decoding and the
// current picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/display/DisplayHost.h"
#include "player/media/VideoCodecHost.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

struct VideoDecoderHandle;

class VideoCodec : public VideoDecoderRef {
public:
    // States: 0 and 1 playing (0: the next embedded frame is decoded first),
    // 2 stopped, 3 stopped after a frame was shown.
    struct PlayState {
        int32_t state = 1;
        int32_t pending = 1;
        bool deferred = false;
    };
    struct PlaneBuffer {
        uint8_t* pointer = nullptr;
        size_t size = 0;
        int32_t first = -1;
        int32_t second = 0;
    };
    static constexpr int32_t kPlaneBuffers = 16;
    // Frames from 480 rows are converted in bands.
    static constexpr int32_t kBandedRows = 480;
    static constexpr int32_t kMaxBandThreads = 15;

    VideoCodec(VideoCodecHost* host, int32_t ownerValue);
    ~VideoCodec() override;
    VideoCodec(const VideoCodec&) = delete;
    VideoCodec& operator=(const VideoCodec&) = delete;

    // ---- Counting (the last release deletes)
    void addRef() override { ++refCount_; }
    void dropRef() override;
    int32_t refCount() const { return refCount_; }

    // ---- Play state
    // a 1: state !b (playing); else 2 (stopped).
    void setPlayState(int32_t a, int32_t b);
    // The player's suspension and resumption of its videos.
    void suspend();
    void resume();
    const PlayState& playState() const { return playState_; }
    bool decodeGate(SObject* node, const uint8_t* data, int32_t size) override;
    void markFrameShown(bool shown) override;

    // ---- What the codec classes provide
    // Decodes one embedded frame into the node's surface; true on success.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size) override {
        (void)node;
        (void)data;
        (void)size;
        return false;
    }
    // Whether the frame starts a picture on its own (the gate's test of a
    // video that waits for one).
    virtual bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) {
        (void)node;
        (void)data;
        (void)size;
        return false;
    }
    // The codec id the decoder takes at index 0, 1, ...; -1 past them.
    virtual int32_t codecId(int32_t index) const {
        (void)index;
        return -1;
    }
    // The decoded picture (planes, strides, size, converter), or null.
    virtual const VideoDecoderHandle* currentPicture() const { return nullptr; }
    // Writes the codec information text; false with nothing written.
    virtual bool codecInfo(std::string& out) const {
        (void)out;
        return false;
    }

    // ---- Plane buffers
    uint8_t* planeBuffer(size_t size, int32_t index);
    bool planeParametersChanged(int32_t a, int32_t b, int32_t index);

    // ---- Colour matrix
    void setColourMatrix(int32_t type, bool fullRange);
    // Rows blue, green, red of the YUV to BT.709 RGB matrix for the GPU.
    static void frameColourMatrix(int32_t type, bool fullRange, float out[9]);
    // The matrix before the primaries: rows blue, green, red; columns Y,
    // Cb, Cr.
    static void conversionMatrix(int32_t type, bool fullRange, double out[9]);
    // The flags the GPU is given with the matrix.
    int32_t colourFlags() const;
    int32_t matrixType() const { return matrixType_; }
    bool fullRange() const { return fullRange_; }
    int32_t lumaOffset() const { return lumaOffset_; }

    // ---- Decoder choice and surfaces
    void chooseDecoder(SObject* node, int32_t codec);
    HardwareVideoDecoder* hardwareDecoder() const { return hardwareDecoder_; }
    bool isLargeFrame(int32_t width, int32_t height, SObject* node);
    // gpu: the codec's isLargeFrame answer; format: the bitmap format of the
    // software road (5 32-bit, 4 16-bit).
    void updateSurface(SObject* node, int32_t width, int32_t height, bool gpu, bool alpha, int32_t format,
                       const SRECT* clip = nullptr, int32_t extraA = 0, int32_t extraB = 0);
    void dispatchRenderState(SObject* node, void* stageEntry);
    bool convertYuvToBitmap(SBitmapCore* bitmap);
    virtual int32_t releaseHardwareDecoder();

    // ---- GPU frame sinks
    // Sink A (the context's first surface), else sink B (its second kind):
    // where a decoded frame goes instead of the bitmap; null on the bitmap
    // road (a sink kept while the bitmap shows pixels for a while
    // included).
    VideoSurface* frameSinkSurface() const { return sinkAside_ ? nullptr : keptSink(); }
    // The sink made, shown or kept aside.
    VideoSurface* keptSink() const { return rgbSurface_ ? rgbSurface_ : yuvSurface_; }
    VideoSurface* sinkA() const { return rgbSurface_; }
    // Delivers the picture's planes to sink (at the sink's size, from the
    // picture's top-left) and commits it; false when the picture cannot
    // fill it or the sink refuses it.
    bool deliverToSink(VideoSurface* sink, const VideoDecoderHandle* picture);
    // The current picture into the sink again at the surface's size, made
    // anew when its context went or changed; the sink, or null (no sink to
    // be had).
    VideoSurface* refreshSinkA(SObject* node);
    VideoSurface* refreshSinkB(SObject* node);
    bool refreshGpuFrame(SObject* node) override;
    // The bitmap road from now until a refresh: the current picture is
    // converted into the node's bitmap.
    bool fallBackToBitmap(SObject* node) override;
    bool bitmapFallback() const { return bitmapFallback_; }
    // Frames delivered to a sink.
    int32_t sinkFrames() const { return sinkFrames_; }

    // The node's software surface.
    SBitmapCore* bitmap() { return &bitmap_; }
    VideoSurface* rgbSurface() const { return rgbSurface_; }
    bool gpuFailed() const { return gpuFailed_; }
    VideoCodecHost* host() const { return host_; }
    int32_t ownerValue() const { return ownerValue_; }

public:
    // Converts rows [first, end) of the picture into the bitmap's rows; on
    // a pool thread for every band but the last.
    virtual void convertBand(const VideoDecoderHandle* picture, uint8_t* pixels, int32_t stride,
                             int32_t width, int32_t first, int32_t end) const;

private:
    void releaseSurfaces();
    VideoSurface* refreshSink(SObject* node, bool first);
    void releaseTexture();
    int32_t colourSpaceIndex() const;

    VideoCodecHost* host_;
    int32_t ownerValue_;
    std::atomic<int32_t> refCount_{0};
    PlayState playState_;
    bool counting_ = false;
    PlaneBuffer planes_[kPlaneBuffers];
    GpuFrameStore bitmap_;
    // The sink is kept aside while the bitmap holds pixels.
    bool sinkAside_ = false;
    bool bitmapAlpha_ = false;
    bool bitmapMade_ = false;
    VideoSurface* rgbSurface_ = nullptr;
    VideoSurface* yuvSurface_ = nullptr;
    VideoTexture* yuvTexture_ = nullptr;
    HardwareVideoDecoder* hardwareDecoder_ = nullptr;
    bool gpuFailed_ = false;
    bool bitmapFallback_ = false;
    int32_t sinkFrames_ = 0;
    bool gpuFailedAgain_ = false;
    bool firstUpdate_ = true;
    bool textureFailed_ = false;
    bool stateDirty_ = false;
    int32_t lastOutputRect_[4] = {-1, -1, -1, -1};
    bool largeFrame_ = true;
    bool renderStatePending_ = true;
    float colourMatrix_[9] = {};
    int32_t matrixType_ = 0;
    bool fullRange_ = false;
    int32_t lumaOffset_ = 16;
};

// The decoder of a video node by the node's codec id: 2 Spark, 3 and 6
// screen video, 4 and 5 VP6; none for any other id (nor while a codec's
// class is not built).
VideoCodec* createVideoCodec(SObject* node, int32_t codec, VideoCodecHost* host);

} // namespace player
