// Image tags of content files decoded into bitmap stores: lossless bitmaps
// (tags 20 and 36), and tags whose image bytes are sniffed (21, 35, 90) as
// PNG, GIF, JPEG or the 3D floor's formats; header-only builds that learn
// the size without decoding, full builds, and reduced decodes straight into
// a mip level. The host installs one as its image builder.
#pragma once

#include <cstdint>

#include "player/render/soft/bitmap/ImageBuilder.h"

namespace player {

class SBitmapCore;
class SBitmapHandle;
class WorkerJob;

// The loader that asked for a decode at load time, told on the main thread
// when it is done; counted while a job holds it.
class DecodeCompletion {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual void decodeCompleted(SBitmapCore* store, bool decoded) = 0;

protected:
    virtual ~DecodeCompletion() = default;
};

// The image kinds a tag holds.
enum ImageKind : int32_t {
    kImageNone = 0,
    kImageGif = 1,
    kImagePng = 2,
    kImageJpeg = 3,
    kImageJpegXr = 4,
    kImageQtf = 5,
    kImageLossless = 6,
};

// The codecs of the 3D floor (JPEG XR and the texture container), reached
// through this interface; without one installed those kinds fail quietly.
// A decoder made without codecs of its own uses the process's, which the
// platform installs.
class ImageCodecs {
public:
    // Header: width, height and whether alpha is known only after a decode.
    virtual bool readHeader(int32_t kind, const uint8_t* bytes, int32_t length, int32_t* width,
                            int32_t* height, bool* alphaNeedsDecode, bool* hasAlpha) = 0;
    virtual bool decode(int32_t kind, const uint8_t* bytes, int32_t length, SBitmapCore* store) = 0;

protected:
    virtual ~ImageCodecs() = default;
};

class ImageTagDecoder : public ImageBuilder {
public:
    static constexpr int32_t kTagJpegWithTables = 6;
    static constexpr int32_t kTagLossless = 20;
    static constexpr int32_t kTagImage = 21;
    static constexpr int32_t kTagImageWithAlpha = 35;
    static constexpr int32_t kTagLosslessWithAlpha = 36;
    static constexpr int32_t kTagImageWithDeblocking = 90;

    explicit ImageTagDecoder(ImageCodecs* codecs = nullptr) : codecs_(codecs) {}

    void buildBits(SBitmapCore* store, RenderHost* host, const BitmapTagRecord* record,
                   bool headerOnly) override;
    bool decodeReduced(SBitmapCore* level, SBitmapCore* top, int32_t scale) override;

    // Decodes the image store of a loaded bitmap on the player's worker for
    // the load kinds 2, 16, 32, 64 and 256: the set-up runs now, the decode
    // on the worker, the finish and the loader's report on the main thread.
    // Null for other kinds, without a store, or while a decode is queued.
    WorkerJob* startAsyncDecode(RenderHost* host, DecodeCompletion* loader, SBitmapHandle* image,
                                int32_t loadKind);

    // The kind the first bytes name: PNG, GIF, JPEG XR, QTF, else JPEG.
    static int32_t sniff(const uint8_t* bytes, int32_t length);

    // The process's codecs (null: none).
    static void setDefaultCodecs(ImageCodecs* codecs);
    static ImageCodecs* defaultCodecs();

private:
    ImageCodecs* codecs() const { return codecs_ ? codecs_ : defaultCodecs(); }

    ImageCodecs* codecs_;
};

// Marks a job of startAsyncDecode cancelled: it still clears the store's
// decode flags, and neither finishes nor reports.
bool cancelImageDecode(WorkerJob* job);

// Rows of 16- and 32-bit pixels are stored big-endian in lossless tags:
// swaps them in place (rows of fewer than 4 bytes are left alone).
void swapRowBytes(uint8_t* row, int32_t bytes, int32_t format);

// The store's hasAlpha; a store without pixels whose transparency is known
// only after a decode is built fully first.
bool queryHasAlpha(SBitmapCore* store, RenderHost* host);

} // namespace player
