#include "player/render/soft/bitmap/SBitmapCore.h"

#include <cstdlib>
#include <cstring>

#include "player/geometry/TagBuffer.h"
#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/bitmap/StoreTexture.h"
#include "player/render/soft/bitmap/TextureOwner.h"
#include "player/render/soft/bitmap/VideoFrameSource.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

const uint8_t kWiden5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  103, 111, 119, 127,
                             135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 231, 239, 247, 255};

namespace {

inline int32_t clampCoordinate(int32_t v, int32_t size) {
    if (v >= size) v = size - 1;
    if (v < 0) v = 0;
    return v;
}

} // namespace

// ---- Construction and lifetime

SBitmapCore::SBitmapCore(RenderHost* host) : host_(host) {
    construct();
}

SBitmapCore::SBitmapCore(RenderHost* host, const BitmapTagRecord& record) : host_(host) {
    construct();
    source_.holder = record.holder;
    source_.start = record.start;
    source_.length = record.length;
    if (source_.holder) source_.holder->retain();
    jpegTables_ = record.jpegTables;
    jpegTablesOwner_ = record.jpegTablesOwner;
}

void SBitmapCore::construct() {
    pthread_cond_init(&decodeDone_, nullptr);
}

SBitmapCore::~SBitmapCore() {
    // The shared tables' decoder (jpegTablesOwner_) goes last, as a member.
    if (handle_) SBitmapHandle::storeGone(handle_);
    releaseBits(true);
    dropTexture();
    delete cacheItem_;
    cacheItem_ = nullptr;
    pthread_cond_destroy(&decodeDone_);
    releaseSource();
}

void SBitmapCore::releaseSource() {
    if (source_.holder) source_.holder->release();
    source_ = BitmapSource{};
}

void SBitmapCore::dropTexture() {
    delete texture_;
    texture_ = nullptr;
    if (textureOwner_) textureOwner_->forgetBitmap(this);
    textureOwner_ = nullptr;
}

void SBitmapCore::reset(bool clearHandle) {
    bits_ = data_ = nullptr;
    palette_ = nullptr;
    frameSource_ = nullptr;
    nextLevel_ = nullptr;
    lockCount_ = sharerCount_ = 0;
    cacheItem_ = nullptr;
    parentLevel_ = nullptr;
    format_ = width_ = height_ = rowBytes_ = 0;
    hasAlpha_ = surfaceBacked_ = purgeWhenUnshared_ = alphaNeedsDecode_ = false;
    releaseDeferred_ = releaseDeferredDeep_ = textureDetachDeferred_ = false;
    noLevels_ = usesSharedJpegTables_ = frameSizeChanged_ = false;
    transparentBorder_ = borderChecked_ = false;
    reader_ = &readEmpty;
    releaseSource();
    static constexpr uint32_t kInitialConversion[6] = {0, 0, 0, 0, 1, 1};
    std::memcpy(frameConversion_, kInitialConversion, sizeof frameConversion_);
    dropTexture();
    if (clearHandle) handle_ = nullptr;
}

uint32_t SBitmapCore::rowBytesFor(int32_t format, int32_t width) {
    const uint32_t w = uint32_t(width);
    switch (format) {
    case kBitmap1Bit:
        return ((w + 31) >> 3) & ~3u;
    case kBitmap2Bit:
        return ((w + 15) >> 2) & ~3u;
    case kBitmap4Bit:
        return ((w + 7) >> 1) & ~3u;
    case kBitmap8Bit:
        return (w + 3) & ~3u;
    case kBitmap1555:
        return (2 * w + 3) & ~3u;
    case kBitmapArgb32:
    case kBitmapExternal:
        return 4 * w;
    default:
        return 0;
    }
}

int32_t SBitmapCore::textureFormatCode(int32_t format) {
    static constexpr int32_t kCodes[7] = {0, 1, 2, 3, 7, 11, 11};
    return format >= 0 && format < 7 ? kCodes[format] : 0;
}

void SBitmapCore::chooseReader() {
    if (width_ == 0 || height_ == 0) {
        reader_ = &readEmpty;
        return;
    }
    switch (format_) {
    case kBitmap1Bit:
    case kBitmap2Bit:
    case kBitmap4Bit:
    case kBitmap8Bit:
        reader_ = &readIndexed;
        break;
    case kBitmap1555:
        reader_ = &read1555;
        break;
    case kBitmapArgb32:
        reader_ = &readArgb32;
        break;
    case kBitmapExternal:
        reader_ = &readExternal;
        break;
    default:
        reader_ = &readEmpty;
        break;
    }
}

