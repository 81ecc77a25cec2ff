// The scale-9 mapping of a node with a grid: nine cell matrices that keep
// the corners' size, stretch the edges one way and the centre both ways.
// Points of the nodes drawn below go through the matrix of the cell that
// holds them; line widths skip the cells.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

class SObject;

class Scale9Mapper : public PointMapper {
public:
    ~Scale9Mapper() override = default;

    // Empty grid, identity cells and inner matrix, outer the given one.
    void init(bool usesFloatMatrices, const MATRIX& outer);
    // The cells of node's grid; false when the grid, the node's matrix or
    // its edge bounds leave no scale-9 mapping.
    bool buildCells(const SObject& node, const SRECT& gridRect);
    // The cell (0 to 8, rows from the top) of p in the grid node's space.
    int32_t cellOf(SPOINT p) const;
    // A point of the drawn node to device space.
    SPOINT mapPoint(SPOINT p) const;
    FPOINT mapPointF(FPOINT p) const;
    SRECT mapRectBounds(const SRECT& r) const;
    // A width under the inner then the outer matrix, without the cells.
    int32_t transformWidth(int32_t width) const;

    // As the rasterizer sees it: points taken through the cells and back
    // into the drawn node's space, and the width matrix.
    SPOINT map(SPOINT p) const override;
    FPOINT map(FPOINT p) const override;
    MATRIX concatenated(const MATRIX& matrix) const override;

    SRECT grid;
    MATRIX cellMatrices[9];
    MATRIX outerMatrix;
    MATRIX innerMatrix;
    // The grid node's matrix: with inner and outer, the plain drawing matrix.
    MATRIX nodeMatrix;
    bool floatMatrices = false;

private:
    MATRIX drawingMatrix() const;
};

} // namespace player
