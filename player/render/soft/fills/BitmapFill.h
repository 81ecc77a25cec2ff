// The painters of bitmap fills: a bitmap store seen through an affine
// device-to-bitmap matrix, repeated or clamped, sampled nearest, bilinear or
// by area average, from a half-size level when strongly minified and
// optionally through a colour transform. Runs are cut into chunks that never
// cross the bitmap's edge, so the kernels test nothing per pixel.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RColor;
class RasterContext;
struct ColorTransformTable;

namespace BitmapFill {

// The kind-1 branch of RColor::setup; false: the bitmap cannot be painted.
bool prepare(RColor& fill, RasterContext& raster);
void release(RColor& fill);

void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque);
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// buildRowBlended for a 32-bit source at a 1:1 horizontal step.
void buildRowArgbUnscaled(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
void pixelAt(RColor* fill, int32_t x);

// The lookup table of a fill's colour transform, or null when the transform
// changes nothing the painters need a table for.
void buildColorTransformTable(const RasterContext& raster, const ColorTransform& transform,
                              ColorTransformTable** out, bool transparent);

// The repeat period of a side in 16.16: side × 65536 − 1 up to 32766,
// 0x7FFDFFFF above.
int64_t repeatPeriod(int32_t side);

// Installs the kind's preparation into RColor::setup.
void registerKind();

} // namespace BitmapFill

} // namespace player
