// Pixel helpers for premultiplied ARGB and the interpolation of colours by a
// 16.16 morph ratio.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"

namespace player {

// Entry 0 is 0, entry i is 65280 / i. Filled by initUnpremultiplyReciprocals
// (the rasterizer's global set-up), before any concurrent use.
extern uint32_t unpremultiplyReciprocals[256];
void initUnpremultiplyReciprocals();

// Every channel times alpha / 255, rounded; alpha 0 gives 0, 255 the pixel.
uint32_t scalePixelByAlpha(uint32_t argb, uint32_t alpha);
// Premultiplied to straight colour; 0 and opaque pixels are unchanged.
uint32_t unpremultiplyPixel(uint32_t argb);
// Each pixel by its alpha byte: 255 keeps, 0 clears, else channel × a >> 8.
void scaleRowByAlphaRow(uint32_t* row, const uint8_t* alpha, int count);

void interpolateColor16(const Color16& c1, const Color16& c2, int32_t ratio, Color16& out);
uint32_t interpolateARGB(uint32_t c1, uint32_t c2, int32_t ratio);

} // namespace player
