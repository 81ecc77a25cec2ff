#include "api/media/CameraCodecOutput.h"

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/ColorConverter.h"
#include "player/media/CoreCamera.h"
#include "player/media/SparkVideoEncoder.h"
#include "player/media/StreamMessage.h"
#include "player/media/VideoDecoderHandle.h"

namespace player {

CameraCodecOutput::CameraCodecOutput(std::function<double()> clockMs, PlatformCriticalSection* creationLock)
    : encoder_(std::make_unique<SparkVideoEncoder>(std::move(clockMs), creationLock)),
      creationLock_(creationLock) {}

CameraCodecOutput::~CameraCodecOutput() {
    if (VideoDecoderHandle* decoder = decoder_) {
        decoder_ = nullptr;
        underLock(creationLock_, [&] { destroySparkDecoder(decoder); });
    }
}

int32_t CameraCodecOutput::encodeCameraFrame(const EncoderInput& input, const uint32_t* buffer,
                                             int32_t* motion) {
    if (motion) *motion = -1;
    if (!buffer || input.width <= 0 || input.height <= 0) return 0;
    const CameraFrame frame = cameraFrameOf(input, buffer);
    std::unique_ptr<StreamMessage> message(encoder_->encode(frame, nullptr));
    if (!message || message->payloadLength() < 2) return message ? int32_t(message->payloadLength()) : 0;
    // The decoder is made for the frames' size, and again when it changes.
    if (!decoder_ || width_ != input.width || height_ != input.height) {
        VideoDecoderHandle* old = decoder_;
        decoder_ = nullptr;
        underLock(creationLock_, [&] {
            destroySparkDecoder(old);
            decoder_ = createSparkDecoder(input.width, input.height);
        });
        width_ = input.width;
        height_ = input.height;
        valid_ = false;
        picture_.assign(size_t(width_) * size_t(height_), 0xFF000000u);
    }
    if (!decoder_) return int32_t(message->payloadLength());
    RgbImage out;
    out.format = RgbImage::kFormatArgb32;
    out.width = width_;
    out.height = height_;
    out.bottomUp = 1;
    out.stride = width_ * 4;
    out.pixels = reinterpret_cast<uint8_t*>(picture_.data());
    valid_ =
        decodeSparkFrame(decoder_, message->payload() + 1, int32_t(message->payloadLength()) - 1, &out) == 0;
    return int32_t(message->payloadLength());
}

const uint32_t* CameraCodecOutput::picture(int32_t width, int32_t height) const {
    return valid_ && width == width_ && height == height_ ? picture_.data() : nullptr;
}

} // namespace player
