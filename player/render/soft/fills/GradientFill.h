// The painters of gradient fills: linear, radial and focal radial gradients
// with pad, reflect and repeat spread, in integers below anti-alias factor
// 8 and in floats with an ordered dither from 8 on.
//
// The focal builder's vector path (focal within ±127 with the vector flag
// on) carries its differences in single precision with an exact square
// root, which is at least as precise as the estimate instructions it stands
// for; the index is truncated as there.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RColor;

namespace GradientFill {

void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque);
// Writes the gradient's colours over the row.
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// Composes them onto the row: source-over, or through the level tables and
// the fill's blend kind.
void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
void pixelAt(RColor* fill, int32_t x);
void pixelAtFloat(RColor* fill, int32_t x);

// Installs the kind's preparation into RColor::setup.
void registerKind();

// The integer spread of a ramp index (0 pad, 1 reflect, 2 repeat).
int32_t spreadIndex(int32_t t, int32_t spread);
// The focal ratio as used: clamped to ±250, over 256.
double focalRatio(int32_t focal);
// The radial index of (u, v): the integer square root of the squared
// distance in 64 bits, 256 from 65,536 on.
int32_t radialIndex(int32_t u, int32_t v);

} // namespace GradientFill

} // namespace player
