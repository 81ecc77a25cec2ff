// Glyph layout: from a normalised outline's header and a layout request to
// the render matrix, the image's pixel box, the sorted and clamped cutoffs
// and the record that places the same image again later. Zone fitting makes
// the spacing of a glyph's first two left edges and its height above its base
// line whole pixels (or thirds of a pixel along the LCD direction) and puts
// its first left edge and its base line on pixel boundaries.
#pragma once

#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace cinnabar {

// Lays the glyph out (a null outline only zeroes the placement's size).
// The half-pixel flag lowers a rotated glyph's translation by half a pixel;
// an unrotated glyph's is always lowered, pixel centres lying on whole
// render coordinates.
void cinnabarLayoutGlyph(CinnabarCore* core, const ImpOutline* outline, const CinnabarLayoutParams* params,
                         CinnabarRenderSettings* settings, CinnabarPlacement* placement,
                         CinnabarGlyphScales* scales, CinnabarGridInfo* grid, int32_t halfPixel);
// The same from an outline record, normalising only its header.
void cinnabarLayoutRecord(CinnabarCore* core, const CinnabarOutline* record,
                          const CinnabarLayoutParams* params, CinnabarRenderSettings* settings,
                          CinnabarPlacement* placement, CinnabarGlyphScales* scales, CinnabarGridInfo* grid,
                          int32_t halfPixel);
// Places a cached image, laid out earlier with the grid info it keeps, for a
// new request: the left and bottom of the placement, its phase and the
// scales. The half pixel is lowered exactly where the layout lowered it, so
// the image lands where a fresh layout puts it.
void cinnabarRelayoutGlyph(CinnabarCore* core, const CinnabarLayoutParams* params,
                           const CinnabarGridInfo* grid, CinnabarPlacement* placement,
                           CinnabarGlyphScales* scales, int32_t halfPixel);

// Pixels per em of a request: size x 910 / 65536 (1/72 truncated), times
// the resolution when that is not 1.
int32_t layoutPixelsPerEm(const CinnabarLayoutParams* params);

} // namespace cinnabar