void SBitmapCore::setFormat(int32_t format) {
    format_ = format;
    chooseReader();
}

void SBitmapCore::setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    chooseReader();
}

void SBitmapCore::setLockCount(int32_t count) {
    lockCount_ = count;
    if (!surfaceBacked_) data_ = lockCount_ > 0 ? bits_ : nullptr;
}

void SBitmapCore::setCacheItem(BitmapCacheItem* item) {
    if (cacheItem_ == item) return;
    delete cacheItem_;
    cacheItem_ = item;
}

void SBitmapCore::touchCacheItem() {
    if (cacheItem_) cacheItem_->touch();
}

void SBitmapCore::freeBits() {
    if (bits_ && !surfaceBacked_) {
        if (cacheItem_) cacheItem_->remove();
        std::free(bits_);
    }
    bits_ = data_ = nullptr;
    delete palette_;
    palette_ = nullptr;
}

bool SBitmapCore::allocateBits(int32_t format, int32_t width, int32_t height, const BitmapPalette* palette,
                               bool align32, bool noLevels) {
    // Pixels already owned are freed (a reallocation must not leak them).
    freeBits();
    lockCount_ = 0;
    hasAlpha_ = false;
    if (palette) {
        const uint32_t count = palette->count < 256 ? palette->count : 256;
        for (uint32_t i = 0; i < count; ++i)
            if ((palette->colors[i] >> 24) != 0xFF) hasAlpha_ = true;
    }
    surfaceBacked_ = false;
    alphaNeedsDecode_ = false;
    noLevels_ = noLevels;
    format_ = format;
    width_ = width;
    height_ = height;
    chooseReader();
    uint32_t rowBytes = rowBytesFor(format, width);
    if (align32) rowBytes = (rowBytes + 31) & ~31u;
    rowBytes_ = int32_t(rowBytes);
    if (format == kBitmapExternal) return true;
    if (format >= kBitmap1Bit && format <= kBitmap8Bit && palette) {
        palette_ = new (std::nothrow) BitmapPalette();
        if (!palette_) return false;
        palette_->count = palette->count < 256 ? palette->count : 256;
        std::memcpy(palette_->colors, palette->colors, palette_->count * sizeof(uint32_t));
    }
    // Sizes outside the player's limits are refused before the product is
    // formed; the product is formed in 64 bits so it cannot wrap.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        rowBytes_ = 0;
        return false;
    }
    const int64_t bytes = int64_t(rowBytes) * int64_t(height);
    if (bytes < 1 || bytes > kMaxBytes) return false;
    bits_ = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    detachTexture(textureOwner_, 0);
    return bits_ != nullptr;
}

void SBitmapCore::attachSurface(BitmapSurface* surface, int32_t width, int32_t height) {
    noLevels_ = true;
    nextLevel_ = parentLevel_ = nullptr;
    if (bits_ && !surfaceBacked_) freeBits();
    bits_ = nullptr;
    palette_ = nullptr;
    width_ = width;
    height_ = height;
    lockCount_ = 1;
    sharerCount_ = 0;
    surfaceBacked_ = true;
    if (texture_) texture_->release(textureOwner_, 0);
    dropTexture();
    // The item stood for pixels the store no longer decodes; left listed it
    // would purge a surface it does not own.
    setCacheItem(nullptr);
    PixelInfo info;
    if (surface && surface->getPixelInfo(info)) {
        hasAlpha_ = surface->format() == 2;
        format_ = info.formatCode;
        data_ = info.pixels;
        rowBytes_ = int32_t(info.rowBytes);
    } else {
        hasAlpha_ = surface && surface->format() == 2;
        format_ = kBitmapArgb32;
        data_ = nullptr;
        rowBytes_ = 0;
    }
    chooseReader();
}

void SBitmapCore::setSource(VideoFrameSource* source) {
    if (source == frameSource_) return;
    if (source) source->addRef();
    if (frameSource_) frameSource_->release();
    frameSource_ = source;
}

