// Moving runs of wide pixels out of and into destination rows, source-over
// composition of runs, and the span painters of solid and empty fills.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/RowTarget.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

// The 4 × 4 ordered dither of 16-bit stores, by row mod 4 then column mod 4.
extern const uint8_t kDither1555[4][4];

// Stores pixels x0 ≤ x < x1 of the current row from px.
void storeRow16(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px, bool forceOpaque);
void storeRow32(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px, bool forceOpaque);
// Loads pixels x0 ≤ x < x1 of the current row into px.
void loadRow16(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px);
void loadRow32(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px);

// Source over destination, in place in dst: alpha 0 keeps dst, 255 takes the
// source, otherwise s + ((d × (256 − sa)) >> 8) per lane. Picks the vector
// form when the raster tables say so; both give the same pixels.
void blendSourceOver(const WidePixel* src, WidePixel* dst, int32_t count);
void blendSourceOverScalar(const WidePixel* src, WidePixel* dst, int32_t count);
void blendSourceOverVector(const WidePixel* src, WidePixel* dst, int32_t count);

// Hands a finished run to the destination: blended over the loaded row when
// the target composites, stored directly otherwise. Runs longer than kMaxRun
// are handled in pieces.
void compositeRun(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px);

// What a solid span painter needs of its fill: the target row, the colour
// word for 32-bit destinations and the 4 × 4 pattern of 16-bit pixels
// (four rows of eight entries, the pattern in the first four of each).
struct SolidSpan {
    RowTarget* target = nullptr;
    uint32_t color = 0;
    alignas(16) uint16_t pattern[4][8] = {};

    // Prepares the 16-bit pattern of a premultiplied colour word: the
    // dithered stores of the colour when dither is on, else one value.
    void setColor(uint32_t argb, bool dither);
};

void paintSolid16(SolidSpan& fill, int32_t x0, int32_t x1, bool forceOpaque);
void paintSolid32(SolidSpan& fill, int32_t x0, int32_t x1, bool forceOpaque);
// The painters of a fill without a raster context or destination.
void paintNothing(void* fill, int32_t x0, int32_t x1, bool forceOpaque);
void buildNothing(void* fill, int32_t x0, int32_t x1, WidePixel* px);

} // namespace player
