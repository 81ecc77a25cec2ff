#include "player/media/VideoEncoderHandle.h"

#include <cstdlib>
#include <new>

#include "player/media/VideoDecoderHandle.h"

namespace player {

namespace {

constexpr int32_t kParameterBlockBytes = 28;

void freeEncoder(VideoEncoderHandle* handle) {
    for (uint8_t*& plane : handle->planes) {
        delete[] plane;
        plane = nullptr;
    }
    destroyColorConverter(handle->converter);
    delete handle;
}

} // namespace

VideoEncoderHandle* createSparkEncoder(int32_t width, int32_t height, const hostcodeckits::SparkKit* kit) {
    if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return nullptr;
    if (!kit) kit = &hostcodeckits::videoKitSpark();
    auto* handle = new (std::nothrow) VideoEncoderHandle;
    if (!handle) return nullptr;
    handle->kit = kit;
    handle->width = width;
    handle->height = height;
    handle->paddedWidth = (width + 15) & ~15;
    handle->paddedHeight = (height + 15) & ~15;
    const size_t luma = size_t(handle->paddedWidth) * size_t(handle->paddedHeight);
    handle->planes[0] = new (std::nothrow) uint8_t[luma];
    handle->planes[1] = new (std::nothrow) uint8_t[luma / 4];
    handle->planes[2] = new (std::nothrow) uint8_t[luma / 4];
    handle->converter = createColorConverter(kMatrixBt601, 0);
    if (!handle->planes[0] || !handle->planes[1] || !handle->planes[2] || !handle->converter) {
        freeEncoder(handle);
        return nullptr;
    }
    handle->encoder = kit->createEncoder(width, height);
    if (!handle->encoder) {
        freeEncoder(handle);
        return nullptr;
    }
    return handle;
}

void destroySparkEncoder(VideoEncoderHandle* handle) {
    if (!handle) return;
    if (handle->encoder) handle->kit->destroyEncoder(handle->encoder);
    freeEncoder(handle);
}

int32_t encodeSparkFrame(VideoEncoderHandle* handle, const RgbImage* input, bool keyFrame, int32_t frameBytes,
                         int32_t quality, int32_t frameRate, uint8_t* output, int32_t* length,
                         int32_t* reported, int32_t* pictureType) {
    if (!handle || !handle->encoder) return hostcodeckits::kKitNoInstance;
    if (!input || !input->pixels) return kVideoConversionRefused;
    const int32_t bytes = input->format == RgbImage::kFormatArgb32  ? 4
                          : input->format == RgbImage::kFormatRgb24 ? 3
                                                                    : 0;
    if (!bytes) return kVideoConversionRefused;
    // The planes hold the encoder's picture: an image of another size, or
    // rows shorter than its pixels, would be read or written past.
    if (input->width != handle->width || input->height != handle->height ||
        std::abs(int64_t(input->stride)) < int64_t(input->width) * bytes)
        return kVideoConversionRefused;
    if (bytes == 4)
        convertRgb32ToYuv420(input, handle->paddedWidth, handle->paddedHeight, handle->planes[0],
                             handle->planes[1], handle->planes[2]);
    else
        convertRgb24ToYuv420(input, handle->paddedWidth, handle->paddedHeight, handle->planes[0],
                             handle->planes[1], handle->planes[2]);
    hostcodeckits::SparkEncodeRequest request;
    for (int32_t i = 0; i < 3; ++i) request.planes[i] = handle->planes[i];
    request.strides[0] = handle->paddedWidth;
    request.strides[1] = request.strides[2] = handle->paddedWidth / 2;
    request.keyFrame = keyFrame;
    request.frameBytes = frameBytes;
    request.quality = quality;
    request.frameRate = frameRate;
    request.output = output;
    request.outputCapacity = length ? *length : 0;
    hostcodeckits::SparkEncodeResult result;
    const int32_t r = handle->kit->encode(handle->encoder, request, &result);
    if (r != hostcodeckits::kKitOk) return r;
    if (length) *length = result.length;
    if (reported) *reported = result.reported;
    if (pictureType) *pictureType = result.pictureType;
    return kVideoOk;
}

int32_t getSparkEncoderParams(const VideoEncoderHandle* handle, int32_t block[7]) {
    if (!block || block[0] != kParameterBlockBytes) return kVideoBadOption;
    if (!handle || !handle->encoder) return hostcodeckits::kKitNoInstance;
    handle->kit->getParameters(handle->encoder, block + 1);
    return kVideoOk;
}

int32_t setSparkEncoderParams(VideoEncoderHandle* handle, const int32_t block[7]) {
    if (!block || block[0] != kParameterBlockBytes) return kVideoBadOption;
    if (!handle || !handle->encoder) return hostcodeckits::kKitNoInstance;
    handle->kit->setParameters(handle->encoder, block + 1);
    return kVideoOk;
}

} // namespace player
