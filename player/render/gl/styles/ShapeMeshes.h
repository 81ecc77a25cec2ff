// A shape definition's records replayed into the mesh builder: one mesh per
// style segment (a record with new style arrays starts the next), each with
// the GPU styles its arrays name, kept together as the shape's group.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/render/gl/styles/GpuStyleReaders.h"

namespace player {

class ShapeMeshBuilder;
class ShapeMeshGroup;

// Outline points placed on the device: through a matrix's linear part (its
// translation left out: a whole number of subpixels, added at the draw) and
// rounded to whole subpixels as the rasterizer rounds them, then held in
// units of 1/kUnits subpixel and moved down by shiftY of those units.
struct OutlinePlacement {
    static constexpr int32_t kUnits = 64;
    MATRIX matrix;
    int32_t shiftY = 0;
};

struct ShapeMeshSource {
    // The definition from its style arrays on (the bounds left out).
    const uint8_t* data = nullptr;
    int32_t length = 0;
    // Line styles with caps, joint and an optional fill (code 83).
    bool extendedLines = false;
    // Fills under the non-zero rule (code 83's flag, content version 10 on).
    bool winding = false;
    // Shape codes 22 and later may carry more than 255 styles and new style
    // arrays in their records.
    bool extendedCounts = true;
    // Edges reach past the 16-bit twip range: the builder splits them wide.
    bool wideSplit = false;
    // Where the points go, or null to take them as they are.
    const OutlinePlacement* placement = nullptr;
    StyleReadContext styles;
};

// The group of the shape's meshes; null when a style cannot be made or a
// record runs past the data, so that nothing of the shape is drawn.
ShapeMeshGroup* buildShapeMeshes(const ShapeMeshSource& source, ShapeMeshBuilder& builder);

// A glyph outline: shape records without style arrays (the index-width
// byte, then the records), one fill under the non-zero rule and no lines,
// the fill given at each draw. A group of one mesh; null when a record
// runs past the data or names another fill. With a placement its points are
// the device points the rasterizer computes for the outline, as placed.
ShapeMeshGroup* buildOutlineMesh(const uint8_t* data, int32_t length, ShapeMeshBuilder& builder,
                                 bool wideSplit = false, const OutlinePlacement* placement = nullptr);

} // namespace player
