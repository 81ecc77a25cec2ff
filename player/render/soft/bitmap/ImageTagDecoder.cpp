#include "player/render/soft/bitmap/ImageTagDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "bytes/ByteCursor.h"
#include "player/foundation/WorkerJob.h"
#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/ImageBitsCacheItem.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/codecs/GifDecoder.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/codecs/PngDecoder.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

namespace {

// The bytes of a store's tag, read with every bound checked: reads past the
// end yield zeros and mark the view truncated. Positions count from the
// start of the store's bytes; the end only ever comes in, and never before
// the position.
struct TagView {
    const uint8_t* data = nullptr;
    int32_t code = -1;

    // Reads from `start` up to `end`; false when start is past the end.
    bool open(const uint8_t* bytes, int32_t start, int32_t end) {
        data = bytes;
        in_ = bytes::ByteCursor(bytes, end > 0 ? size_t(end) : 0);
        return start >= 0 && in_.seek(size_t(start));
    }
    int32_t position() const { return int32_t(in_.position()); }
    int32_t end() const { return int32_t(in_.size()); }
    bool fits(size_t n) const { return in_.fits(n); }
    bool truncated() const { return in_.failed(); }
    // Brings the end in to `end` (at or after the position).
    void limit(int32_t end) {
        if (end < 0 || size_t(end) >= in_.size()) return;
        const size_t at = in_.position();
        const bool failed = in_.failed();
        in_ = bytes::ByteCursor(data, size_t(end));
        if (!in_.seek(at) || failed) in_.fail();
    }

    uint8_t u8() { return in_.u8(); }
    // Byte by byte, so that what is there of a truncated value is kept.
    uint16_t u16() {
        const uint8_t b[2] = {u8(), u8()};
        return bytes::loadLe16(b);
    }
    uint32_t u32() {
        const uint8_t b[4] = {u8(), u8(), u8(), u8()};
        return bytes::loadLe32(b);
    }

private:
    bytes::ByteCursor in_;
};

// Reads the tag header of the store's source; false on a malformed one.
bool openTag(const SBitmapCore* store, TagView& view) {
    const BitmapSource& source = store->source();
    if (!source.holder || source.start < 0 || source.length < 0) return false;
    const int64_t available = source.holder->size();
    int64_t end = int64_t(source.start) + source.length;
    if (end > available) end = available;
    if (!view.open(source.holder->data(), source.start, int32_t(end)) || !view.fits(2)) return false;
    const uint16_t header = view.u16();
    int64_t length = header & 0x3F;
    if (length == 0x3F) {
        if (!view.fits(4)) return false;
        const uint32_t longLength = view.u32();
        if (longLength & 0x80000000u) return false;
        length = longLength;
    }
    view.code = header >> 6;
    // The tag's end as the header says, within the bytes that are there.
    const int64_t tagEnd = int64_t(view.position()) + length;
    if (tagEnd < view.end()) view.limit(int32_t(tagEnd));
    view.u16(); // the character id
    return true;
}

// One inflate stream over [in, in + length).
class Inflater {
public:
    Inflater(const uint8_t* in, int32_t length) {
        zs_.next_in = const_cast<Bytef*>(in);
        zs_.avail_in = uInt(length > 0 ? length : 0);
        ok_ = inflateInit(&zs_) == Z_OK;
    }
    ~Inflater() {
        if (ok_) inflateEnd(&zs_);
    }
    // Fills count bytes: Z_OK when full, Z_STREAM_END when the stream ended
    // (the bytes it did not reach set to zero), else an error.
    int read(uint8_t* out, uint32_t count) {
        if (!ok_) return Z_STREAM_ERROR;
        if (ended_) {
            std::memset(out, 0, count);
            return Z_STREAM_END;
        }
        zs_.next_out = out;
        zs_.avail_out = count;
        while (zs_.avail_out > 0) {
            const int rc = inflate(&zs_, Z_SYNC_FLUSH);
            if (rc == Z_STREAM_END) {
                ended_ = true;
                return zs_.avail_out == 0 ? Z_OK : zeroRest();
            }
            if (rc == Z_BUF_ERROR) return zs_.avail_in == 0 ? zeroRest() : Z_BUF_ERROR;
            if (rc != Z_OK) return rc;
        }
        return Z_OK;
    }

private:
    int zeroRest() {
        std::memset(zs_.next_out, 0, zs_.avail_out);
        return Z_STREAM_END;
    }

