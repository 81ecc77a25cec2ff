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

    void buildBits(SBitmapCore* store, RenderHost* host, const CharacterRecord* record,
                   bool headerOnly) override;
    bool decodeReduced(SBitmapCore* level, SBitmapCore* top, int32_t scale) override;

    // The kind the first bytes name: PNG, GIF, JPEG XR, QTF, else JPEG.
    static int32_t sniff(const uint8_t* bytes, int32_t length);

private:
    ImageCodecs* codecs_;
};

// Rows of 16- and 32-bit pixels are stored big-endian in lossless tags:
// swaps them in place (rows of fewer than 4 bytes are left alone).
void swapRowBytes(uint8_t* row, int32_t bytes, int32_t format);

// The store's hasAlpha; a store without pixels whose transparency is known
// only after a decode is built fully first.
bool queryHasAlpha(SBitmapCore* store, RenderHost* host);

} // namespace player
