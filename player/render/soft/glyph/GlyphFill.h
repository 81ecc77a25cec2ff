// The painters of glyph fills: kind 3 composes word-image glyphs through the
// glyph run's own painter, kind 4 composes 8-bit coverage masks of a colour,
// plain or gamma-correct, straight onto a row or, for blend kinds and groups,
// through a buffer of its own.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/WidePixel.h"

namespace player {

class GlyphRun;
class RColor;

namespace GlyphFill {
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// The glyphs at pixel x painted over the fill's colour.
void pixelAt(RColor* fill, int32_t x);
// Installs kinds 3 and 4 into RColor::setup, band copies and shape adds.
void registerKind();
} // namespace GlyphFill

namespace GlyphMaskFill {
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// The masks at pixel x over a transparent colour.
void pixelAt(RColor* fill, int32_t x);
// The masks straight over stored 32-bit pixels (plain composition only).
void composeRow32(RColor* fill, int32_t x0, int32_t x1, uint32_t* row);
} // namespace GlyphMaskFill

// Composes every mask glyph of the run that touches the fill's current row
// over pixels x0 ≤ x < x1 (row[0] is x0).
void paintGlyphMasks(GlyphRun& run, RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// The same over stored 32-bit pixels, with the same arithmetic.
void paintGlyphMasks(GlyphRun& run, RColor* fill, int32_t x0, int32_t x1, uint32_t* row);

} // namespace player
