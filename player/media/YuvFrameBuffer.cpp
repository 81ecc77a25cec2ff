#include "player/media/YuvFrameBuffer.h"

#include <cstring>
#include <new>

#include "player/media/VideoCodecHost.h"
#include "player/media/VideoDecoderHandle.h"

namespace player {

YuvFrameBuffer::~YuvFrameBuffer() {
    freeBlock();
    destroyColorConverter(tables_);
}

void YuvFrameBuffer::freeBlock() {
    delete[] block_;
    block_ = nullptr;
    ownsMemory_ = false;
}

bool YuvFrameBuffer::allocate(int32_t yStride, int32_t uvStride, int32_t alphaStride, int32_t alignment) {
    freeBlock();
    for (auto& p : planes_) p = nullptr;
    if (yStride <= 0 || uvStride <= 0 || alphaStride < 0 || height_ <= 0 || alignment <= 0 ||
        (alignment & (alignment - 1)))
        return false;
    const int64_t h = height_, chromaRows = (h + 1) / 2;
    const int64_t bytes = alphaStride * h + yStride * h + 2 * uvStride * chromaRows + alignment - 1;
    if (bytes > 0x7FFFFFFF) return false;
    block_ = new (std::nothrow) uint8_t[size_t(bytes)];
    if (!block_) return false;
    ownsMemory_ = true;
    alignment_ = alignment;
    auto* y = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block_) + uintptr_t(alignment - 1)) &
                                         ~uintptr_t(alignment - 1));
    planes_[0] = y;
    planes_[1] = y + yStride * h;
    planes_[2] = planes_[1] + uvStride * chromaRows;
    planes_[3] = alphaStride * h != 0 ? planes_[2] + uvStride * chromaRows : nullptr;
    strides_[0] = yStride;
    strides_[1] = strides_[2] = uvStride;
    strides_[3] = alphaStride;
    return true;
}

void YuvFrameBuffer::reference(const VideoDecoderHandle* decoder, int32_t width, int32_t height) {
    freeBlock();
    width_ = width;
    height_ = height;
    for (int32_t i = 0; i < 4; ++i) planes_[i] = decoder && decoder->planes ? decoder->planes[i] : nullptr;
    strides_[0] = decoder ? decoder->yStride : 0;
    strides_[1] = strides_[2] = decoder ? decoder->chromaStride : 0;
    strides_[3] = decoder ? decoder->alphaStride : 0;
    planeCount_ = planes_[3] ? 2 : 1;
}

bool YuvFrameBuffer::copyFrom(const VideoDecoderHandle* decoder, int32_t width, int32_t height) {
    if (!decoder || !decoder->hasFrame() || width <= 0 || height <= 0 || width > decoder->width ||
        height > decoder->height)
        return false;
    const int32_t alphaStride = decoder->planes[3] ? decoder->alphaStride : 0;
    if (!ownsMemory_ || strides_[0] != decoder->yStride || strides_[1] != decoder->chromaStride ||
        strides_[3] != alphaStride || height_ != height) {
        height_ = height;
        if (!allocate(decoder->yStride, decoder->chromaStride, alphaStride, 4)) return false;
    }
    width_ = width;
    const int32_t chromaRows = (height + 1) / 2;
    auto* y = const_cast<uint8_t*>(planes_[0]);
    std::memcpy(y, decoder->planes[0], size_t(decoder->yStride) * size_t(height));
    std::memcpy(const_cast<uint8_t*>(planes_[1]), decoder->planes[1],
                size_t(decoder->chromaStride) * chromaRows);
    std::memcpy(const_cast<uint8_t*>(planes_[2]), decoder->planes[2],
                size_t(decoder->chromaStride) * chromaRows);
    if (alphaStride)
        std::memcpy(const_cast<uint8_t*>(planes_[3]), decoder->planes[3],
                    size_t(alphaStride) * size_t(height));
    planeCount_ = alphaStride ? 2 : 1;
    return true;
}

void YuvFrameBuffer::setColourParameters(int32_t type, bool fullRange) {
    matrixType_ = type;
    fullRange_ = fullRange;
}

const ColorConverter* YuvFrameBuffer::conversionTables() {
    if (!tables_)
        tables_ = createColorConverter(matrixType_, fullRange_);
    else
        buildColorTables(tables_, matrixType_, fullRange_);
    return tables_;
}

YuvFrameBuffer::Planes YuvFrameBuffer::lockPlanes() {
    ++uploads_;
    Planes out;
    for (int32_t i = 0; i < 4; ++i) {
        out.planes[i] = planes_[i];
        out.strides[i] = strides_[i];
    }
    out.width = width_;
    out.height = height_;
    return out;
}

bool outputFrame(DecodedFrame& frame, const VideoDecoderHandle* decoder, FrameOutputHost* host, int32_t width,
                 int32_t height, bool copy) {
    if (!decoder || !host) return false;
    if (!width) width = decoder->width;
    if (!height) height = decoder->height;
    frame.decoder = decoder;
    frame.width = width;
    frame.height = height;
    if (width > 0 && height > 0 && decoder->hasFrame()) {
        VideoTexture* const held = frame.texture;
        VideoTexture* texture = held ? held : host->textureFor(width, height);
        if (texture) {
            const int32_t strides[4] = {decoder->yStride, decoder->chromaStride, decoder->chromaStride,
                                        decoder->alphaStride};
            const int32_t type = frame.matrixType >= 0 && frame.matrixType <= 3 ? frame.matrixType : 0;
            texture->uploadColourMatrix(nullptr, frame.fullRange ? 0.0f : 16.0f,
                                        type | (frame.fullRange ? 0x10 : 0));
            if (texture->uploadPlanes(decoder->planes, strides, width, height)) {
                frame.texture = texture;
                return true;
            }
            if (!held) host->textureUnused(texture);
        }
    }
    frame.texture = nullptr;
    YuvFrameBuffer* buffer = host->frameBuffer(width, height, 3);
    if (!buffer) return false;
    buffer->setColourParameters(frame.matrixType, frame.fullRange);
    if (copy) {
        if (!buffer->copyFrom(decoder, width, height)) return false;
    } else {
        if (!decoder->hasFrame()) return false;
        buffer->reference(decoder, width, height);
    }
    frame.buffer = buffer;
    return buffer->plane(0) != nullptr;
}

} // namespace player
