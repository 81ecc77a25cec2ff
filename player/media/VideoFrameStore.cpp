#include "player/media/VideoFrameStore.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/media/ColorConverter.h"
#include "player/media/VideoCodecHost.h"
#include "player/media/YuvFrameBuffer.h"

namespace player {

VideoFrameStore::~VideoFrameStore() {
    sinkStore_.setFrameSink(nullptr);
    delete sink_;
    if (converter_) destroyColorConverter(converter_);
}

bool VideoFrameStore::ensure(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (bitmap_.bits() && bitmap_.width() == width && bitmap_.height() == height &&
        bitmap_.format() == kBitmapArgb32)
        return true;
    bitmap_.releaseBits(true);
    return bitmap_.allocateBits(kBitmapArgb32, width, height, nullptr, false, true) && bitmap_.bits();
}

bool VideoFrameStore::takeRgb32(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                                bool bottomUp) {
    if (!pixels || stride < width || !ensure(width, height)) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from = pixels + size_t(bottomUp ? height - 1 - y : y) * size_t(stride);
        std::memcpy(bitmap_.bits() + ptrdiff_t(y) * bitmap_.rowBytes(), from, size_t(width) * 4);
    }
    bitmap_.invalidateLevels(0, width - 1, 0, height - 1);
    bitmap_.notifyTextures();
    cleared_ = false;
    rgbStale_ = yuvKept_ = false;
    colorSpace_ = 6;
    generation_.fetch_add(1);
    return true;
}

bool VideoFrameStore::takeYuv(YuvFrameBuffer* frame) {
    if (!frame || frame->width() <= 0 || frame->height() <= 0 || !frame->plane(0) || !frame->plane(1) ||
        !frame->plane(2))
        return false;
    const int32_t matrix = frame->matrixType();
    const int32_t space = (matrix >= 0 && matrix <= 3 ? matrix : 5) + (frame->fullRange() ? 16 : 0);
    if (keepYuv_ && !frame->plane(3)) {
        if (!ensure(frame->width(), frame->height()) || !keepPlanes(frame)) return false;
        cleared_ = false;
        colorSpace_ = space;
        generation_.fetch_add(1);
        return true;
    }
    const ColorConverter* tables = frame->conversionTables();
    if (!tables || !ensure(frame->width(), frame->height())) return false;
    rgbStale_ = yuvKept_ = false;
    const YuvFrameBuffer::Planes p = frame->lockPlanes();
    RgbImage out;
    out.format = RgbImage::kFormatArgb32;
    out.width = p.width;
    out.height = p.height;
    out.stride = bitmap_.rowBytes();
    out.pixels = bitmap_.bits();
    if (p.planes[3])
        convertYuv420AlphaToRgb32(tables, p.width, p.height, p.strides[0], p.strides[1], p.planes[0],
                                  p.planes[1], p.planes[2], p.strides[3], p.planes[3], &out);
    else
        convertYuv420ToRgb32(tables, p.width, p.height, p.strides[0], p.strides[1], p.planes[0], p.planes[1],
                             p.planes[2], &out);
    bitmap_.invalidateLevels(0, p.width - 1, 0, p.height - 1);
    bitmap_.notifyTextures();
    cleared_ = false;
    colorSpace_ = space;
    generation_.fetch_add(1);
    return true;
}

void copyVideoSamples(uint8_t* to, int32_t toStride, const uint8_t* from, int32_t fromStride, int32_t n,
                      int32_t rows, bool fullRange, uint8_t high) {
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* out = to + ptrdiff_t(y) * toStride;
        const uint8_t* in = from + ptrdiff_t(y) * fromStride;
        if (fullRange)
            std::memcpy(out, in, size_t(n));
        else
            for (int32_t i = 0; i < n; ++i) out[i] = std::clamp<uint8_t>(in[i], 16, high);
    }
}

void VideoFrameStore::keepYuvPlanes(bool on) {
    // Planes kept so far are still converted when the pixels are asked for.
    keepYuv_ = on;
}

