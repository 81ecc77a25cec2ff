#include "player/media/VideoFrameStore.h"

#include <cstring>

#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/media/ColorConverter.h"
#include "player/media/YuvFrameBuffer.h"

namespace player {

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
    cleared_ = false;
    colorSpace_ = 6;
    generation_.fetch_add(1);
    return true;
}

bool VideoFrameStore::takeYuv(YuvFrameBuffer* frame) {
    if (!frame || frame->width() <= 0 || frame->height() <= 0 || !frame->plane(0) || !frame->plane(1) ||
        !frame->plane(2))
        return false;
    const ColorConverter* tables = frame->conversionTables();
    if (!tables || !ensure(frame->width(), frame->height())) return false;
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
    cleared_ = false;
    const int32_t matrix = frame->matrixType();
    colorSpace_ = (matrix >= 0 && matrix <= 3 ? matrix : 5) + (frame->fullRange() ? 16 : 0);
    generation_.fetch_add(1);
    return true;
}

void VideoFrameStore::clear() {
    bitmap_.releaseBits(true);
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
