// The components that decode in software: one video decoder per codec
// family (VP6, Spark, screen video) over the codec adapters, producing one
// frame at a time for the pipeline's video thread, and the audio decoder
// over the audio decompressors, producing PCM for the pipeline's audio
// thread. The samples are outside input: every length and offset is
// checked before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/media/AudioDecompressor.h"
#include "player/media/ScreenVideoGrid.h"
#include "player/media/SoundDesc.h"
#include "player/stream/MediaComponent.h"

namespace player {

struct VideoDecoderHandle;

namespace VantelVideo {

class PipelineHost;

class SoftwareVideoDecoder : public PlainCountedComponent {
public:
    explicit SoftwareVideoDecoder(DecoderHost* owner) : owner_(owner) {}
    ~SoftwareVideoDecoder() override;

    bool queryCapabilities(int32_t reserved, MediaCapabilities& caps) override;
    bool configure(const DecoderConfig& format, ComponentOpenInfo& info) override;
    bool push(DecodeUnit* unit, int32_t allowReorder) override;
    void endOfStream() override;
    bool setDeblocking(int32_t value) override;
    void flushTo(int32_t ms) override;
    bool getFrame(int32_t ms, DecodedFrame& frame, bool force) override;
    void releaseFrame(DecodedFrame& frame) override;

    virtual bool decodeSample(DecodeUnit* unit, DecodedFrame& frame) = 0;
    virtual bool initCodec() = 0;

    int32_t decodedCount() const { return decodedCount_; }
    bool frameReady() const { return frameReady_; }

protected:
    // The frame's buffers back to the host; the frame cleared.
    void giveBack(DecodedFrame& frame);

    DecoderHost* owner_;
    DecoderConfig format_;
    int32_t minOutputTime_ = 0;
    DecodedFrame frame_;
    bool frameReady_ = false;
    int32_t decodedCount_ = 0;
};

class Vp6Decoder : public SoftwareVideoDecoder {
public:
    using SoftwareVideoDecoder::SoftwareVideoDecoder;
    ~Vp6Decoder() override;
    bool decodeSample(DecodeUnit* unit, DecodedFrame& frame) override;
    bool initCodec() override;
    bool describe(std::string& out) override;

private:
    VideoDecoderHandle* colour_ = nullptr;
    VideoDecoderHandle* alpha_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t hAdjust_ = 0;
    int32_t vAdjust_ = 0;
    bool hasAlpha_ = false;
};

class SparkDecoder : public SoftwareVideoDecoder {
public:
    using SoftwareVideoDecoder::SoftwareVideoDecoder;
    ~SparkDecoder() override;
    bool decodeSample(DecodeUnit* unit, DecodedFrame& frame) override;
    bool initCodec() override;
    bool describe(std::string& out) override;
    const VideoDecoderHandle* handle() const { return handle_; }

private:
    void destroyHandle();
    VideoDecoderHandle* handle_ = nullptr;
};

class ScreenVideoDecoder : public SoftwareVideoDecoder {
public:
    using SoftwareVideoDecoder::SoftwareVideoDecoder;
    bool decodeSample(DecodeUnit* unit, DecodedFrame& frame) override;
    bool initCodec() override;
    const ScreenVideoGrid& grid() const { return grid_; }

private:
    ZlibScreenVideoGrid grid_;
};

class AudioDecoder : public PlainCountedComponent {
public:
    static constexpr int32_t kWorkBufferBytes = 8192;
    // 8 kHz to 11,025 Hz, 16 kHz to 22,050 Hz.
    static constexpr double kStretch = 1.378125;

    explicit AudioDecoder(DecoderHost* owner) : owner_(owner) {}
    ~AudioDecoder() override;

    bool configure(const DecoderConfig& format, ComponentOpenInfo& info) override;
    bool push(DecodeUnit* unit, int32_t allowReorder) override;
    void endOfStream() override;
    bool canSwitchTo(const DecoderConfig& format, ComponentOpenInfo& info) override;
    void flushTo(int32_t ms) override;
    bool pullAudio(AudioReadRequest& request) override;

    bool busy() const { return busy_; }

private:
    bool open(const DecoderConfig& format, ComponentOpenInfo& info);
    void finishSample();
    int32_t codec() const { return format_.audioFormat & 0xF0; }
    bool decodesWholePackets() const;

    DecoderHost* owner_;
    DecoderConfig format_;
    std::unique_ptr<AudioDecompressor> decompressor_;
    SoundDesc input_;
    bool firstPacket_ = true;
    bool configSeen_ = false;
    bool busy_ = false;
    bool reported_ = false;
    DecodeUnit* current_ = nullptr;
    ComponentOpenInfo out_;
    int32_t bytesPerFrame_ = 2;
    std::vector<uint8_t> work_;
    int32_t workBytes_ = 0;
    int32_t workOffset_ = 0;
    int32_t framesProduced_ = 0;
    int32_t resampleFlag_ = 0;
    std::vector<uint8_t> aacConfig_;
};

// The decoder table's creators.
MediaComponent* createVp6Decoder(DecoderHost* player);
MediaComponent* createSparkDecoder(DecoderHost* player);
MediaComponent* createScreenVideoDecoder(DecoderHost* player);

} // namespace VantelVideo
} // namespace player
