// The decoder interface of the stream engine: everything that decodes a
// stream's media (the decode pipeline, the software codec components, the
// platform's decoders and the placeholder) is a MediaComponent with one
// stream format record, one output record and one listener interface.
// The slot order of the virtual operations is the components' contract;
// each default is what a component does that has nothing to do there.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "player/media/YuvFrameBuffer.h"

namespace player {

class StreamMessage;

// One unit of compressed media on its way to a decoder, reference counted
// (the pending list, the decoder's queues, the back buffer and the
// configuration slots may hold it at once).
struct DecodeUnit {
    enum Kind : int32_t { kAudio = 8, kVideo = 9, kAudioGap = 10, kAudioFormat = 11, kVideoFormat = 12 };
    // 1 key frame, 2 inter, 3 disposable inter, 4 configuration or end of
    // sequence (needs no key frame before it).
    enum FrameClass : int32_t { kKeyFrame = 1, kInterFrame = 2, kDisposable = 3, kNeedsNoKey = 4 };

    int32_t kind = 0;
    int32_t timeMs = 0;
    int32_t size = 0;
    int32_t frameClass = 0;
    // Bytes in front of the coded picture (the tag byte, and the
    // adjustment or offset bytes of VP6).
    int32_t headerLength = 0;
    const uint8_t* data = nullptr;
    // Audio: 2 for AAC-style formats, else 1; video: 5 for AVC, else 1;
    // format changes: the new codec (12) or audio format (11).
    int32_t codecClass = 0;
    // Kind 11: the new output format (rate; channels x 256 + bytes per sample).
    uint32_t outFormat[2] = {0, 0};
    bool ownsBuffer = false;
    std::atomic<int32_t> refCount{1};
    StreamMessage* message = nullptr;

    DecodeUnit() = default;
    DecodeUnit(const DecodeUnit&) = delete;
    DecodeUnit& operator=(const DecodeUnit&) = delete;
    virtual ~DecodeUnit();

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the wrapped message or the owned buffer.
    void release();
    virtual int32_t presentationTime() const { return timeMs; }
    bool isFormatChange() const { return kind == kAudioFormat || kind == kVideoFormat; }

    // A unit owning a copy of the bytes.
    static DecodeUnit* copyOf(int32_t kind, int32_t timeMs, const uint8_t* bytes, int32_t size,
                              int32_t frameClass = 0);
};

namespace VantelVideo {

constexpr int32_t kNoCodec = 2048;

class PipelineHost;
class DecoderEvents;

// The stream format record handed (as a copy) to every configure.
struct DecoderConfig {
    enum OutputMode : int32_t { kPresentsItself = 1, kDecodeToFrames = 2 };
    // Bit 0 of flags: refuse a hardware decoder whose name names that vendor.
    static constexpr int32_t kRefuseVendorFlag = 1;
    static constexpr const char* kRefusedVendor = "Broadcom";

    int32_t videoCodec = kNoCodec;
    int32_t audioFormat = kNoCodec;
    int32_t width = 0;
    int32_t height = 0;
    int32_t queueLimitMs = 0;
    DecoderEvents* listener = nullptr;
    PipelineHost* host = nullptr;
    int32_t outputMode = kDecodeToFrames;
    int32_t flags = 0;
    int32_t deblocking = 0;
    int32_t softwareOnly = 0;
};

// What configure fills: audio output (rate, channels, bytes per sample),
// the decode-kind pair, the flags word, and a name a hardware decoder may
// write. The caller zeroes it with word 3 preset to 1.
struct ComponentOpenInfo {
    // Bit 0 of flags: frames are fetched on demand (no decoding ahead).
    static constexpr int32_t kFramesOnDemand = 1;
    static constexpr int32_t kNameLength = 32;

    int32_t sampleRate = 0;
    uint8_t channels = 0;
    uint8_t bytesPerSample = 0;
    uint8_t reserved[2] = {0, 0};
    int32_t kindValue = 0;
    int32_t decodeKind = 1;
    int32_t flags = 0;
    int32_t resampleFlag = 0;
    char name[kNameLength] = {};

    void clearName() { name[0] = 0; }
    // The two-word output format a format-change chunk carries.
    void outputFormat(uint32_t out[2]) const {
        out[0] = uint32_t(sampleRate);
        out[1] = uint32_t(channels) << 8 | bytesPerSample;
    }
    int32_t bytesPerFrame() const { return int32_t(channels) * bytesPerSample; }
};

struct MediaCapabilities {
    int32_t* videoCodecs = nullptr;
    int32_t videoCapacity = 0;
    int32_t videoCount = 0;
    int32_t* audioFormats = nullptr;
    int32_t audioCapacity = 0;
    int32_t audioCount = 0;
    int32_t kind = 0;

