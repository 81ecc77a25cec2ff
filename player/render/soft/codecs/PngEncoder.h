// Writes a rectangle of a 32-bit surface as an 8-bit RGB or RGBA PNG,
// un-premultiplying its pixels: unfiltered rows at fast compression, or the
// row filter with the smallest absolute sum at the best. One IDAT chunk
// whose length is patched once the stream is done.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;
class EncodeWriter;

class PngEncoder {
public:
    // rect is half-open: xmax and ymax are one past the last pixel. The
    // writer's finish result, or 0 when the surface does not lock, its
    // format is not 32-bit, the rectangle leaves it, or a write or the
    // compression fails.
    static int64_t encode(BitmapSurface* surface, const SRECT& rect, EncodeWriter* writer, bool fast);
    // One chunk with its CRC; false when a write fails.
    static bool writeChunk(const char type[4], const uint8_t* data, uint32_t length, EncodeWriter* writer);
};

} // namespace player
