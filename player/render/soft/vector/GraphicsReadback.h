// The vector content of a display node, and of its subtree, read back from
// the rasterizer's view of it: each node builds its edges in readback mode
// and the edges are chained into outlines per fill.
#pragma once

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"

namespace player {

class ReadbackNode;
class SecurityContext;
struct ReadbackOutput;

namespace GraphicsReadback {

// Reads node (and with recursive its children that caller may access) into
// output under matrix and transform. False, with nothing added, when
// caller may not access node itself.
bool collect(SecurityContext* caller, ReadbackNode& node, ReadbackOutput& output, const MATRIX& matrix,
             const ColorTransform& transform, bool recursive);
// Clears the readback mode collect set, after the output has been read.
void releaseNode(ReadbackNode& node, bool recursive);

} // namespace GraphicsReadback

} // namespace player
