// Fakes for the bitmap store's tests: a host with an image builder that
// "decodes" a synthetic pattern, a recording display context and texture,
// and synthetic frame sources and video frames.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "player/render/soft/bitmap/FrameObject.h"
#include "player/render/soft/bitmap/FrameSourceListener.h"
#include "player/render/soft/bitmap/ImageBitsCacheItem.h"
#include "player/render/soft/bitmap/ImageBuilder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/StoreTexture.h"
#include "player/render/soft/bitmap/TextureOwner.h"
#include "player/render/soft/bitmap/VideoFrame.h"
#include "player/render/soft/bitmap/VideoFrameSource.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {

// The synthetic image: every pixel opaque, its colour from its position.
inline uint32_t patternPixel(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
}

// Builds stores of width × height pattern pixels, after failing `failures`
// times; reduced decodes record their scale and fill a flat colour.
class FakeImageBuilder : public ImageBuilder {
public:
    void buildBits(SBitmapCore* store, RenderHost* host, const BitmapTagRecord*, bool headerOnly) override {
        ++builds;
        const int32_t locks = store->lockCount(), sharers = store->sharerCount();
        if (store->waitForQueuedDecode()) return;
        if (!store->cacheItem())
            store->setCacheItem(new ImageBitsCacheItem(&host->bitmapCache(), host, store));
        if (store->bits()) return;
        if (headerOnly) {
            store->setFormat(kBitmapArgb32);
            store->setSize(width, height);
            return;
        }
        if (failures > 0) {
            --failures;
            return;
        }
        if (store->allocateBits(kBitmapArgb32, width, height, nullptr, false, false)) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    reinterpret_cast<uint32_t*>(store->bits() + y * store->rowBytes())[x] =
                        patternPixel(x, y);
        }
        store->setLockCount(locks);
        store->setSharerCount(sharers);
        if (store->bits()) store->touchCacheItem();
    }
    bool decodeReduced(SBitmapCore* level, SBitmapCore*, int32_t scale) override {
        reducedScales.push_back(scale);
        if (!reducedWorks) return false;
        if (!level->allocateBits(kBitmapArgb32, level->width(), level->height(), nullptr, false, false))
            return false;
        for (int32_t y = 0; y < level->height(); ++y)
            for (int32_t x = 0; x < level->width(); ++x)
                reinterpret_cast<uint32_t*>(level->bits() + y * level->rowBytes())[x] = reducedColor;
        return true;
    }

    int32_t width = 8;
    int32_t height = 8;
    int32_t failures = 0;
    int32_t builds = 0;
    bool reducedWorks = true;
    uint32_t reducedColor = 0xFF102030;
    std::vector<int32_t> reducedScales;
};

class BitmapTestHost : public TestRenderHost {
public:
    ImageBuilder* imageBuilder() override { return &builder; }
    bool wantsFreshVideoStore() const override { return freshVideoStore; }
    FakeImageBuilder builder;
    bool freshVideoStore = false;
};

// A display context whose textures log what the store asks of them.
class RecordingContext;

class RecordingTexture : public StoreTexture {
public:
    RecordingTexture(RecordingContext* context, SBitmapCore* store) : context_(context), store_(store) {}
    ~RecordingTexture() override;
    bool holdsPixels() const override { return holds; }
    bool allocate(int32_t width, int32_t height) override;
    bool upload(const uint8_t* data, int32_t rowBytes, int32_t format, const uint32_t*) override;
    bool bind(TextureOwner*, int32_t, int32_t) override;
    void release(TextureOwner*, int32_t) override;
    void pixelsChanged(TextureOwner*) override;
    void discard() override;
    bool isResident() const override { return resident; }
    void command(int32_t a, int32_t b) override;

    bool holds = false;
    bool resident = true;
    uint32_t firstWord = 0;

private:
    void log(const std::string& event);
    RecordingContext* context_;
    SBitmapCore* store_;
};

class RecordingContext : public TextureOwner {
public:
    StoreTexture* createTexture(SBitmapCore* store) override {
        log("create " + size(store));
        return new RecordingTexture(this, store);
    }
    void adoptBitmap(SBitmapCore* store) override { log("adopt " + size(store)); }
    void forgetBitmap(SBitmapCore* store) override { log("forget " + size(store)); }
    uint32_t textureFlags(int32_t textureFormat) const override { return uint32_t(textureFormat) << 8; }

