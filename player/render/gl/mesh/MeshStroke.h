// The edges of a shape mesh that one line index strokes, in path order,
// with the corners between consecutive segments and the index lists the
// stroke's geometry is drawn from.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/MeshPoint.h"
#include "player/render/gl/mesh/MeshStamp.h"

namespace player {

class ShapeMesh;
struct GPULineStyle;

// Per-draw geometry of square caps and miters.
struct StrokeScratch {
    MeshArray<MeshPoint> positions;
    MeshArray<MeshPoint> offsets;
    MeshArray<uint32_t> indices;
    void clear() {
        positions.clear();
        offsets.clear();
        indices.clear();
    }
};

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

    // The index list of the mode (thin: lines, else triangles), built from
    // the flattened points at tolerance unless already built since the last
    // flattening; thick strokes get their round caps and joins as fans.
    void buildGeometry(bool thin, const GPULineStyle& style, int32_t tolerance, bool reflattened);
    // Square caps and miters for the matrix (a, b, c, d) and its inverse, in
    // output units of half extent halfExtent.
    void squareCapsAndMiters(const GPULineStyle& style, const FMATRIX& matrix, const FMATRIX& inverse,
                             float halfExtent, StrokeScratch& scratch) const;
    // The scale and translation that draws the stroke where the projection
    // puts its bounds; false for the identity.
    bool fitMatrix(const MATRIX& matrix, const MeshProjection& projection, float width, bool floatForm,
                   MATRIX& out) const;

    int32_t lineIndex;
    ShapeMesh* mesh;
    // Names the index lists as they are now (new at each build).
    uint64_t indicesStamp = nextMeshStamp();
    MeshArray<uint32_t> edgeIndices;
    // Two per segment when drawn as lines; three per triangle when drawn wide.
    MeshArray<uint32_t> lineIndices;
    MeshArray<uint32_t> triangles;
    MeshArray<StrokeJoin> joins;

private:
    void roundCap(float halfWidth, float px, float py, float nx, float ny, int32_t tolerance);
    void arcFan(uint32_t i, uint32_t j, float ux, float uy, float vx, float vy, int32_t level);
    void joinGeometry(const GPULineStyle& style, int32_t tolerance);
    void addTriangle(uint32_t a, uint32_t b, uint32_t c);
};

} // namespace player