bool VideoFrameStore::keepPlanes(YuvFrameBuffer* frame) {
    const YuvFrameBuffer::Planes p = frame->lockPlanes();
    const int32_t w = p.width, h = p.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (p.strides[0] < w || p.strides[1] < cw || p.strides[2] < cw) return false;
    const size_t lumaBytes = size_t(w) * size_t(h), chromaBytes = size_t(cw) * size_t(ch);
    try {
        planes_.resize(lumaBytes + 2 * chromaBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* luma = planes_.data();
    uint8_t* cb = luma + lumaBytes;
    uint8_t* cr = cb + chromaBytes;
    const bool full = frame->fullRange();
    copyVideoSamples(luma, w, p.planes[0], p.strides[0], w, h, full, 235);
    copyVideoSamples(cb, cw, p.planes[1], p.strides[1], cw, ch, full, 240);
    copyVideoSamples(cr, cw, p.planes[2], p.strides[2], cw, ch, full, 240);
    kept_ = YuvPlanes{luma, cb, cr, w, cw, w, h, frame->matrixType(), frame->fullRange()};
    yuvKept_ = rgbStale_ = true;
    return true;
}

bool VideoFrameStore::yuvPlanes(YuvPlanes& out) const {
    if (!yuvKept_ || !bitmap_.bits()) return false;
    out = kept_;
    return true;
}

void VideoFrameStore::convertKeptPlanes() {
    rgbStale_ = false;
    if (!yuvKept_ || !bitmap_.bits()) return;
    if (!converter_)
        converter_ = createColorConverter(kept_.matrixType, kept_.fullRange ? 1 : 0);
    else
        buildColorTables(converter_, kept_.matrixType, kept_.fullRange ? 1 : 0);
    if (!converter_) return;
    RgbImage out;
    out.format = RgbImage::kFormatArgb32;
    out.width = kept_.width;
    out.height = kept_.height;
    out.stride = bitmap_.rowBytes();
    out.pixels = bitmap_.bits();
    convertYuv420ToRgb32(converter_, kept_.width, kept_.height, kept_.lumaStride, kept_.chromaStride,
                         kept_.luma, kept_.cb, kept_.cr, &out);
    bitmap_.invalidateLevels(0, kept_.width - 1, 0, kept_.height - 1);
    bitmap_.notifyTextures();
    ++conversions_;
}

bool VideoFrameStore::ensureSink(VideoDisplayContext* context, int32_t width, int32_t height) {
    if (sink_ && (sink_->width() != width || sink_->height() != height || !sink_->isValid())) {
        sinkStore_.setFrameSink(nullptr);
        delete sink_;
        sink_ = nullptr;
    }
    if (sink_) return true;
    sink_ = context->createRgbSurface(width, height, 0x1000);
    if (!sink_) sink_ = context->createYuvSurface(width, height, 0x1000);
    if (!sink_ || !sink_->frameSink()) {
        // The context cannot hold such frames: pixels from now on.
        delete sink_;
        sink_ = nullptr;
        sinkFailed_ = true;
        keepYuv_ = false;
        return false;
    }
    sinkStore_.releaseBits(true);
    sinkStore_.allocateBits(kBitmapExternal, width, height, nullptr, false, true);
    sinkStore_.setFrameSink(sink_->frameSink());
    sinkGeneration_ = generation_.load() - 1;
    return true;
}

SBitmapCore* VideoFrameStore::gpuPicture(SObject* node, VideoDisplayContext* context) {
    (void)node;
    if (!context || context->kind() != 2 || sinkFailed_) return bitmap();
    YuvPlanes yuv;
    if (rgbToSink_ && !yuvKept_) {
        // An RGB picture: its pixels go to the sink as they are.
        if (!bitmap_.bits() || !ensureSink(context, bitmap_.width(), bitmap_.height())) return bitmap();
        if (sinkGeneration_ != generation_.load()) {
            if (!sink_->deliverRgb32(reinterpret_cast<const uint32_t*>(bitmap_.bits()),
                                     bitmap_.rowBytes() / 4, bitmap_.width(), bitmap_.height()))
                return bitmap();
            sink_->commit();
            sinkGeneration_ = generation_.load();
            ++sinkFrames_;
        }
        return &sinkStore_;
    }
    // From now on pictures without alpha stay planes until pixels are
    // asked for.
    keepYuv_ = true;
    if (!yuvPlanes(yuv)) return bitmap();
    if (!ensureSink(context, yuv.width, yuv.height)) return bitmap();
    if (sinkGeneration_ != generation_.load()) {
        const uint8_t* const planes[4] = {yuv.luma, yuv.cb, yuv.cr, nullptr};
        const int32_t strides[3] = {yuv.lumaStride, yuv.chromaStride, 0};
        if (!sink_->deliverPlanes(planes, strides, yuv.width, yuv.height, yuv.matrixType, yuv.fullRange))
            return bitmap();
        sink_->commit();
        sinkGeneration_ = generation_.load();
        ++sinkFrames_;
    }
    return &sinkStore_;
}

void VideoFrameStore::clear() {
    bitmap_.releaseBits(true);
    rgbStale_ = yuvKept_ = false;
    cleared_ = true;
    generation_.fetch_add(1);
}

VideoFrameStore* VideoFrameStore::of(SObject* node) {
    const SObjectAuxiliaryData* record = node ? node->auxRead() : nullptr;
    return record ? dynamic_cast<VideoFrameStore*>(record->videoDecoder) : nullptr;
}

void VideoFrameStore::bind(SObject* node, VideoFrameStore* store, VideoSlot* slot) {
    if (!node) return;
    node->freeContent();
    node->setVideoDecoder(store);
    node->setVideoStream(slot);
    node->invalidate(kNodeChanged);
}

void VideoFrameStore::refresh(SObject* node) {
    if (!node) return;
    node->freeContent();
    node->invalidate(kNodeChanged);
}

} // namespace player
