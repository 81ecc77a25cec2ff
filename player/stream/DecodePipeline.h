// The decoder host between a stream's decoders and its display, and the
// decode pipeline: the component a stream decodes through in software. The
// pipeline owns one audio decoder, one video decoder chosen from the
// decoder table (hardware first where allowed, falling back row by row),
// two sample queues, a PCM ring and a frame pool, and two threads: the audio
// thread decodes into the ring, the video thread decodes ahead into the pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "player/media/VideoCodecHost.h"
#include "player/stream/FramePool.h"
#include "player/stream/MediaComponent.h"
#include "player/stream/PcmRing.h"
#include "player/stream/PointerArray.h"
#include "player/stream/SampleQueue.h"

namespace player {

class DecoderHost;

namespace VantelVideo {

// A 32-bit pixel surface a decoder draws into (blue, green, red, alpha in
// memory order), rows top-down.
struct PixelSurface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
};

// Frame objects, textures and the render object for one stream's decoders.
// Pool and render-object operations run under the frame-sink lock.
class PipelineHost : public FrameOutputHost {
public:
    // display: the GPU half of the attached display, or null (software).
    PipelineHost(void* core, bool accelerated, VideoDisplayContext* display,
                 PlatformCriticalSection* frameSinkLock = nullptr);
    ~PipelineHost() override;
    PipelineHost(const PipelineHost&) = delete;
    PipelineHost& operator=(const PipelineHost&) = delete;

    // A recycled frame object (newest first), else a new one.
    YuvFrameBuffer* acquireFrameObject();
    // The render object's texture, made on first use; null unaccelerated.
    VideoTexture* renderFrame();
    VideoTexture* createTexture(int32_t format);
    // The platform's decoder: only AVC (7) without audio, asked of the
    // display, which offers one only where it can show its pictures.
    virtual MediaComponent* platformDecoder(int32_t codec, int32_t audioCodec);
    void recycleFrameObject(YuvFrameBuffer* frame);
    // The frame's buffer back to the pool, its surface released; cleared.
    void returnFrame(DecodedFrame& frame);
    VideoTexture* currentRenderObject();
    void disposeFrameRecord(DecodedFrame& frame);
    // A 32-bit surface of the size (screen video output).
    PixelSurface* createSurface(int32_t width, int32_t height);

    void releaseResources();
    void reset();

    // FrameOutputHost
    YuvFrameBuffer* frameBuffer(int32_t width, int32_t height, int32_t format) override;
    // A texture of the display's for a frame of the size, lent until the
    // frame comes back (returnFrame): null unaccelerated, without a display,
    // when the display makes none, or with kMaxTextures lent or shown.
    VideoTexture* textureFor(int32_t width, int32_t height) override;
    void textureUnused(VideoTexture* texture) override;
    static constexpr int32_t kMaxTextures = 8;
    // Frames that went out in a texture.
    uint32_t texturedFrames() const { return texturedFrames_.load(); }

    bool accelerated() const { return accelerated_; }
    bool holdsResources() const { return holdsResources_.load(); }
    void setAccelerated(bool on) { accelerated_ = on; }
    // Textures of another display are not lent again.
    void setDisplay(VideoDisplayContext* display);
    uint32_t pooledFrames() {
        CriticalSectionGuard guard(*lock_);
        return pool_.count();
    }
    void* core() const { return core_; }

private:
    bool accelerated_;
    std::atomic<bool> holdsResources_{false};
    void* core_;
    PointerArray<DecodedFrame*> pool_;
    VideoDisplayContext* display_;
    VideoTexture* renderObject_ = nullptr;
    // The frame textures made, each with the host's reference; a texture is
    // free when no frame has it and nothing else (a plane) holds it.
    struct LentTexture {
        VideoTexture* texture;
        VideoDisplayContext* display;
        bool lent;
    };
    std::vector<LentTexture> textures_;
    std::atomic<uint32_t> texturedFrames_{0};
    PlatformCriticalSection ownLock_;
    PlatformCriticalSection* lock_;
};

class DecodePipeline;

// The listener the pipeline puts in front of the stream's.
class PipelineListenerProxy : public DecoderEvents {
public:
    explicit PipelineListenerProxy(DecodePipeline* pipeline) : pipeline_(pipeline) {}
    void decodeKindChanged(int32_t a, int32_t kind) override;
    void finished(int32_t kind) override;
    void videoSizeChanged(int32_t width, int32_t height) override;
    void reinitRequired(int32_t kind, int32_t code) override;
    void feedStateChanged() override;
    void report() override;
    void releaseFrame() override;
    void claimDecoder() override;
    void setAudioReady() override;

    DecoderEvents* target = nullptr;
    std::atomic<int32_t> audioError{0};
    std::atomic<int32_t> videoError{0};

private:
    DecodePipeline* pipeline_;
};

// One row of the decoder table: exactly one creator is set.
struct DecoderRow {
    MediaComponent* (*createWithPlayer)(DecoderHost* player);
    MediaComponent* (*createWithHost)(PipelineHost* host);
    int32_t codec;
    bool hardware;
};
extern const DecoderRow decoderTable[6];

class DecodePipeline : public AtomicCountedComponent, public FrameReleaser, public PcmRingListener {
public:
    static constexpr int32_t kAudioPriority = 130;
    static constexpr int32_t kVideoPriority = 131;
    static constexpr uint32_t kStopLimitMs = 100000;
    static const int32_t kVideoCodecs[6];
    static const int32_t kAudioFormats[13];

    // player: where audio decoders come from (the platform's first).
    explicit DecodePipeline(DecoderHost* player);

