// The pixel store behind every bitmap of the player: an image tag's bitmap
// (decoded on first lock, purged again by the bitmap cache), a mip level,
// the pixels of a bitmap data object, a frame of a video source, or a
// temporary wrapper of a surface. Pixels are in one of seven formats; locks
// are counted so decoded pixels can be dropped once nobody reads them, and
// the store's lock and condition hand it between a background decode and
// its users.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class BitmapCacheItem;
class BitmapSurface;
class FrameObject;
class FrameSourceListener;
class JpegDecoder;
class RenderHost;
class SBitmapHandle;
class StoreTexture;
class TagBuffer;
class TextureOwner;
class VideoFrame;
class VideoFrameSource;
struct BitmapTagRecord;

// Pixel formats of a store (the format byte of lossless image tags).
enum BitmapFormat : int32_t {
    kBitmap1Bit = 0,    // palette index, most significant bit first
    kBitmap2Bit = 1,    // palette index, most significant pair first
    kBitmap4Bit = 2,    // palette index, high nibble first
    kBitmap8Bit = 3,    // palette index
    kBitmap1555 = 4,    // x1r5g5b5
    kBitmapArgb32 = 5,  // premultiplied ARGB
    kBitmapExternal = 6 // frame source, no memory of its own
};

// Colour count and up to 256 premultiplied ARGB words, zero beyond the count.
struct BitmapPalette {
    uint32_t count = 0;
    uint32_t colors[256] = {};
};

// The encoded bytes a store decodes from.
struct BitmapSource {
    TagBuffer* holder = nullptr;
    int32_t start = 0;
    int32_t length = 0;
    // The cache clock when the last sharer let go.
    uint32_t lastReleaseTick = 0;
};

// What a bitmap painter hands the filtered read: its 16.16 inverse-matrix
// coefficients and its fill's blend value (0: opaque).
struct SampleFootprint {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t blend = 0;
};

// The widening of a 5-bit channel: 0 stays 0, v becomes 8v + 7.
extern const uint8_t kWiden5[32];

class SBitmapCore {
public:
    using PixelReader = void (*)(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out);

    // Sides above the largest the player accepts for any content.
    static constexpr int32_t kMaxSide = 107374182;
    static constexpr int64_t kMaxBytes = 0x7FFFFFFF;
    static constexpr int32_t kBorderScanLimit = 262144;

    // An empty store (format 0, no pixels, the empty reader).
    explicit SBitmapCore(RenderHost* host = nullptr);
    // A store of an image tag: refers to the record's bytes (holding the
    // buffer) and keeps the file's shared JPEG tables.
    SBitmapCore(RenderHost* host, const BitmapTagRecord& record);
    virtual ~SBitmapCore();
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    // Row bytes of a format's rows of width pixels; 0 for an unknown format.
    static uint32_t rowBytesFor(int32_t format, int32_t width);
    // The code a display context is given for a format's pixels.
    static int32_t textureFormatCode(int32_t format);

    // ---- Virtual operations
    virtual bool uploadTexture(TextureOwner* context, int32_t bindA, int32_t levels, int32_t bindB);
    virtual void textureCommand(int32_t a, int32_t b);
    virtual void detachTexture(TextureOwner* context, int32_t argument);
    virtual int32_t width() const { return width_; }
    virtual int32_t height() const { return height_; }
    virtual uint32_t textureFlags(const TextureOwner* context) const;

    // ---- Lifetime
    // Drops everything without freeing it (pixels, palette, source, level
    // pointers are cleared, not freed); the texture is deleted and its owner
    // told. With clearHandle the handle pointer goes too.
    void reset(bool clearHandle);
    void setFormat(int32_t format);
    // Allocates unzeroed pixels of rowBytesFor(format, width) rows (rounded
    // to 32 bytes with align32). False, no pixels, for a size of 0, a side
    // outside 0..kMaxSide, more than kMaxBytes bytes (in 64 bits) or a failed
    // allocation. Pixels the store owned before are freed.
    bool allocateBits(int32_t format, int32_t width, int32_t height, const BitmapPalette* palette,
                      bool align32, bool noLevels);
    // The store shows the surface's pixels (or none without a surface).
    void attachSurface(BitmapSurface* surface, int32_t width, int32_t height);
    // Replaces the external source, taking a reference to the new one.
    void setSource(VideoFrameSource* source);
    void addSharer() { ++sharerCount_; }
    void removeSharer() { --sharerCount_; }
    // On this store and every level below it.
    void markPurgeWhenUnshared();
    // The shared handle, made with count 1 on first use, raised by one.
    SBitmapHandle* takeHandle();

