// What the legacy clip natives do with display nodes' geometry: the bounds
// of a clip in the space of another as an object, points moved between a
// clip's space and the stage's, and the scale-nine grid setter.
#pragma once

#include <cstdint>

namespace player {

class LegacyPlayer;
class SObject;
struct LegacyNativeCall;

// The bounds of this (mode 0 with strokes, 1 without) in the space of the
// clip named by argument 0 (this without one) as an object of "xMin",
// "xMax", "yMin", "yMax" in pixels; the result stays undefined when either
// clip cannot be resolved.
void legacyBoundsObject(LegacyNativeCall& call, LegacyPlayer& player, int32_t mode);
// Rewrites argument 0's number variables "x" and "y" in place from this
// clip's space to the stage's (toLocal false) or back; anything else
// leaves the object as it is.
void convertPointSpace(LegacyNativeCall& call, LegacyPlayer& player, bool toLocal);
// The node's grid from the single object argument (pixels; a failed read
// clears it); the result is whether the grid's geometry could be built.
void setLegacyScale9Grid(SObject* node, LegacyNativeCall& call, LegacyPlayer& player);

} // namespace player