    bool queryCapabilities(int32_t reserved, MediaCapabilities& caps) override;
    bool configure(const DecoderConfig& format, ComponentOpenInfo& info) override;
    bool push(DecodeUnit* unit, int32_t allowReorder) override;
    void getStats(StreamDecodeStats& stats) override;
    void endOfStream() override;
    void setLookahead(int32_t ms) override;
    bool canSwitchTo(const DecoderConfig& format, ComponentOpenInfo& info) override;
    bool setDeblocking(int32_t value) override;
    void flushTo(int32_t ms) override;
    bool stop(bool keep) override;
    bool getFrame(int32_t ms, DecodedFrame& frame, bool force) override;
    void releaseFrame(DecodedFrame& frame) override;
    bool pullAudio(AudioReadRequest& request) override;
    void videoSize(int32_t* width, int32_t* height) override;
    bool describe(std::string& out) override;

    // PcmRingListener: playback reaches a format change.
    void resync(int32_t timeMs, const uint32_t format[2]) override;

    // Picks and opens a video decoder for format_ from the row on.
    bool selectVideoDecoder(int32_t firstRow);
    // A failing video decoder: code 3 falls back to the next row.
    void onVideoError(int32_t kind, int32_t code);

    // For the proxy and the stream.
    const DecoderConfig& format() const { return format_; }
    const ComponentOpenInfo& outFormat() const { return outFormat_; }
    void storeKindPair(int32_t a, int32_t kind);
    bool endOfStreamSeen() const { return endOfStreamSeen_.load(); }
    void resetFramePool();
    PipelineListenerProxy& proxy() { return proxy_; }
    int32_t decoderRow() const { return decoderRow_.load(); }
    MediaComponent* videoDecoder() {
        CriticalSectionGuard guard(componentLock_);
        return videoDecoder_;
    }
    DecodeUnit* savedAvcConfig() const { return savedAvcConfig_; }
    int32_t currentTime() const { return currentTimeMs_.load(); }
    int32_t lookahead() const { return lookaheadMs_.load(); }
    bool awaitingFirstFrame() const { return awaitingFirstFrame_.load(); }
    // Decoded audio waiting for the mixer.
    int32_t bufferedAudioBytes() { return pcmRing_ ? pcmRing_->readableBytes() : 0; }
    // After the end of the stream: the audio decoder gave all it had and
    // the mixer took it (true without an audio thread).
    bool audioPlayedOut() {
        return !audioThread_.isRunning() || (audioPlayedOut_.load() && bufferedAudioBytes() == 0);
    }
    SampleQueue& audioQueue() { return audioQueue_; }
    SampleQueue& videoQueue() { return videoQueue_; }
    // Waits, at most limitMs of real time, until each running decode thread
    // has made a whole pass that began after the call: the frame pool then
    // holds the next frame or no sample is left to decode, and the audio
    // waiting was decoded into the ring or the ring is full. For a clock
    // that only moves when the platform moves it; false when the limit
    // passed.
    bool settle(int32_t limitMs);

private:
    ~DecodePipeline() override;
    static int32_t audioEntry(void* self);
    static int32_t videoEntry(void* self);
    void audioLoop();
    void videoLoop();
    bool startAudio();
    bool startVideo();
    void stopThreads();
    // What an open leaves behind, all but the video decoder when keepVideo.
    void closeDown(bool keepVideo);
    void releaseVideoDecoderLocked();
    // Read on the player's thread while the video thread may choose
    // another decoder: the flag the choice leaves is kept apart.
    bool decodeAhead() const {
        return format_.outputMode == DecoderConfig::kDecodeToFrames &&
               !framesOnDemand_.load(std::memory_order_acquire);
    }
    // outFormat_'s flags, and the copy decodeAhead reads.
    void setOutFlags(int32_t flags);

    DecoderHost* player_;
    TSafeThread audioThread_{kAudioPriority};
    TSafeThread videoThread_{kVideoPriority};
    WaitEvent wakeEvent_{this};
    bool decoderChangedMark_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> videoRunning_{false};
    SampleQueue audioQueue_;
    SampleQueue videoQueue_;
    MediaComponent* videoDecoder_ = nullptr;
    MediaComponent* audioDecoder_ = nullptr;
    TMutex componentLock_;
    TMutex controlLock_;
    PcmRing* pcmRing_ = nullptr;
    FramePool* framePool_ = nullptr;
    std::atomic<int32_t> lookaheadMs_{100};
    DecoderConfig format_;
    ComponentOpenInfo outFormat_;
    std::atomic<bool> framesOnDemand_{false};
    std::atomic<int32_t> currentTimeMs_{0};
    int32_t restartTimeMs_ = 0;
    bool hasRestartTime_ = false;
    std::atomic<int32_t> droppedBeforeDecode_{0};
    std::atomic<bool> awaitingFirstFrame_{true};
    std::atomic<bool> endOfStreamSeen_{false};
    std::atomic<bool> audioDrained_{false};
    std::atomic<bool> audioPlayedOut_{false};
    std::atomic<bool> videoDrained_{false};
    PipelineListenerProxy proxy_{this};
    std::atomic<int32_t> decoderRow_{0};
    DecodeUnit* savedAvcConfig_ = nullptr;
    DecodeUnit* pendingAudio_ = nullptr;
    DecodeUnit* pendingVideo_ = nullptr;
    // settle's passes: asked for, and the last each thread completed.
    std::atomic<uint64_t> workEpoch_{0};
    std::atomic<uint64_t> audioSettledEpoch_{0};
    std::atomic<uint64_t> videoSettledEpoch_{0};
};

} // namespace VantelVideo
} // namespace player