    z_stream zs_{};
    bool ok_ = false;
    bool ended_ = false;
};

struct ImageBuildContext {
    SBitmapCore* store = nullptr;
    RenderHost* player = nullptr;
    const BitmapTagRecord* record = nullptr;
    TagView reader;
    int32_t imageLength = 0;
    int32_t tagEnd = 0;
    int32_t tagCode = 0;
    bool headerOnly = false;
    uint16_t deblocking = 0;
    bool contentError = false;
    bool failed = false;
    int32_t kind = kImageNone;
};

bool sizeAllowed(RenderHost* player, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    return player ? player->isBitmapSizeAllowed(width, height)
                  : width <= SBitmapCore::kMaxSide && height <= SBitmapCore::kMaxSide;
}

// Reads the colour table of a lossless tag of formats 0 to 3.
bool readLosslessTable(Inflater& inflater, int32_t count, bool withAlpha, BitmapPalette& palette) {
    const uint32_t entry = withAlpha ? 4 : 3;
    std::vector<uint8_t> table(size_t(count) * entry, 0);
    const int rc = inflater.read(table.data(), uint32_t(table.size()));
    if (rc != Z_OK && rc != Z_STREAM_END) return false;
    palette.count = uint32_t(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = &table[size_t(i) * entry];
        const uint32_t alpha = withAlpha ? e[3] : 0xFF;
        palette.colors[i] = alpha << 24 | bytes::loadBe24(e);
    }
    return true;
}

void decodeLossless(ImageBuildContext& c) {
    TagView& r = c.reader;
    const bool withAlpha = c.tagCode == ImageTagDecoder::kTagLosslessWithAlpha;
    const int32_t format = r.u8();
    // Format 6 is a frame source's, without pixel memory: no tag holds it.
    if (format >= kBitmapExternal) {
        c.failed = true;
        return;
    }
    const int32_t width = r.u16(), height = r.u16();
    SBitmapCore* store = c.store;
    if (c.headerOnly) {
        store->setFormat(format);
        store->setSize(width, height);
        store->setHasAlpha(withAlpha);
        return;
    }
    BitmapPalette palette;
    const bool indexed = format <= kBitmap8Bit;
    const int32_t count = indexed ? r.u8() + 1 : 0;
    Inflater inflater(r.data + r.position(), r.end() - r.position());
    if (indexed && !readLosslessTable(inflater, count, withAlpha, palette)) {
        c.failed = true;
        return;
    }
    if (!sizeAllowed(c.player, width, height) ||
        !store->allocateBits(format, width, height, indexed ? &palette : nullptr, false, false)) {
        store->setFormat(format);
        store->setSize(width, height);
        return;
    }
    store->setHasAlpha(withAlpha);
    const uint32_t rowBytes = SBitmapCore::rowBytesFor(format, width);
    store->lockBits(1);
    uint8_t* pixels = store->data() ? store->data() : store->bits();
    if (!pixels) {
        store->unlockBits();
        c.failed = true;
        return;
    }
    int32_t y = 0;
    for (; y < height; ++y) {
        uint8_t* row = pixels + int64_t(y) * store->rowBytes();
        const int rc = inflater.read(row, rowBytes);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            c.failed = true;
            break;
        }
        swapRowBytes(row, int32_t(rowBytes), format);
        if (rc == Z_STREAM_END) {
            ++y;
            break;
        }
    }
    // Rows the stream did not reach read as zero, not as what the memory held.
    for (; y < height; ++y) std::memset(pixels + int64_t(y) * store->rowBytes(), 0, rowBytes);
    store->unlockBits();
}

// The alpha plane after the image bytes: one row of alpha bytes per pixel
// row; each colour is limited to its alpha. Rows already done stay when the
// stream ends or fails.
void applyAlphaPlane(SBitmapCore* store, const uint8_t* plane, int32_t length) {
    Inflater inflater(plane, length);
    std::vector<uint8_t> alpha(size_t(store->width()));
    store->lockBits(1);
    uint8_t* pixels = store->data() ? store->data() : store->bits();
    for (int32_t y = 0; pixels && y < store->height(); ++y) {
        const int rc = inflater.read(alpha.data(), uint32_t(alpha.size()));
        if (rc != Z_OK) break;
        auto* row = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * store->rowBytes());
        for (int32_t x = 0; x < store->width(); ++x) {
            const uint32_t a = alpha[x], p = row[x];
            const uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a),
                           b = std::min(p & 0xFF, a);
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    store->unlockBits();
}

