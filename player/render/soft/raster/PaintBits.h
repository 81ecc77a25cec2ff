// The paint stage: converting the rows a raster context's edges touch, on
// the calling thread or in bands on the background pool, each band with its
// own context, allocators and fill copies; the region's background, clear
// rectangles and the paint entry points.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class RasterContext;

// Paints everything added since the last reset.
void paintBits(RasterContext& context);
// Converts subpixel rows startRow ≤ y < endRow, first bringing forward the
// edges that start between firstRow and startRow.
void renderBand(RasterContext& context, int32_t firstRow, int32_t startRow, int32_t endRow);

} // namespace player