    // ---- Pixels
    // mode 1: the caller will write.
    void lockBits(int32_t mode);
    void unlockBits();
    // Makes bits present if the cache item can rebuild them; when the
    // rebuild fails, purges at least the store's size and retries once.
    void ensureDecoded();
    // Drops decoded pixels (deep: the mip levels too). Deferred while a
    // decode runs.
    void releaseBits(bool deep);
    // Frees pixels a decode allocated and then found it could not finish,
    // leaving the store without pixels as before the decode.
    void discardPixels() { freeBits(); }
    // The pixel reader of the format; the store must have pixels.
    void readPixel(int32_t x, int32_t y, WidePixel& out) { reader_(this, x, y, out); }
    // Filtered read at 16.16 pixel coordinates: bilinear when the painter
    // does not minify (or blends over a transparent border), else the
    // weighted mean of the footprint; the store must have pixels.
    void sampleFiltered(int32_t x, int32_t y, WidePixel& out, const SampleFootprint& painter);
    // Decodes when needed; the colour words, or a zero word without palette.
    const uint32_t* paletteColors();
    // Whether every border pixel of a 32-bit image is fully transparent.
    void checkTransparentBorder();

    // ---- Decode hand-off (the store's lock and condition)
    // Marks an asynchronous decode as owning the store; false when one is
    // already queued.
    bool queueDecode();
    // Waits while a queued decode owns the store; true when it waited.
    bool waitForQueuedDecode();
    // The decode's worker brackets its work with these.
    void beginDecode();
    void endDecode();
    // On the main thread after a decode: the releases and texture detaches
    // asked for while it ran.
    void applyDeferred();

