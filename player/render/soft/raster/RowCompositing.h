// Composition of rows of wide pixels: the sixteen blend kinds on rows and
// single pixels, source-over of one colour, the conversions between wide
// pixels and ARGB words, and the row loads that start a paint over zeros or
// opaque white.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/BlendKinds.h"
#include "player/render/soft/raster/RowTarget.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

// A shader that composes rows (kind 15); run over source and destination.
class BlendShader {
public:
    virtual ~BlendShader() = default;
    // dst = shader(src, dst) for n pixels; with constantSource src is one pixel.
    virtual void blend(const WidePixel* src, WidePixel* dst, int32_t n, bool constantSource) = 0;
};

// (v + (v >> 8) + 1) >> 8.
inline uint32_t div255(uint32_t v) {
    return (v + (v >> 8) + 1) >> 8;
}

// Composes n source pixels (one, used n times, with constantSource) onto dst
// by a blend kind; kind 15 without a shader and unknown kinds compose
// source-over.
void blendRow(const WidePixel* src, WidePixel* dst, int32_t n, uint8_t kind, bool constantSource,
              BlendShader* shader);
WidePixel blendPixel(WidePixel src, WidePixel dst, uint8_t kind, BlendShader* shader);
// The vector forms of multiply, screen, lighten, darken, add (4 pixels or
// more), alpha and erase, with the scalar results; false for the other kinds.
bool blendRowVector(const WidePixel* src, WidePixel* dst, int32_t n, uint8_t kind, bool constantSource);

void unpackArgbRow(WidePixel* out, const uint32_t* argb, int32_t n);
void packArgbRow(uint32_t* argb, const WidePixel* in, int32_t n);
// Row loads for a paint that does not compose onto the destination: every
// lane of pixels x0 ≤ x < x1 (px[0] is x0) 255, or every byte 0.
void fillRowOpaqueWhite(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px);
void fillRowZero(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px);

} // namespace player
