// The Spark encoder behind a handle: the kit encoder, a converter whose
// creation fills the RGB to YUV tables, and the three planes of the padded
// size (width and height rounded up to 16) the camera's pictures go into.
#pragma once

#include <cstdint>

#include "host/codeckits/VideoKits.h"
#include "player/media/ColorConverter.h"

namespace player {

struct VideoEncoderHandle {
    const hostcodeckits::SparkKit* kit = nullptr;
    hostcodeckits::SparkKitEncoder* encoder = nullptr;
    ColorConverter* converter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t paddedWidth = 0;
    int32_t paddedHeight = 0;
    uint8_t* planes[3] = {};
};

VideoEncoderHandle* createSparkEncoder(int32_t width, int32_t height,
                                       const hostcodeckits::SparkKit* kit = nullptr);
void destroySparkEncoder(VideoEncoderHandle* handle);
// The image (format 2 or 3, the encoder's size) coded into output; length
// is the buffer's size in and the picture's out. frameBytes: the bytes a
// frame may take when quality is 0 (0: no limit).
int32_t encodeSparkFrame(VideoEncoderHandle* handle, const RgbImage* input, bool keyFrame, int32_t frameBytes,
                         int32_t quality, int32_t frameRate, uint8_t* output, int32_t* length,
                         int32_t* reported, int32_t* pictureType);
// Seven words, the first the block's size in bytes (28).
int32_t getSparkEncoderParams(const VideoEncoderHandle* handle, int32_t block[7]);
int32_t setSparkEncoderParams(VideoEncoderHandle* handle, const int32_t block[7]);

} // namespace player
