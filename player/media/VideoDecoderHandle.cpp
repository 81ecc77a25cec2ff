#include "player/media/VideoDecoderHandle.h"
#include "bytes/ByteOrder.h"

#include <cstring>
#include <mutex>
#include <new>

namespace player {

namespace {

using hostcodeckits::VideoKitPicture;

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

VideoDecoderHandle* allocateHandle() {
    auto* handle = new (std::nothrow) VideoDecoderHandle;
    if (!handle) return nullptr;
    handle->planes = new (std::nothrow) const uint8_t*[4]();
    handle->converter = handle->planes ? createColorConverter(kMatrixBt601, 0) : nullptr;
    if (!handle->converter) {
        delete[] handle->planes;
        delete handle;
        return nullptr;
    }
    return handle;
}

void freeHandle(VideoDecoderHandle* handle) {
    destroyColorConverter(handle->converter);
    delete[] handle->planes;
    delete handle;
}

void clearFrame(VideoDecoderHandle* handle) {
    handle->planes[VideoDecoderHandle::kY] = nullptr;
    handle->planes[VideoDecoderHandle::kCb] = nullptr;
    handle->planes[VideoDecoderHandle::kCr] = nullptr;
    handle->width = 0;
    handle->height = 0;
    handle->yStride = 0;
    handle->chromaStride = 0;
}

void storePicture(VideoDecoderHandle* handle, const VideoKitPicture& picture) {
    handle->planes[VideoDecoderHandle::kY] = picture.planes[0];
    handle->planes[VideoDecoderHandle::kCb] = picture.planes[1];
    handle->planes[VideoDecoderHandle::kCr] = picture.planes[2];
    handle->yStride = picture.strides[0];
    handle->chromaStride = picture.strides[1];
}

bool interleaved(const uint8_t* const planes[4]) {
    return planes[VideoDecoderHandle::kCb] &&
           planes[VideoDecoderHandle::kCb] == planes[VideoDecoderHandle::kCr] + 1;
}

} // namespace

// ---- VP6 ----

VideoDecoderHandle* createVp6Decoder(const hostcodeckits::Vp6Kit* kit) {
    if (!kit) kit = &hostcodeckits::videoKitVp6();
    static std::once_flag tables;
    std::call_once(tables, [kit] { kit->initialise(); });
    VideoDecoderHandle* handle = allocateHandle();
    if (!handle) return nullptr;
    handle->vp6Kit = kit;
    handle->vp6 = kit->create();
    if (!handle->vp6) {
        freeHandle(handle);
        return nullptr;
    }
    return handle;
}

void destroyVp6Decoder(VideoDecoderHandle* handle) {
    if (!handle) return;
    if (handle->vp6) handle->vp6Kit->destroy(handle->vp6);
    freeHandle(handle);
}

int32_t decodeVp6Frame(VideoDecoderHandle* handle, const uint8_t* data, int32_t length) {
    if (!handle || !handle->vp6) return kVp6DecodeFailed;
    if (!data || length <= 0) {
        handle->vp6Failed = true;
        return kVp6DecodeFailed;
    }
    const int32_t r = handle->vp6Kit->decode(handle->vp6, data, length);
    handle->vp6Failed = r < 0;
    if (handle->vp6Failed) return kVp6DecodeFailed;
    // The kit's new picture replaces the one the planes pointed into.
    clearFrame(handle);
    return kVideoOk;
}

int32_t getVp6Frame(VideoDecoderHandle* handle, const RgbImage* output, int32_t width, int32_t height,
                    void* sink, hostcodeckits::VideoKitRowCallback callback) {
    if (!handle || !handle->vp6) return kVp6DecodeFailed;
    clearFrame(handle);
    if (handle->vp6Failed || width < 0 || height < 0 || width > kMaxVideoSide || height > kMaxVideoSide)
        return kVp6DecodeFailed;
    VideoKitPicture picture;
    if (handle->vp6Kit->frame(handle->vp6, &picture, sink, callback,
                              handle->planes[VideoDecoderHandle::kAlpha], handle->alphaStride) < 0)
        return kVp6DecodeFailed;
    if (picture.width < width || picture.height < height || !picture.planes[0]) return kVp6DecodeFailed;
    storePicture(handle, picture);
    handle->width = width;
    handle->height = height;
    if (output && convertHandleFrame(handle, output) != kVideoOk) return kVideoConversionRefused;
    return kVideoOk;
}

int32_t parseVp6Header(VideoDecoderHandle* handle, const uint8_t* data, int32_t length, int32_t* width,
                       int32_t* height) {
    if (!handle) return kVp6HeaderFailed;
    clearFrame(handle);
    int32_t rows = 0, columns = 0;
    if (!data || length <= 0 || handle->vp6Kit->parseHeader(data, length, &rows, &columns) < 0)
        return kVp6HeaderFailed;
    if (width) *width = columns * 16;
    if (height) *height = rows * 16;
    return kVideoOk;
}

void vp6FrameInfo(const VideoDecoderHandle* handle, const uint8_t* planes[4], int32_t* yStride,
                  int32_t* chromaStride, int32_t* alphaStride) {
    if (!handle) return;
    if (planes)
        for (int32_t i = 0; i < 4; ++i) planes[i] = handle->planes[i];
    if (yStride) *yStride = handle->yStride;
    if (chromaStride) *chromaStride = handle->chromaStride;
    if (alphaStride) *alphaStride = handle->alphaStride;
}

void pairVp6Alpha(VideoDecoderHandle* main, VideoDecoderHandle* alpha) {
    if (!main) return;
    if (alpha) {
        alpha->alphaDecoder = true;
        if (alpha->vp6) alpha->vp6Kit->markAlpha(alpha->vp6, true);
        main->alphaStride = alpha->yStride;
        main->planes[VideoDecoderHandle::kAlpha] = alpha->planes[VideoDecoderHandle::kY];
    } else {
        main->alphaStride = 0;
        main->planes[VideoDecoderHandle::kAlpha] = nullptr;
    }
}

bool splitVp6AlphaFrame(const uint8_t* data, int32_t length, const uint8_t** main, int32_t* mainLength,
                        const uint8_t** alpha, int32_t* alphaLength) {
    if (!data || length < 3) return false;
    const int64_t offset = bytes::loadBe24(data);
    if (offset == 0 || int64_t(length) < offset + 3 + 1) return false;
    *main = data + 3;
    *mainLength = int32_t(offset);
    *alpha = data + 3 + offset;
    *alphaLength = int32_t(length - 3 - offset);
    return true;
}

int32_t setVp6Postprocessing(VideoDecoderHandle* handle, int32_t level, bool threaded) {
    if (!handle || level == handle->postprocessing) return kVideoOk;
    handle->postprocessing = level == -1 ? 0 : level;
    if (!handle->vp6) return kVideoOk;
    if (level >= 1 && level <= 5)
        handle->vp6Kit->setFixedPostprocessing(handle->vp6, level - 1);
    else
        handle->vp6Kit->setAutomaticPostprocessing(handle->vp6, threaded ? 140 : 70);
    return kVideoOk;
}

// ---- Spark ----

VideoDecoderHandle* createSparkDecoder(int32_t width, int32_t height, const hostcodeckits::SparkKit* kit) {
    if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return nullptr;
    if (!kit) kit = &hostcodeckits::videoKitSpark();
    VideoDecoderHandle* handle = allocateHandle();
    if (!handle) return nullptr;
    handle->sparkKit = kit;
    handle->spark = kit->createDecoder(width, height);
    if (!handle->spark) {
        freeHandle(handle);
        return nullptr;
    }
    handle->width = width;
    handle->height = height;
    return handle;
}

void destroySparkDecoder(VideoDecoderHandle* handle) {
    if (!handle) return;
    if (handle->spark) handle->sparkKit->destroyDecoder(handle->spark);
    freeHandle(handle);
}

int32_t decodeSparkFrame(VideoDecoderHandle* handle, const uint8_t* data, int32_t length,
                         const RgbImage* output) {
    if (!handle || !handle->spark) return hostcodeckits::kKitNoInstance;
    if (!data || length <= 0) return hostcodeckits::kKitBadPicture;
    VideoKitPicture picture;
    const int32_t r = handle->sparkKit->decode(handle->spark, data, length, &picture);
    if (r != hostcodeckits::kKitOk) return r;
    // The kit's picture is the handle's size; a smaller one is not shown.
    if (!picture.planes[0] || picture.width < handle->width || picture.height < handle->height) {
        // The old planes went with the kit's last picture; the size stays.
        const int32_t w = handle->width, h = handle->height;
        clearFrame(handle);
        handle->width = w;
        handle->height = h;
        return hostcodeckits::kKitFailed;
    }
    storePicture(handle, picture);
    handle->planes[VideoDecoderHandle::kAlpha] = nullptr;
    handle->alphaStride = 0;
    if (output) convertHandleFrame(handle, output);
    return kVideoOk;
}

int32_t parseSparkHeader(VideoDecoderHandle* handle, const uint8_t* data, int32_t length, int32_t* type,
                         int32_t* width, int32_t* height) {
    const hostcodeckits::SparkKit* kit =
        handle && handle->sparkKit ? handle->sparkKit : &hostcodeckits::videoKitSpark();
    hostcodeckits::SparkPictureHeader header;
    const int32_t r = kit->parseHeader(data, length, &header);
    if (r != hostcodeckits::kKitOk) return r;
    if (type) *type = header.type;
    if (width) *width = header.width;
    if (height) *height = header.height;
    return kVideoOk;
}

int32_t setSparkOption(VideoDecoderHandle* handle, const SparkOption& option) {
    if (option.tag != SparkOption::kDeblocking) return kVideoBadOption;
    if (!handle || !handle->spark) return hostcodeckits::kKitNoInstance;
    return handle->sparkKit->setDeblocking(handle->spark, option.value);
}

void sparkFrameInfo(const VideoDecoderHandle* handle, const uint8_t* planes[4], int32_t* yStride,
                    int32_t* chromaStride, int32_t* alphaStride) {
    vp6FrameInfo(handle, planes, yStride, chromaStride, alphaStride);
}

// ---- Frames to RGB ----

int32_t convertFrameToRgb(const VideoDecoderHandle* handle, int32_t width, int32_t height,
                          const uint8_t* const planes[4], int32_t yStride, int32_t chromaStride,
                          int32_t alphaStride, const RgbImage* output) {
    if (!handle || !planes || !planes[0] || !output || output->width < width || output->height < height)
        return kVideoOk;
    const ColorConverter* c = handle->converter;
    if (interleaved(planes))
        convertInterleavedToRgb32(c, width, height, yStride, chromaStride, planes[0], planes[1], planes[2],
                                  output);
    else if (planes[VideoDecoderHandle::kAlpha])
        convertYuv420AlphaToRgb32(c, width, height, yStride, chromaStride, planes[0], planes[1], planes[2],
                                  alphaStride, planes[3], output);
    else
        convertYuv420ToRgb32(c, width, height, yStride, chromaStride, planes[0], planes[1], planes[2],
                             output);
    return kVideoOk;
}

int32_t convertHandleFrame(const VideoDecoderHandle* handle, const RgbImage* output) {
    if (!handle || !handle->hasFrame() || !output) return kVideoOk;
    if (output->format != RgbImage::kFormatArgb32) return kVideoOutputFormat;
    return convertFrameToRgb(handle, handle->width, handle->height, handle->planes, handle->yStride,
                             handle->chromaStride, handle->alphaStride, output);
}

namespace {

// A segment of count pixels from (x, y), 16.16, lies in the frame.
bool segmentInFrame(const VideoDecoderHandle* handle, int32_t x, int32_t y, int32_t count) {
    if (!handle || !handle->hasFrame() || !handle->converter || x < 0 || y < 0 || count < 0) return false;
    return int64_t(x >> 16) + count <= handle->width && (y >> 16) < handle->height;
}

bool pixelInFrame(const VideoDecoderHandle* handle, int32_t x, int32_t y) {
    return handle && handle->hasFrame() && handle->converter && x >= 0 && y >= 0 && x < handle->width &&
           y < handle->height;
}

} // namespace

void readFrameRow32(const VideoDecoderHandle* handle, int32_t x, int32_t y, int32_t count, uint32_t* out) {
    if (!out) return;
    if (segmentInFrame(handle, x, y, count)) {
        const uint8_t* const* p = handle->planes;
        if (interleaved(p))
            convertInterleavedRowToRgb32(handle->converter, handle->width, handle->height, handle->yStride,
                                         handle->chromaStride, p[0], p[1], p[2], out, count, x, y);
        else
            convertYuvRowToRgb32(handle->converter, handle->width, handle->height, handle->yStride,
                                 handle->chromaStride, p[0], p[1], p[2], out, count, x, y);
        return;
    }
    for (int32_t i = 0; i < count; ++i) out[i] = kOpaqueBlack;
}

void readFramePixel32(const VideoDecoderHandle* handle, int32_t x, int32_t y, uint32_t* out) {
    if (!out) return;
    if (!pixelInFrame(handle, x, y)) {
        *out = kOpaqueBlack;
        return;
    }
    const uint8_t* const* p = handle->planes;
    convertYuvPixelToRgb32(handle->converter, handle->width, handle->height, handle->yStride,
                           handle->chromaStride, p[0], p[1], p[2], out, x, y);
}

void readFrameRow16(const VideoDecoderHandle* handle, int32_t x, int32_t y, int32_t count, uint16_t* out,
                    int32_t layout) {
    if (!out) return;
    if (segmentInFrame(handle, x, y, count)) {
        const uint8_t* const* p = handle->planes;
        convertYuvRowToRgb16(handle->converter, handle->width, handle->height, handle->yStride,
                             handle->chromaStride, p[0], p[1], p[2], out, count, x, y, layout);
        return;
    }
    if (count > 0) std::memset(out, 0, sizeof(uint16_t) * size_t(count));
}

void readFramePixel16(const VideoDecoderHandle* handle, int32_t x, int32_t y, uint16_t* out, int32_t layout) {
    if (!out) return;
    if (!pixelInFrame(handle, x, y)) {
        *out = 0;
        return;
    }
    const uint8_t* const* p = handle->planes;
    convertYuvPixelToRgb16(handle->converter, handle->width, handle->height, handle->yStride,
                           handle->chromaStride, p[0], p[1], p[2], out, x, y, layout);
}

} // namespace player
