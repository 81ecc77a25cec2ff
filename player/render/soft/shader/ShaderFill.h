// The painters of shader fills (fill kind 7): each run of a shape's pixels
// is mapped into the shader's space, evaluated by the shader executor in
// groups of four pixels with a one-to-three-lane tail into a row of wide
// pixels, put through the fill's colour transform and composited.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RColor;
class ShaderExecution;

namespace ShaderFill {

// The shader's colours of pixels x0 to x1 − 1 (at most kMaxRun) of the
// current row into target.
void evaluate(RColor* fill, int32_t x0, int32_t x1, WidePixel* target);
// evaluate, composed onto the row source-over or through the fill's level
// tables and blend kind.
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
// The colour of pixel x into the fill's colour, evaluated with one lane.
void pixelAt(RColor* fill, int32_t x);

// Makes an execution state ready to paint a fill: its output is one row of
// 256 wide pixels, and every slot steps one pixel along a row and one row
// down, from the pixel's corner.
void prepareExecution(ShaderExecution& shader);

// Installs the kind's preparation into RColor::setup.
void registerKind();

} // namespace ShaderFill

} // namespace player