    // ---- Mip levels
    // The half-size level below, made on demand (null without levels, with
    // odd sides or a side of 1 or less).
    SBitmapCore* nextLevel(RenderHost* host);
    // Regenerates rect (this level's pixels, inclusive; null: all) from the
    // nearest decoded ancestor or by a reduced decode.
    void rebuildLevel(const SRECT* rect);
    // Rebuilds the halved rectangle in every level below that has pixels.
    void invalidateLevels(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    void deleteLevels();
    // Halves two rows of the source format into count 32-bit pixels: each
    // lane is the truncated mean of the 2 × 2 block. Formats 0 to 2 and 6
    // write nothing.
    static void downsampleRow(int32_t format, const uint32_t* palette, const uint8_t* row0,
                              const uint8_t* row1, int32_t firstColumn, int32_t count, uint32_t* out);

    // ---- Textures
    bool uploadLevel(TextureOwner* context, int32_t bindA, int32_t bindB, int32_t textureFormat);
    void detachTextures();
    void notifyTextures();

    // ---- Frame sources
    int32_t setVideoSource(RenderHost* host, VideoFrameSource* source, FrameSourceListener* node);
    int32_t copyFromVideoFrame(RenderHost* host, VideoFrame* frame);
    int32_t copyFromFrameSource(RenderHost* host, FrameObject* frameObject, FrameSourceListener* node);

    // ---- Fields
    RenderHost* host() const { return host_; }
    StoreTexture* texture() const { return texture_; }
    TextureOwner* textureOwner() const { return textureOwner_; }
    uint8_t* bits() const { return bits_; }
    uint8_t* data() const { return data_; }
    const BitmapPalette* palette() const { return palette_; }
    int32_t format() const { return format_; }
    int32_t rowBytes() const { return rowBytes_; }
    int32_t lockCount() const { return lockCount_; }
    int32_t sharerCount() const { return sharerCount_; }
    BitmapCacheItem* cacheItem() const { return cacheItem_; }
    SBitmapCore* existingNextLevel() const { return nextLevel_; }
    const BitmapSource& source() const { return source_; }
    JpegDecoder* sharedJpegTables() const { return jpegTables_; }
    const uint32_t* frameConversion() const { return frameConversion_; }
    VideoFrameSource* frameSource() const { return frameSource_; }
    SBitmapHandle* handle() const { return handle_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool surfaceBacked() const { return surfaceBacked_; }
    bool alphaNeedsDecode() const { return alphaNeedsDecode_; }
    bool noLevels() const { return noLevels_; }
    bool usesSharedJpegTables() const { return usesSharedJpegTables_; }
    bool frameSizeChanged() const { return frameSizeChanged_; }
    bool transparentBorder() const { return transparentBorder_; }
    bool borderChecked() const { return borderChecked_; }
    // Read under the store's lock by the hand-off.
    bool decodeQueued();
    bool decoding();
    PlatformCriticalSection& criticalSection() { return lock_; }

    // Set by the decoders and the bitmap-data code.
    void setSize(int32_t width, int32_t height);
    void setRowBytes(int32_t rowBytes) { rowBytes_ = rowBytes; }
    void setHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }
    void setAlphaNeedsDecode(bool value) { alphaNeedsDecode_ = value; }
    void setUsesSharedJpegTables(bool value) { usesSharedJpegTables_ = value; }
    void setFrameSizeChanged(bool value) { frameSizeChanged_ = value; }
    void setLockCount(int32_t count);
    void setSharerCount(int32_t count) { sharerCount_ = count; }
    void setNoLevels(bool value) { noLevels_ = value; }
    void setLastReleaseTick(uint32_t tick) { source_.lastReleaseTick = tick; }
    // Takes ownership of the item (deleted with the store).
    void setCacheItem(BitmapCacheItem* item);
    // Touches the store's cache item, when it has one.
    void touchCacheItem();

private:
    friend class SBitmapHandle;

    void construct();
    void dropTexture();
    void releaseSource();
    void chooseReader();
    void freeBits();
    bool rebuildFromAncestor(int32_t column0, int32_t column1, int32_t row0, int32_t row1);
    void convertFrameInBands(RenderHost* host, VideoFrame* frame);

    static void readEmpty(SBitmapCore*, int32_t, int32_t, WidePixel& out);
    static void readIndexed(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out);
    static void read1555(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out);
    static void readArgb32(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out);
    static void readExternal(SBitmapCore* store, int32_t x, int32_t y, WidePixel& out);

    RenderHost* host_ = nullptr;
    StoreTexture* texture_ = nullptr;
    TextureOwner* textureOwner_ = nullptr;
    uint8_t* bits_ = nullptr;
    uint8_t* data_ = nullptr;
    BitmapPalette* palette_ = nullptr;
    int32_t format_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // Signed: a bottom-up surface is addressed from its top row upwards.
    int32_t rowBytes_ = 0;
    int32_t lockCount_ = 0;
    int32_t sharerCount_ = 0;
    BitmapCacheItem* cacheItem_ = nullptr;
    SBitmapCore* parentLevel_ = nullptr;
    BitmapSource source_;
    JpegDecoder* jpegTables_ = nullptr;
    // Keeps the shared tables past the content file that read them.
    std::shared_ptr<JpegDecoder> jpegTablesOwner_;
    uint32_t frameConversion_[6] = {0, 0, 0, 0, 1, 1};
    bool hasAlpha_ = false;
    bool surfaceBacked_ = false;
    bool purgeWhenUnshared_ = false;
    bool alphaNeedsDecode_ = false;
    PlatformCriticalSection lock_;
    pthread_cond_t decodeDone_;
    bool decodeQueued_ = false;
    bool decoding_ = false;
    pthread_t decodeThread_{};
    bool releaseDeferred_ = false;
    bool releaseDeferredDeep_ = false;
    bool textureDetachDeferred_ = false;
    bool noLevels_ = false;
    bool usesSharedJpegTables_ = false;
    bool frameSizeChanged_ = false;
    SBitmapCore* nextLevel_ = nullptr;
    SBitmapHandle* handle_ = nullptr;
    VideoFrameSource* frameSource_ = nullptr;
    PixelReader reader_ = &readEmpty;
    bool transparentBorder_ = false;
    bool borderChecked_ = false;
};

} // namespace player