void SBitmapCore::markPurgeWhenUnshared() {
    for (SBitmapCore* level = this; level; level = level->nextLevel_) level->purgeWhenUnshared_ = true;
}

SBitmapHandle* SBitmapCore::takeHandle() {
    if (!handle_) handle_ = new SBitmapHandle(this);
    handle_->raise();
    return handle_;
}

void SBitmapHandle::release(SBitmapHandle* handle, bool keep) {
    if (--handle->count_ > 0) {
        if (handle->count_ == 1 && handle->core_ && handle->core_->purgeWhenUnshared_)
            handle->core_->releaseBits(false);
        return;
    }
    SBitmapCore* core = handle->core_;
    if (core) core->handle_ = nullptr;
    delete handle;
    if (!keep) delete core;
}

void SBitmapHandle::storeGone(SBitmapHandle* handle) {
    handle->core_ = nullptr;
    release(handle, true);
}

// ---- Pixel readers

void SBitmapCore::readEmpty(SBitmapCore*, int32_t, int32_t, WidePixel& out) {
    out = WidePixel{0, 0, 0, 255};
}

void SBitmapCore::readIndexed(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out) {
    if (!store->bits_) store->ensureDecoded();
    const uint8_t* data = store->data_ ? store->data_ : store->bits_;
    if (!data) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    x = clampCoordinate(x, store->width_);
    y = clampCoordinate(y, store->height_);
    const uint8_t* row = data + int64_t(y) * store->rowBytes_;
    uint32_t index;
    switch (store->format_) {
    case kBitmap1Bit:
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case kBitmap2Bit:
        index = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        break;
    case kBitmap4Bit:
        index = (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
        break;
    default:
        index = row[x];
        break;
    }
    out = WidePixel::fromArgb(store->palette_ ? store->palette_->colors[index] : 0);
}

void SBitmapCore::read1555(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out) {
    if (!store->bits_ && !store->surfaceBacked_) store->ensureDecoded();
    const uint8_t* data = store->data_ ? store->data_ : store->bits_;
    if (!data) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    x = clampCoordinate(x, store->width_);
    y = clampCoordinate(y, store->height_);
    uint16_t v;
    std::memcpy(&v, data + int64_t(y) * store->rowBytes_ + 2 * x, 2);
    out = WidePixel{kWiden5[v & 31], kWiden5[(v >> 5) & 31], kWiden5[(v >> 10) & 31], 255};
}

void SBitmapCore::readArgb32(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out) {
    if (store->transparentBorder_ && (x < 1 || x >= store->width_ - 1 || y < 1 || y >= store->height_ - 1)) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    if (!store->bits_ && !store->surfaceBacked_) store->ensureDecoded();
    const uint8_t* data = store->data_ ? store->data_ : store->bits_;
    if (!data) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    x = clampCoordinate(x, store->width_);
    y = clampCoordinate(y, store->height_);
    uint32_t v;
    std::memcpy(&v, data + int64_t(y) * store->rowBytes_ + 4 * int64_t(x), 4);
    out = WidePixel::fromArgb(v);
}

void SBitmapCore::readExternal(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out) {
    x = clampCoordinate(x, store->width_);
    y = clampCoordinate(y, store->height_);
    uint32_t v = 0;
    if (!store->frameSource_ || !store->frameSource_->pixel32(x, y, &v)) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    out = WidePixel::fromArgb(v);
}

const uint32_t* SBitmapCore::paletteColors() {
    static const uint32_t kNoColor = 0;
    if (!bits_) ensureDecoded();
    return palette_ ? palette_->colors : &kNoColor;
}

// ---- Locks and decoding

void SBitmapCore::lockBits(int32_t mode) {
    // Nothing of a store whose decode is queued is read until it ends.
    waitForQueuedDecode();
    if (surfaceBacked_) {
        if (mode == 1 && texture_) texture_->pixelsChanged(textureOwner_);
        return;
    }
    if (mode == 1) borderChecked_ = false;
    if (format_ == kBitmapExternal) return;
    if (lockCount_++ > 0 && data_) return;
    if (mode == 1) detachTexture(textureOwner_, 0);
    ensureDecoded();
    data_ = bits_;
}

void SBitmapCore::unlockBits() {
    if (surfaceBacked_ || format_ == kBitmapExternal) return;
    if (lockCount_ > 0 && --lockCount_ == 0) data_ = nullptr;
}

void SBitmapCore::ensureDecoded() {
    // A queued decode owns the store's pixels until it ends.
    waitForQueuedDecode();
    if (!bits_ && cacheItem_) {
        cacheItem_->rebuild();
        if (!bits_) {
            waitForQueuedDecode();
            if (!bits_ && cacheItem_->cache()) {
                // At least what the pixels will take: a store that was never
                // decoded has no row bytes yet.
                uint64_t needed = cacheItem_->byteSize();
                const uint64_t full =
                    uint64_t(rowBytesFor(format_, width_)) * uint32_t(height_ > 0 ? height_ : 0);
                if (needed < full) needed = full;
                cacheItem_->cache()->purgeBytes(needed);
                cacheItem_->rebuild();
            }
        }
    }
    if (!surfaceBacked_ && lockCount_ != 0) data_ = bits_;
}

void SBitmapCore::releaseBits(bool deep) {
    // Held throughout, so a decode cannot begin while the pixels are freed.
    CriticalSectionGuard hold(lock_);
    if (decoding_) {
        releaseDeferred_ = true;
        releaseDeferredDeep_ = deep;
        return;
    }
    if (texture_) texture_->release(textureOwner_, 0);
    setSource(nullptr);
    delete palette_;
    palette_ = nullptr;
    if (!surfaceBacked_ && bits_) {
        if (cacheItem_) cacheItem_->remove();
        data_ = nullptr;
        rowBytes_ = 0;
        std::free(bits_);
        bits_ = nullptr;
    }
    if (deep) deleteLevels();
}

void SBitmapCore::checkTransparentBorder() {
    if (borderChecked_) return;
    transparentBorder_ = false;
    if (format_ != kBitmapArgb32 || int64_t(width_) * height_ > kBorderScanLimit) return;
    lockBits(0);
    if (data_ && width_ > 0 && height_ > 0) {
        auto alphaAt = [this](int32_t x, int32_t y) {
            uint32_t v;
            std::memcpy(&v, data_ + int64_t(y) * rowBytes_ + 4 * int64_t(x), 4);
            return v >> 24;
        };
        bool opaqueFound = false;
        for (int32_t x = 0; x < width_ && !opaqueFound; ++x)
            opaqueFound = alphaAt(x, 0) || alphaAt(x, height_ - 1);
        for (int32_t y = 0; y < height_ && !opaqueFound; ++y)
            opaqueFound = alphaAt(0, y) || alphaAt(width_ - 1, y);
        transparentBorder_ = !opaqueFound;
        borderChecked_ = true;
    }
    unlockBits();
}

// ---- Decode hand-off

bool SBitmapCore::queueDecode() {
    CriticalSectionGuard hold(lock_);
    if (decodeQueued_) return false;
    decodeQueued_ = true;
    return true;
}

bool SBitmapCore::waitForQueuedDecode() {
    CriticalSectionGuard hold(lock_);
    bool waited = false;
    // The decode's own thread works on the store it owns.
    while (decodeQueued_ && !(decoding_ && pthread_equal(decodeThread_, pthread_self()))) {
        waited = true;
        conditionWaitMs(&decodeDone_, &lock_, kWaitForever);
    }
    return waited;
}

void SBitmapCore::beginDecode() {
    CriticalSectionGuard hold(lock_);
    decoding_ = true;
    decodeThread_ = pthread_self();
}

void SBitmapCore::endDecode() {
    CriticalSectionGuard hold(lock_);
    decoding_ = false;
    decodeQueued_ = false;
    pthread_cond_broadcast(&decodeDone_);
}

bool SBitmapCore::decodeQueued() {
    CriticalSectionGuard hold(lock_);
    return decodeQueued_;
}

bool SBitmapCore::decoding() {
    CriticalSectionGuard hold(lock_);
    return decoding_;
}

void SBitmapCore::applyDeferred() {
    CriticalSectionGuard hold(lock_);
    if (textureDetachDeferred_) {
        textureDetachDeferred_ = false;
        detachTextures();
    }
    if (releaseDeferred_) {
        releaseDeferred_ = false;
        releaseBits(releaseDeferredDeep_);
    }
}

} // namespace player
