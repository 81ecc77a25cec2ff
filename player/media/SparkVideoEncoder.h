// Camera frames compressed to Spark video for a publishing stream: a Spark
// encoder sized to the frames (made again when their size or pixel kind
// changes), key frames every key-frame interval, quality or bandwidth mode
// from the camera's settings, and frames dropped while the sent rate runs
// above the bandwidth. Each coded frame becomes one video message: a frame
// byte (frame type, codec 2), then the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/codeckits/VideoKits.h"
#include "player/media/ColorConverter.h"
#include "player/media/FrameRateMeter.h"
#include "player/media/VideoEncoder.h"

namespace player {

class PlatformCriticalSection;
struct VideoEncoderHandle;

class SparkVideoEncoder : public VideoEncoder {
public:
    static constexpr int32_t kCodecId = 2;

    // `clockMs` stamps the messages (the player's clock); `creationLock`,
    // when given, is held while the kit's shared tables are taken and
    // given back. kit null: the platform's kit.
    explicit SparkVideoEncoder(std::function<double()> clockMs,
                               PlatformCriticalSection* creationLock = nullptr,
                               const hostcodeckits::SparkKit* kit = nullptr);
    ~SparkVideoEncoder() override;
    SparkVideoEncoder(const SparkVideoEncoder&) = delete;
    SparkVideoEncoder& operator=(const SparkVideoEncoder&) = delete;

    int32_t codecId() const override { return kCodecId; }
    StreamMessage* encode(const CameraFrame& frame, int32_t* reported) override;

    // The frame byte of a picture type of the kit (0 intra, 1 inter, 2
    // disposable inter).
    static uint8_t frameByte(int32_t pictureType);
    // What the encoder asks of the kit per frame: bytes per frame (0 in
    // quality mode) and the quality argument (0 in bandwidth mode).
    int32_t bytesPerFrame() const { return bytesPerFrame_; }
    int32_t qualityArgument() const { return qualityArgument_; }
    const RgbImage& input() const { return input_; }
    // Encoders made so far (one per frame size or pixel kind).
    int32_t encodersMade() const { return encodersMade_; }

private:
    bool reconfigure(const CameraFrame& frame);
    void releaseEncoder();

    std::function<double()> clockMs_;
    PlatformCriticalSection* creationLock_;
    const hostcodeckits::SparkKit* kit_;
    bool tablesHeld_ = false;
    int32_t width_ = -1;
    int32_t height_ = -1;
    int32_t pixelKind_ = -1;
    VideoEncoderHandle* encoder_ = nullptr;
    RgbImage input_;
    std::vector<uint8_t> output_;
    int32_t frameCounter_ = 0;
    int32_t bandwidth_ = -1;
    int32_t quality_ = -1;
    int32_t bytesPerFrame_ = 0;
    int32_t qualityArgument_ = 0;
    int32_t lastReported_ = 0;
    int32_t encodersMade_ = 0;
    FrameRateMeter meter_;
};

} // namespace player