void decodeJpeg(ImageBuildContext& c) {
    SBitmapCore* store = c.store;
    const int32_t imageEnd = c.reader.end();
    TagReader reader;
    reader.attach(c.reader.data, c.reader.position(), imageEnd, imageEnd);
    JpegDecoder decoder(c.player);
    bool fatal = false;
    if (!decoder.open(&reader, &fatal)) {
        c.failed = true;
        c.contentError = fatal;
        return;
    }
    const bool alphaPlane = c.tagCode == ImageTagDecoder::kTagImageWithAlpha ||
                            (c.tagCode == ImageTagDecoder::kTagImageWithDeblocking && imageEnd != c.tagEnd);
    if (c.headerOnly) {
        if (!decoder.readHeader(store)) c.failed = true;
        store->setHasAlpha(alphaPlane);
        return;
    }
    if (!decoder.decodeInto(store, &fatal, c.deblocking, 1)) {
        c.failed = true;
        c.contentError = fatal;
        return;
    }
    store->setHasAlpha(alphaPlane);
    if (alphaPlane && store->bits()) applyAlphaPlane(store, c.reader.data + imageEnd, c.tagEnd - imageEnd);
}

void decodeSniffed(ImageBuildContext& c, ImageCodecs* codecs) {
    SBitmapCore* store = c.store;
    const uint8_t* bytes = c.reader.data + c.reader.position();
    const int32_t length = c.imageLength;
    switch (c.kind) {
    case kImageGif: {
        GifDecoder gif(bytes, uint32_t(length), store, c.player);
        if (!gif.readHeader()) {
            c.failed = true;
            return;
        }
        if (c.headerOnly) {
            store->setFormat(kBitmap8Bit);
            store->setSize(gif.screenWidth(), gif.screenHeight());
            store->setAlphaNeedsDecode(true);
            store->setHasAlpha(true);
            return;
        }
        if (!gif.decode()) c.failed = true;
        return;
    }
    case kImagePng: {
        PngDecoder png(bytes, uint32_t(length), store, c.player);
        if (!png.readHeader()) {
            c.failed = true;
            return;
        }
        if (c.headerOnly) {
            store->setFormat(kBitmapArgb32);
            store->setSize(png.width(), png.height());
            store->setHasAlpha(png.hasAlpha());
            return;
        }
        if (!png.decode()) c.failed = true;
        return;
    }
    case kImageJpegXr:
    case kImageQtf: {
        int32_t width = 0, height = 0;
        bool needsDecode = false, hasAlpha = false;
        if (!codecs || !codecs->readHeader(c.kind, bytes, length, &width, &height, &needsDecode, &hasAlpha)) {
            c.failed = true;
            return;
        }
        if (c.headerOnly) {
            store->setFormat(kBitmapArgb32);
            store->setSize(width, height);
            store->setAlphaNeedsDecode(needsDecode);
            store->setHasAlpha(hasAlpha);
            return;
        }
        if (!sizeAllowed(c.player, width, height) || !codecs->decode(c.kind, bytes, length, store))
            c.failed = true;
        return;
    }
    default:
        decodeJpeg(c);
        return;
    }
}

} // namespace

int32_t ImageTagDecoder::sniff(const uint8_t* bytes, int32_t length) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJpegXr[4] = {0x49, 0x49, 0xBC, 0x01};
    if (length >= 8 && std::memcmp(bytes, kPng, 8) == 0) return kImagePng;
    if (length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return kImageGif;
    if (length >= 4 && std::memcmp(bytes, kJpegXr, 4) == 0) return kImageJpegXr;
    if (length >= 3 && std::memcmp(bytes, "QTF", 3) == 0) return kImageQtf;
    return kImageJpeg;
}

