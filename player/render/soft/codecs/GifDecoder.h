// Decodes the first image of GIF data into an 8-bit palette store the size
// of the logical screen: the header and global colour table, the graphic
// control extension's transparent index, an optional local colour table,
// LZW codes across sub-blocks and interlaced rows. Later images, timing and
// disposal are never read.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes/ByteCursor.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

class RenderHost;

class GifDecoder {
public:
    // Neither data nor store is owned; a null store only checks the codes.
    // player's size limits apply (null: what the store accepts).
    GifDecoder(const uint8_t* data, uint32_t size, SBitmapCore* store, RenderHost* player = nullptr);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    bool readHeader();
    // Decodes the first image (after readHeader); false on any fault, the
    // pixels already written staying in the store.
    bool decode();

    uint16_t screenWidth() const { return screenWidth_; }
    uint16_t screenHeight() const { return screenHeight_; }
    uint16_t background() const { return background_; }
    uint16_t colorCount() const { return colorCount_; }
    const BitmapPalette& palette() const { return palette_; }

private:
    struct Lzw;

    bool readSubBlock(uint8_t* out, int32_t* length);
    bool skipSubBlocks();
    bool decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced,
                     BitmapPalette& palette, int32_t tableSize);

    bytes::ByteCursor in_;
    SBitmapCore* store_;
    RenderHost* player_;
    std::unique_ptr<Lzw> lzw_;
    uint16_t screenWidth_ = 0, screenHeight_ = 0;
    uint16_t background_ = 0;
    uint16_t colorCount_ = 0;
    int16_t transparentIndex_ = -1;
    BitmapPalette palette_;
};

} // namespace player
