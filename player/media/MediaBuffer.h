// The encoded bytes of a picked picture: made once, on first load, from
// the picture (JPEG at quality 0.9 when it has no alpha, else PNG), after
// which the picture itself is let go. MediaBufferSource is the media
// stream's data source over one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/coregraphics/Image.h"
#include "player/media/MediaDataSource.h"

namespace player {

class MediaBuffer {
public:
    // The image's alpha, as the platform reports it: none, or none with a
    // skipped byte last or first, means an opaque picture.
    enum AlphaInfo : int {
        kAlphaNone = 0,
        kAlphaPremultipliedLast = 1,
        kAlphaNoneSkipLast = 5,
        kAlphaNoneSkipFirst = 6
    };

    // Without an image nothing can be loaded.
    MediaBuffer(std::optional<hostcg::Image> image, int alphaInfo);

    // True when the bytes exist or were just made (also when the encoder
    // made none); false without an image.
    bool loadDataBuffer();
    uint32_t availableSize();
    bool isBufferLoaded() const { return loaded_.load(std::memory_order_acquire); }
    // False when offset + size passes the data.
    bool readBufferTo(void* destination, uint32_t size, uint32_t offset);

private:
    std::mutex lock_;
    std::optional<hostcg::Image> image_;
    int alphaInfo_;
    std::vector<uint8_t> data_;
    std::atomic<bool> loaded_{false};
};

class MediaBufferSource : public MediaDataSource {
public:
    // Replaces an earlier picture.
    void setImage(std::optional<hostcg::Image> image, int alphaInfo);

    bool read(void* destination, uint32_t offset, uint32_t size) override;
    bool isLoaded() override;
    uint32_t availableSize() override;
    bool load() override;

private:
    std::unique_ptr<MediaBuffer> buffer_;
};

} // namespace player