void swapRowBytes(uint8_t* row, int32_t bytes, int32_t format) {
    if (bytes < 4) return;
    if (format == kBitmap1555) {
        for (int32_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
    } else if (format == kBitmapArgb32) {
        for (int32_t i = 0; i + 3 < bytes; i += 4) {
            std::swap(row[i], row[i + 3]);
            std::swap(row[i + 1], row[i + 2]);
        }
    }
}

namespace {

// Set-up: the cache item, then the tag's header and kind. False when there
// is nothing to decode.
bool setUp(ImageBuildContext& c) {
    SBitmapCore* store = c.store;
    RenderHost* host = c.player;
    if (!store->cacheItem()) {
        if (host) store->setCacheItem(new ImageBitsCacheItem(&host->bitmapCache(), host, store));
    } else if (!c.headerOnly) {
        store->cacheItem()->moveToFront();
    }
    if (store->surfaceBacked() || store->bits()) return false;
    store->releaseBits(false);
    if (!openTag(store, c.reader)) {
        c.contentError = c.failed = true;
        return true;
    }
    c.tagCode = c.reader.code;
    switch (c.tagCode) {
    case ImageTagDecoder::kTagJpegWithTables: {
        JpegDecoder* tables = store->sharedJpegTables();
        if (!tables) {
            c.failed = true; // a file without tables: quietly no pixels
            break;
        }
        store->setUsesSharedJpegTables(true);
        TagReader reader;
        reader.attach(c.reader.data, c.reader.position(), c.reader.end(), c.reader.end());
        tables->setTables(&reader);
        bool fatal = false;
        if (c.headerOnly) {
            if (!tables->readHeader(store)) c.failed = true;
        } else if (!tables->decodeInto(store, &fatal, 0, 1)) {
            c.failed = true;
            c.contentError = fatal;
        }
        tables->setTables(nullptr);
        // Decoded here, with the tables: nothing is left for the decode step.
        c.kind = kImageNone;
        return true;
    }
    case ImageTagDecoder::kTagLossless:
    case ImageTagDecoder::kTagLosslessWithAlpha:
        c.kind = kImageLossless;
        break;
    case ImageTagDecoder::kTagImage:
    case ImageTagDecoder::kTagImageWithAlpha:
    case ImageTagDecoder::kTagImageWithDeblocking: {
        c.tagEnd = c.reader.end();
        int32_t imageEnd = c.reader.end();
        if (c.tagCode != ImageTagDecoder::kTagImage) {
            const uint32_t alphaOffset = c.reader.u32();
            const int64_t end = int64_t(c.reader.position()) + alphaOffset +
                                (c.tagCode == ImageTagDecoder::kTagImageWithDeblocking ? 2 : 0);
            imageEnd = end < c.reader.end() ? int32_t(end) : c.reader.end();
            if (c.tagCode == ImageTagDecoder::kTagImageWithDeblocking) c.deblocking = c.reader.u16();
        }
        c.imageLength = imageEnd - c.reader.position();
        if (c.imageLength < 0) c.imageLength = 0;
        c.reader.limit(imageEnd);
        c.kind = ImageTagDecoder::sniff(c.reader.data + c.reader.position(), c.imageLength);
        break;
    }
    default:
        c.failed = true;
        break;
    }
    return true;
}

void decodeContext(ImageBuildContext& c, ImageCodecs* codecs) {
    if (c.failed || c.kind == kImageNone) return;
    if (c.kind == kImageLossless)
        decodeLossless(c);
    else
        decodeSniffed(c, codecs);
}

// Finish, on the main thread: what was asked while the decode ran, the
// content error, and the cache item of the new pixels.
void finish(ImageBuildContext& c) {
    SBitmapCore* store = c.store;
    store->applyDeferred();
    if (c.contentError && c.player) c.player->flagContentError();
    if (!c.failed && (store->bits() || store->surfaceBacked())) store->touchCacheItem();
}

} // namespace

void ImageTagDecoder::buildBits(SBitmapCore* store, RenderHost* host, const BitmapTagRecord* record,
                                bool headerOnly) {
    const int32_t locks = store->lockCount(), sharers = store->sharerCount();
    // A queued decode does the work; this build only waits for it.
    if (!store->waitForQueuedDecode()) {
        TelemetrySpan span(host ? host->telemetry() : nullptr, ".rend.buildbits");
        ImageBuildContext c;
        c.store = store;
        c.player = host;
        c.record = record;
        c.headerOnly = headerOnly;
        if (setUp(c)) {
            decodeContext(c, codecs());
            finish(c);
        }
    }
    store->setLockCount(locks);
    store->setSharerCount(sharers);
}

// ---- Decoding on the player's worker

class ImageDecodeJob : public WorkerJob {
public:
    ImageDecodeJob(DecodeCompletion* loader, SBitmapHandle* handle, ImageCodecs* codecs)
        : loader_(loader), handle_(handle), codecs_(codecs) {
        loader_->addRef();
        handle_->raise();
        context_.store = handle->core();
        locks_ = context_.store->lockCount();
        sharers_ = context_.store->sharerCount();
    }
    ImageBuildContext& context() { return context_; }

    void run(WorkerRunContext&) override {
        SBitmapCore* store = context_.store;
        store->beginDecode();
        if (!cancelled_.load(std::memory_order_acquire)) decodeContext(context_, codecs_);
        store->setLockCount(locks_);
        store->setSharerCount(sharers_);
        // Always: a waiter must never be left waiting.
        store->endDecode();
    }
    void complete(ASyncPlayer*) override {
        if (!cancelled_.load(std::memory_order_acquire)) {
            finish(context_);
            if (loader_) loader_->decodeCompleted(context_.store, !context_.failed);
        }
        dropReferences();
    }
    // The store stays with the job, so its flags are still cleared; the
    // references are dropped on the main thread when the job completes or
    // is destroyed.
    void abort() override { cancelled_.store(true, std::memory_order_release); }
    bool cancel() {
        cancelled_.store(true, std::memory_order_release);
        return true;
    }
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

protected:
    ~ImageDecodeJob() override { dropReferences(); }

private:
    void dropReferences() {
        if (loader_) loader_->release();
        loader_ = nullptr;
        if (handle_) SBitmapHandle::release(handle_, false);
        handle_ = nullptr;
    }

    DecodeCompletion* loader_;
    SBitmapHandle* handle_;
    ImageCodecs* codecs_;
    ImageBuildContext context_;
    int32_t locks_ = 0, sharers_ = 0;
    std::atomic<bool> cancelled_{false};
};

WorkerJob* ImageTagDecoder::startAsyncDecode(RenderHost* host, DecodeCompletion* loader, SBitmapHandle* image,
                                             int32_t loadKind) {
    if (loadKind != 2 && loadKind != 16 && loadKind != 32 && loadKind != 64 && loadKind != 256)
        return nullptr;
    if (!host || !loader || !image || !image->core()) return nullptr;
    SBitmapCore* store = image->core();
    if (!store->queueDecode()) return nullptr;
    auto* job = new ImageDecodeJob(loader, image, codecs());
    ImageBuildContext& c = job->context();
    c.player = host;
    if (!setUp(c)) c.failed = true;
    host->postToPlayerWorker(job);
    return job;
}

bool cancelImageDecode(WorkerJob* job) {
    return job && static_cast<ImageDecodeJob*>(job)->cancel();
}

namespace {

// A JPEG tag decoded at 1/scale into a level; its alpha plane is averaged
// over scale × scale alpha bytes per level pixel.
bool decodeReducedJpeg(SBitmapCore* level, TagView& r, int32_t scale) {
    const int32_t code = r.code, tagEnd = r.end();
    int32_t imageEnd = tagEnd;
    uint16_t deblocking = 0;
    if (code != ImageTagDecoder::kTagImage) {
        const uint32_t alphaOffset = r.u32();
        const int64_t end =
            int64_t(r.position()) + alphaOffset + (code == ImageTagDecoder::kTagImageWithDeblocking ? 2 : 0);
        imageEnd = end < tagEnd ? int32_t(end) : tagEnd;
        if (code == ImageTagDecoder::kTagImageWithDeblocking) deblocking = r.u16();
    }
    const int32_t kind = ImageTagDecoder::sniff(r.data + r.position(), imageEnd - r.position());
    if (kind != kImageJpeg) return false;
    TagReader reader;
    reader.attach(r.data, r.position(), imageEnd, imageEnd);
    JpegDecoder decoder(level->host());
    bool fatal = false;
    if (!decoder.open(&reader, &fatal) || !decoder.decodeInto(level, &fatal, deblocking, scale)) return false;
    const bool alphaPlane = code == ImageTagDecoder::kTagImageWithAlpha ||
                            (code == ImageTagDecoder::kTagImageWithDeblocking && imageEnd != tagEnd);
    if (!alphaPlane || !level->bits()) return level->bits() != nullptr;
    level->setHasAlpha(true);
    Inflater inflater(r.data + imageEnd, tagEnd - imageEnd);
    const int32_t w = level->width(), sourceWidth = w * scale;
    std::vector<uint8_t> alpha(size_t(sourceWidth) * scale, 0);
    level->lockBits(1);
    uint8_t* pixels = level->data() ? level->data() : level->bits();
    bool ended = false;
    for (int32_t y = 0; y < level->height(); ++y) {
        if (!ended) {
            const int rc = inflater.read(alpha.data(), uint32_t(alpha.size()));
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK) {
                level->unlockBits();
                return false;
            }
        }
        auto* row = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * level->rowBytes());
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int32_t j = 0; j < scale; ++j)
                for (int32_t i = 0; i < scale; ++i)
                    sum += alpha[size_t(j) * sourceWidth + size_t(x) * scale + i];
            const uint32_t a = sum / uint32_t(scale * scale), p = row[x];
            row[x] = a << 24 | std::min((p >> 16) & 0xFF, a) << 16 | std::min((p >> 8) & 0xFF, a) << 8 |
                     std::min(p & 0xFF, a);
        }
    }
    level->unlockBits();
    return true;
}

} // namespace

