#include "player/media/SparkVideoEncoder.h"

#include <new>
#include <utility>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/StreamMessage.h"
#include "player/media/VideoEncoderHandle.h"

namespace player {

namespace {

// Kit parameters written at every encoder's creation: a key interval of
// one (key frames come when asked for), the kit's own quantiser range, no
// reserved pair and the caller's word set.
constexpr int32_t kEncoderParameters[6] = {1, 0, 0, 1, 0, 1};

} // namespace

SparkVideoEncoder::SparkVideoEncoder(std::function<double()> clockMs, PlatformCriticalSection* creationLock,
                                     const hostcodeckits::SparkKit* kit)
    : clockMs_(std::move(clockMs)), creationLock_(creationLock),
      kit_(kit ? kit : &hostcodeckits::videoKitSpark()) {}

SparkVideoEncoder::~SparkVideoEncoder() {
    releaseEncoder();
    if (tablesHeld_) underLock(creationLock_, [&] { kit_->releaseTables(); });
    meter_.clear();
}

uint8_t SparkVideoEncoder::frameByte(int32_t pictureType) {
    switch (pictureType) {
    case 0:
        return 0x12;
    case 1:
        return 0x22;
    case 2:
        return 0x32;
    default:
        return 0x02;
    }
}

void SparkVideoEncoder::releaseEncoder() {
    if (encoder_) {
        VideoEncoderHandle* handle = encoder_;
        encoder_ = nullptr;
        underLock(creationLock_, [&] { destroySparkEncoder(handle); });
    }
    std::vector<uint8_t>().swap(output_);
}

bool SparkVideoEncoder::reconfigure(const CameraFrame& frame) {
    width_ = frame.width;
    height_ = frame.height;
    pixelKind_ = frame.pixelKind;
    releaseEncoder();
    underLock(creationLock_, [&] {
        if (!tablesHeld_) {
            kit_->acquireTables();
            tablesHeld_ = true;
        }
        encoder_ = createSparkEncoder(frame.width, frame.height, kit_);
    });
    frameCounter_ = 0;
    if (!encoder_) return false;
    ++encodersMade_;
    int32_t block[7] = {28};
    getSparkEncoderParams(encoder_, block);
    for (int i = 0; i < 6; ++i) block[i + 1] = kEncoderParameters[i];
    setSparkEncoderParams(encoder_, block);
    const size_t rowBytes = size_t((frame.width * 4 + 60) & ~63);
    const size_t rows = size_t((frame.height + 15) & ~15);
    try {
        output_.assign(rowBytes * rows + 1024, 0);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(output_);
    }
    input_ = RgbImage{};
    const bool wide = frame.pixelKind == 4;
    input_.format = wide ? RgbImage::kFormatArgb32 : RgbImage::kFormatRgb24;
    input_.stride = frame.width * (wide ? 4 : 3);
    input_.width = frame.width;
    input_.height = frame.height;
    input_.bottomUp = 1;
    return true;
}

StreamMessage* SparkVideoEncoder::encode(const CameraFrame& frame, int32_t* reported) {
    if (!frame.pixels) return nullptr;
    if (frame.width != width_ || frame.height != height_ || frame.pixelKind != pixelKind_) reconfigure(frame);
    if (output_.empty() || !encoder_) {
        if (reported) *reported = 0;
        return nullptr;
    }
    // A frame rate that is not positive (bandwidth per frame would be
    // infinite or undefined) counts as the camera's default, 15.
    const float frameRate = frame.frameRate > 0 ? float(frame.frameRate) : 15.0f;
    if (frame.bandwidth != bandwidth_ || frame.quality != quality_) {
        bandwidth_ = frame.bandwidth;
        quality_ = frame.quality;
        if (quality_ >= 1) {
            bytesPerFrame_ = 0;
            qualityArgument_ = quality_;
        } else {
            bytesPerFrame_ = int32_t(float(bandwidth_) / frameRate);
            qualityArgument_ = 0;
        }
    }
    const bool keyFrame = frameCounter_ == 0;
    const int32_t interval = frame.keyFrameInterval >= 1 ? frame.keyFrameInterval : 1;
    frameCounter_ = (frameCounter_ + 1) % interval;
    input_.pixels = const_cast<uint8_t*>(frame.pixels);
    int32_t length = int32_t(output_.size());
    int32_t value = 0, pictureType = -1;
    const int32_t result =
        encodeSparkFrame(encoder_, &input_, keyFrame, bytesPerFrame_, qualityArgument_, int32_t(frameRate),
                         output_.data(), &length, &value, &pictureType);
    input_.pixels = nullptr;
    // A failed coding still makes a message, of what the encoder wrote.
    if (result != 0) length = 0;
    if (result != 0 || length <= 0) {
        value = lastReported_;
        if (length < 0) length = 0;
    } else {
        lastReported_ = value;
    }
    if (reported) *reported = value;
    const double now = clockMs_ ? clockMs_() : 0;
    if (bandwidth_ >= 1 && quality_ >= 1) {
        const double fps = double(frameRate);
        if (meter_.bytesPerSecond() > double(bandwidth_)) {
            // Over the bandwidth: the frame goes, and the next one starts a
            // new interval with a key frame.
            meter_.count(now, 0, fps);
            frameCounter_ = 0;
            return nullptr;
        }
        meter_.count(now, length, fps);
    } else {
        meter_.clear();
    }
    auto* message = new (std::nothrow) StreamMessage(uint32_t(length) + 1);
    if (!message || !message->payload()) {
        delete message;
        return nullptr;
    }
    message->setType(9);
    message->setTimestamp(uint32_t(int64_t(now)));
    message->payload()[0] = frameByte(result == 0 ? pictureType : -1);
    if (length > 0) std::copy(output_.data(), output_.data() + length, message->payload() + 1);
    message->setPayloadLength(uint32_t(length) + 1);
    return message;
}

} // namespace player
