// Texture containers and JPEG XR files shown as bitmaps: a QTF container
// becomes one picture of its mip chain (every level, cube maps as crosses),
// its block families side by side. The player's image tags and loaded
// images reach them through the bitmap code's codec interface, which
// installTextureImageCodecs sets for the process.
#pragma once

#include <cstdint>

#include "player/render/soft/bitmap/ImageTagDecoder.h"

namespace player {

class SBitmapCore;

// The bitmap a container shows as: false for one refused. Only the header
// is read; nothing is allocated.
bool qtfImageSize(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, bool* hasAlpha);
// Fills store (made here, 32-bit premultiplied) with the container's
// picture; false when it cannot be read or the store has no pixels.
bool decodeQtfImage(const uint8_t* bytes, size_t length, SBitmapCore* store);

// A JPEG XR file: its size, whether it has alpha and whether that is a
// separate plane; then its pixels into store (32-bit premultiplied).
bool jxrImageHeader(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, bool* hasAlpha,
                    bool* alphaPlane);
bool decodeJxrImage(const uint8_t* bytes, size_t length, SBitmapCore* store);

class TextureImageCodecs : public ImageCodecs {
public:
    bool readHeader(int32_t kind, const uint8_t* bytes, int32_t length, int32_t* width, int32_t* height,
                    bool* alphaNeedsDecode, bool* hasAlpha) override;
    bool decode(int32_t kind, const uint8_t* bytes, int32_t length, SBitmapCore* store) override;
};

// Makes these the codecs every image-tag decoder without its own uses.
void installTextureImageCodecs();

} // namespace player
