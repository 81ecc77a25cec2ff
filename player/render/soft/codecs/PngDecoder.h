// Decodes PNG data into a 32-bit premultiplied store: the signature and
// header, every chunk's CRC, the image data inflated into one buffer, the
// five row filters, Adam7 interlacing, every colour type and depth with
// palettes, colour keys, palette alphas and gamma. A CRC error or a
// truncated chunk ends the chunk walk like IEND; what was read is used.
#pragma once

#include <cstdint>

#include "bytes/ByteCursor.h"

namespace player {

class RenderHost;
class SBitmapCore;

class PngDecoder {
public:
    // Neither data nor store is owned; player's content version and size
    // limits apply (null: the newest rules, any size the store accepts).
    PngDecoder(const uint8_t* data, uint32_t size, SBitmapCore* store, RenderHost* player);

    // Signature, IHDR and a scan of the chunks for tRNS; then the position
    // is just after IHDR.
    bool readHeader();
    // Decodes into the store (allocating it when it has no pixels). True
    // also when the data ends before any image data, without pixels.
    bool decode();

    // The chunk at the position: its data length with the position at the
    // data, or -1 for a short chunk, a CRC mismatch or IEND.
    int32_t readChunk(uint32_t* type);
    // Bytes of a pass (rows × (row bytes + 1)), 0 when it is empty; pass 0
    // is the whole of a non-interlaced image.
    uint32_t passSize(int32_t pass, int32_t* rowBytes = nullptr, int32_t* rows = nullptr) const;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool interlaced() const { return interlaced_; }
    int32_t colorType() const { return colorType_; }
    const uint8_t* gammaTable() const { return gammaTable_; }

private:
    bool settledBeforeImageData() const;
    bool readGamma(const uint8_t* chunk, int32_t length);
    bool readTransparency(const uint8_t* chunk, int32_t length);
    void convertRow(int32_t pass, int32_t y, const uint8_t* row, int32_t columns);
    void putPixel(int32_t pass, int32_t x, int32_t y, uint32_t argb);
    void storePixel(uint32_t& out, uint32_t argb) const;
    uint8_t scaleGrey(uint32_t v) const;

    SBitmapCore* store_;
    RenderHost* player_;
    bytes::ByteCursor in_;
    uint32_t colorKey_ = 0;
    bool hasAlpha_ = false;
    bool interlaced_ = false;
    int32_t width_ = 0, height_ = 0;
    int32_t colorType_ = 0, bitDepth_ = 0;
    int32_t pixelBytes_ = 1;
    uint32_t paletteColors_[256] = {};
    bool havePalette_ = false;
    uint8_t gammaTable_[256] = {};
    uint32_t afterHeader_ = 0;
    uint32_t* pixels_ = nullptr;
    int64_t stride_ = 0;
};

} // namespace player