bool ImageTagDecoder::decodeReduced(SBitmapCore* level, SBitmapCore* top, int32_t scale) {
    if (scale != 2 && scale != 4 && scale != 8) return false;
    TagView r;
    if (!openTag(top, r)) return false;
    if (r.code == kTagImage || r.code == kTagImageWithAlpha || r.code == kTagImageWithDeblocking)
        return decodeReducedJpeg(level, r, scale);
    if (r.code != kTagLossless && r.code != kTagLosslessWithAlpha) return false;
    const bool withAlpha = r.code == kTagLosslessWithAlpha;
    const int32_t format = r.u8();
    if (format < kBitmap8Bit || format >= 7 || format == kBitmapExternal) return false;
    const int32_t width = r.u16(), height = r.u16();
    BitmapPalette palette;
    const int32_t count = format == kBitmap8Bit ? r.u8() + 1 : 0;
    Inflater inflater(r.data + r.position(), r.end() - r.position());
    if (count && !readLosslessTable(inflater, count, withAlpha, palette)) return false;
    // The level is a bitmap like any other: the player's size rule decides
    // whether it may be had, whatever the few header bytes declare.
    if (!sizeAllowed(level->host(), width / scale, height / scale) ||
        !level->allocateBits(kBitmapArgb32, width / scale, height / scale, nullptr, false, false))
        return false;
    level->setHasAlpha(withAlpha);
    const uint32_t rowBytes = SBitmapCore::rowBytesFor(format, width);
    std::vector<uint8_t> source(size_t(rowBytes) * scale);
    std::vector<uint32_t> scratch(size_t(width / 2 + 1) * (scale / 2));
    level->lockBits(1);
    uint8_t* pixels = level->data() ? level->data() : level->bits();
    bool ok = true;
    for (int32_t y = 0; y < level->height() && ok; ++y) {
        for (int32_t s = 0; s < scale; ++s) {
            uint8_t* row = &source[size_t(s) * rowBytes];
            // A stream that ends before the rows do fails the reduced
            // decode: the caller then builds the level from the whole image,
            // whose decoder reads the missing rows as zero.
            if (inflater.read(row, rowBytes) != Z_OK) {
                ok = false;
                break;
            }
            swapRowBytes(row, int32_t(rowBytes), format);
        }
        if (!ok) break;
        auto* target = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * level->rowBytes());
        // Halve scale rows of the tag's format, then the scratch rows, until
        // one row is left.
        int32_t rows = scale / 2, count = width / 2;
        const size_t stride = size_t(width / 2 + 1);
        for (int32_t i = 0; i < rows; ++i)
            SBitmapCore::downsampleRow(format, palette.colors, &source[size_t(2 * i) * rowBytes],
                                       &source[size_t(2 * i + 1) * rowBytes], 0, count,
                                       rows == 1 ? target : &scratch[size_t(i) * stride]);
        while (rows > 1) {
            rows /= 2;
            count /= 2;
            for (int32_t i = 0; i < rows; ++i) {
                const auto* a = reinterpret_cast<const uint8_t*>(&scratch[size_t(2 * i) * stride]);
                const auto* b = reinterpret_cast<const uint8_t*>(&scratch[size_t(2 * i + 1) * stride]);
                SBitmapCore::downsampleRow(kBitmapArgb32, nullptr, a, b, 0, count,
                                           rows == 1 ? target : &scratch[size_t(i) * stride]);
            }
        }
    }
    level->unlockBits();
    return ok && level->bits() != nullptr;
}

bool queryHasAlpha(SBitmapCore* store, RenderHost* host) {
    if (!store->bits() && store->alphaNeedsDecode() && host && host->imageBuilder())
        host->imageBuilder()->buildBits(store, host, nullptr, false);
    return store->hasAlpha();
}

namespace {
std::atomic<ImageCodecs*> gDefaultCodecs{nullptr};
} // namespace

void ImageTagDecoder::setDefaultCodecs(ImageCodecs* codecs) {
    gDefaultCodecs.store(codecs, std::memory_order_release);
}

ImageCodecs* ImageTagDecoder::defaultCodecs() {
    return gDefaultCodecs.load(std::memory_order_acquire);
}

} // namespace player