    static std::string size(const SBitmapCore* store) {
        return std::to_string(store->width()) + "x" + std::to_string(store->height());
    }
    void log(const std::string& event) {
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back(event);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::exchange(events, {});
    }

    // Allocations of textures this wide fail.
    int32_t failingWidth = -1;
    std::mutex mutex;
    std::vector<std::string> events;
};

inline RecordingTexture::~RecordingTexture() {
    log("delete");
}
inline bool RecordingTexture::allocate(int32_t width, int32_t height) {
    const bool ok = width != context_->failingWidth;
    log("allocate " + std::to_string(width) + "x" + std::to_string(height) + (ok ? "" : " fails"));
    return ok;
}
inline bool RecordingTexture::upload(const uint8_t* data, int32_t, int32_t format, const uint32_t*) {
    std::memcpy(&firstWord, data, 4);
    holds = true;
    log("upload format " + std::to_string(format));
    return true;
}
inline bool RecordingTexture::bind(TextureOwner*, int32_t, int32_t) {
    log("bind");
    return true;
}
inline void RecordingTexture::release(TextureOwner*, int32_t) {
    holds = false;
    log("release");
}
inline void RecordingTexture::pixelsChanged(TextureOwner*) {
    log("changed");
}
inline void RecordingTexture::discard() {
    log("discard");
}
inline void RecordingTexture::command(int32_t a, int32_t b) {
    log("command " + std::to_string(a) + " " + std::to_string(b));
}
inline void RecordingTexture::log(const std::string& event) {
    context_->log(RecordingContext::size(store_) + " " + event);
}

// A frame source of a fixed size whose pixels come from the pattern.
class SyntheticFrameSource : public VideoFrameSource {
public:
    SyntheticFrameSource(int32_t w, int32_t h) : w_(w), h_(h) {}
    void addRef() override { ++refs; }
    void release() override { --refs; }
    int32_t frameWidth() const override { return w_; }
    int32_t frameHeight() const override { return h_; }
    bool pixel32(int32_t x, int32_t y, uint32_t* out) override {
        *out = x < w_ && y < h_ ? patternPixel(x, y) : 0xFF000000u;
        return true;
    }
    bool convertRow32(int32_t u, int32_t v, int32_t count, uint32_t* out) override {
        for (int32_t i = 0; i < count; ++i) pixel32((u >> 16) + i, v >> 16, &out[i]);
        return true;
    }
    int32_t refs = 0;

private:
    int32_t w_, h_;
};

// A video frame that writes the pattern and records the row bands it was
// asked to convert (from any thread).
class SyntheticVideoFrame : public VideoFrame {
public:
    SyntheticVideoFrame(int32_t w, int32_t h) {
        width = w;
        height = h;
        useCount = 1;
    }
    void convertRows(uint8_t* data, int32_t rowBytes, int32_t w, const uint32_t*, int32_t start,
                     int32_t end) override {
        for (int32_t y = start; y < end; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(data + int64_t(y) * rowBytes)[x] = patternPixel(x, y);
        std::lock_guard<std::mutex> hold(mutex);
        bands.emplace_back(start, end);
    }
    void releaseUse() override { --useCount; }

    int32_t useCount = 0;
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> bands;
};

// A frame object that offers a source or copies the pattern.
class SyntheticFrameObject : public FrameObject {
public:
    SyntheticFrameObject(int32_t w, int32_t h, VideoFrameSource* source) : w_(w), h_(h), source_(source) {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    VideoFrameSource* externalSource() override { return source_; }
    void copyPixels(uint8_t* data, int32_t rowBytes, int32_t w, int32_t h) override {
        ++copies;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(data + int64_t(y) * rowBytes)[x] = patternPixel(x, y);
    }
    int32_t copies = 0;

private:
    int32_t w_, h_;
    VideoFrameSource* source_;
};

class RecordingNode : public FrameSourceListener {
public:
    void frameSourceChanged(SBitmapCore*, VideoFrameSource* source) override { sources.push_back(source); }
    bool wantsCopiedPixels() const override { return copies; }
    bool copies = false;
    std::vector<VideoFrameSource*> sources;
};

// Reads the store's pixel as one ARGB word.
inline uint32_t pixelAt(SBitmapCore& store, int32_t x, int32_t y) {
    WidePixel p{};
    store.readPixel(x, y, p);
    return p.toArgb();
}

} // namespace player
