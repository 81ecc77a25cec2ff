// The edges of a shape mesh that one line index strokes, in path order,
// with the corners between consecutive segments and the index lists the
// stroke's geometry is drawn from.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshArray.h"

namespace player {

class ShapeMesh;

// One corner of a stroke: the point before it (the previous segment's
// start or control point), the corner, and the point after it.
struct StrokeJoin {
    int32_t previousX, previousY;
    int32_t cornerX, cornerY;
    int32_t nextX, nextY;
};

class MeshStroke {
public:
    MeshStroke(ShapeMesh* owner, int32_t index) : lineIndex(index), mesh(owner) {}
    MeshStroke(const MeshStroke&) = delete;
    MeshStroke& operator=(const MeshStroke&) = delete;

    void compact() {
        edgeIndices.compact();
        lineIndices.compact();
        triangles.compact();
        joins.compact();
    }

    int32_t lineIndex;
    ShapeMesh* mesh;
    MeshArray<uint16_t> edgeIndices;
    // Two per segment when drawn as lines; three per triangle when drawn wide.
    MeshArray<uint16_t> lineIndices;
    MeshArray<uint16_t> triangles;
    MeshArray<StrokeJoin> joins;
};

} // namespace player
