#include "player/media/MediaBuffer.h"

#include <cstring>

#include "host/uikit/ImageRepresentation.h"

namespace player {

namespace {

constexpr double kJpegQuality = 0.9;

bool opaque(int alphaInfo) {
    return alphaInfo == MediaBuffer::kAlphaNone || alphaInfo == MediaBuffer::kAlphaNoneSkipLast ||
           alphaInfo == MediaBuffer::kAlphaNoneSkipFirst;
}

} // namespace

MediaBuffer::MediaBuffer(std::optional<hostcg::Image> image, int alphaInfo)
    : image_(std::move(image)), alphaInfo_(alphaInfo) {}

bool MediaBuffer::loadDataBuffer() {
    std::lock_guard<std::mutex> hold(lock_);
    if (loaded_.load(std::memory_order_relaxed)) return true;
    if (!image_) return false;
    data_ = opaque(alphaInfo_) ? hostuikit::jpegRepresentation(*image_, kJpegQuality)
                               : hostuikit::pngRepresentation(*image_);
    image_.reset();
    loaded_.store(true, std::memory_order_release);
    return true;
}

uint32_t MediaBuffer::availableSize() {
    std::lock_guard<std::mutex> hold(lock_);
    return uint32_t(data_.size());
}

bool MediaBuffer::readBufferTo(void* destination, uint32_t size, uint32_t offset) {
    std::lock_guard<std::mutex> hold(lock_);
    if (uint64_t(offset) + size > data_.size()) return false;
    if (size) std::memcpy(destination, data_.data() + offset, size);
    return true;
}

void MediaBufferSource::setImage(std::optional<hostcg::Image> image, int alphaInfo) {
    buffer_ = std::make_unique<MediaBuffer>(std::move(image), alphaInfo);
}

bool MediaBufferSource::read(void* destination, uint32_t offset, uint32_t size) {
    return buffer_ && buffer_->readBufferTo(destination, size, offset);
}

bool MediaBufferSource::isLoaded() {
    return buffer_ && buffer_->isBufferLoaded();
}

uint32_t MediaBufferSource::availableSize() {
    return buffer_ ? buffer_->availableSize() : 0;
}

bool MediaBufferSource::load() {
    return buffer_ && buffer_->loadDataBuffer();
}

} // namespace player