    // Copies at most the capacity, always counts the whole list.
    void setVideo(const int32_t* list, int32_t n);
    void setAudio(const int32_t* list, int32_t n);
};

struct StreamDecodeStats {
    int32_t audioQueueBytes = 0;
    int32_t videoQueueBytes = 0;
    int32_t droppedFrames = 0;
    int32_t decodedFrames = 0;
    double frameRate = 0;
    int32_t last = 0;
};

// A request of the mixer for decoded audio.
struct AudioReadRequest {
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    int32_t bytesRead = 0;
    int32_t timeMs = 0;
};

// The stream's listener; the decoders' threads report through it.
class DecoderEvents {
public:
    enum Kind : int32_t { kAudioKind = 8, kVideoKind = 9 };
    virtual ~DecoderEvents() = default;
    virtual void decodeKindChanged(int32_t a, int32_t kind) {
        (void)a;
        (void)kind;
    }
    virtual void finished(int32_t kind) { (void)kind; }
    virtual void videoSizeChanged(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
    virtual void resync(int32_t timeMs, const uint32_t format[2]) {
        (void)timeMs;
        (void)format;
    }
    virtual void reinitRequired(int32_t kind, int32_t code) {
        (void)kind;
        (void)code;
    }
    virtual void feedStateChanged() {}
    virtual void report() {}
    virtual void releaseFrame() {}
    virtual void claimDecoder() {}
    virtual void backBufferSeek() {}
    virtual void firstFrame() {}
    virtual void setAudioReady() {}
};

// The component interface, in slot order.
class MediaComponent {
public:
    virtual ~MediaComponent() = default;
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual bool queryCapabilities(int32_t reserved, MediaCapabilities& caps) {
        (void)reserved;
        (void)caps;
        return true;
    }
    virtual bool configure(const DecoderConfig& format, ComponentOpenInfo& info) {
        (void)format;
        (void)info;
        return false;
    }
    // False: not taken now; the caller keeps the unit and retries.
    virtual bool push(DecodeUnit* unit, int32_t allowReorder) {
        (void)unit;
        (void)allowReorder;
        return false;
    }
    virtual void getStats(StreamDecodeStats& stats) { (void)stats; }
    virtual void endOfStream() {}
    virtual void setLookahead(int32_t ms) { (void)ms; }
    virtual bool canSwitchTo(const DecoderConfig& format, ComponentOpenInfo& info) {
        (void)format;
        (void)info;
        return false;
    }
    virtual bool setDeblocking(int32_t value) {
        (void)value;
        return false;
    }
    virtual void flushTo(int32_t ms) = 0;
    virtual bool stop(bool keep) {
        (void)keep;
        return false;
    }
    virtual bool resumeOutput() { return true; }
    virtual bool getFrame(int32_t ms, DecodedFrame& frame, bool force) {
        (void)ms;
        (void)frame;
        (void)force;
        return false;
    }
    virtual void releaseFrame(DecodedFrame& frame) { (void)frame; }
    virtual bool pullAudio(AudioReadRequest& request) {
        (void)request;
        return false;
    }
    virtual void pause() {}
    virtual void setVolume(int32_t volume) { (void)volume; }
    virtual void videoSize(int32_t* width, int32_t* height) {
        (void)width;
        (void)height;
    }
    virtual bool describe(std::string& out) {
        (void)out;
        return false;
    }
};

// Counted with an atomic add (shared between the decode threads and the
// main thread).
class AtomicCountedComponent : public MediaComponent {
public:
    void addRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() override {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t references() const { return refs_.load(); }

private:
    std::atomic<int32_t> refs_{1};
};

// Counted with a plain integer (only the pipeline holds these).
class PlainCountedComponent : public MediaComponent {
public:
    void addRef() override { ++refs_; }
    void release() override {
        if (--refs_ == 0) delete this;
    }

private:
    int32_t refs_ = 1;
};

// The decoder that a stream configures when nothing can decode its codecs:
// it refuses every format, so the configuration fails cleanly.
class PlaceholderDecoder : public AtomicCountedComponent {
public:
    void flushTo(int32_t ms) override { (void)ms; }
};

} // namespace VantelVideo
} // namespace player
