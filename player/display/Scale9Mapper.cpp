#include "player/display/Scale9Mapper.h"

#include <cmath>

#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/geometry/GeometryMath.h"

namespace player {

namespace {

// first followed by second; the operands keep their form.
MATRIX scale9Then(const MATRIX& first, const MATRIX& second) {
    MATRIX a = first, b = second, out;
    MATRIX::concat(a, b, out);
    return out;
}

// A 16.16 product rounded at bit 15.
int32_t scale9FixedMul(int32_t v, int64_t t) {
    return int32_t((int64_t(v) * t + 0x8000) >> 16);
}

// Destination lines of one axis: margins keep their size unless they
// would overlap, then they shrink in proportion and meet.
void scale9Lines(int32_t d0, int32_t d3, int32_t before, int32_t after, int32_t out[4]) {
    out[0] = d0;
    out[3] = d3;
    out[1] = d0 + before;
    out[2] = d3 - after;
    if (out[2] < out[1] + 1) {
        const int64_t t = d3 == d0 ? 0 : (int64_t(d3) - d0) * 65536 / (int64_t(before) + after);
        out[1] = d0 + scale9FixedMul(before, t);
        out[2] = d3 - scale9FixedMul(after, t);
    }
}

// m applied to a float point, whatever m's form.
FPOINT scale9ApplyF(const MATRIX& m, FPOINT p) {
    FPOINT out;
    if (m.floatForm()) {
        m.transformPointF(p, out);
    } else {
        MATRIX f = m;
        f.toFloatInPlace();
        f.transformPointF(p, out);
    }
    return out;
}

} // namespace

void Scale9Mapper::init(bool usesFloatMatrices, const MATRIX& outer) {
    floatMatrices = usesFloatMatrices;
    grid.setEmpty();
    for (MATRIX& m : cellMatrices) m.setIdentity(usesFloatMatrices);
    innerMatrix.setIdentity(usesFloatMatrices);
    nodeMatrix.setIdentity(usesFloatMatrices);
    outerMatrix = outer;
}

bool Scale9Mapper::buildCells(const SObject& node, const SRECT& gridRect) {
    grid = gridRect;
    if (grid.isEmpty() || grid.xmax - grid.xmin < 1 || grid.ymax - grid.ymin < 1) return false;
    const MATRIX& m = node.matrix;
    if (!m.isUprightScale()) return false;
    const SRECT bounds = node.edgeBoundsWithChildren();
    if (bounds.isEmpty()) return false;
    nodeMatrix = m;
    MATRIX s = m;
    s.setB(0);
    s.setC(0);
    const int32_t left = grid.xmin - bounds.xmin, right = bounds.xmax - grid.xmax;
    const int32_t top = grid.ymin - bounds.ymin, bottom = bounds.ymax - grid.ymax;
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0) return false;
    SPOINT p0, p3;
    s.transformPoint({bounds.xmin, bounds.ymin}, p0);
    s.transformPoint({bounds.xmax, bounds.ymax}, p3);
    int32_t xs[4], ys[4];
    scale9Lines(p0.x, p3.x, left, right, xs);
    scale9Lines(p0.y, p3.y, top, bottom, ys);
    const int32_t sx[4] = {bounds.xmin, grid.xmin, grid.xmax, bounds.xmax};
    const int32_t sy[4] = {bounds.ymin, grid.ymin, grid.ymax, bounds.ymax};
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            const SRECT from{sx[c], sx[c + 1], sy[r], sy[r + 1]};
            const SRECT to{xs[c], xs[c + 1], ys[r], ys[r + 1]};
            MATRIX::mapRect(from, to, cellMatrices[r * 3 + c], floatMatrices);
        }
    }
    return true;
}

int32_t Scale9Mapper::cellOf(SPOINT p) const {
    const int32_t row = p.y <= grid.ymin ? 0 : p.y >= grid.ymax ? 2 : 1;
    const int32_t column = p.x <= grid.xmin ? 0 : p.x >= grid.xmax ? 2 : 1;
    return row * 3 + column;
}

SPOINT Scale9Mapper::mapPoint(SPOINT p) const {
    SPOINT p1, p2, out;
    innerMatrix.transformPoint(p, p1);
    cellMatrices[cellOf(p1)].transformPoint(p1, p2);
    outerMatrix.transformPoint(p2, out);
    return out;
}

FPOINT Scale9Mapper::mapPointF(FPOINT p) const {
    const FPOINT p1 = scale9ApplyF(innerMatrix, p);
    const SPOINT cellPoint{roundToInt32(p1.x), roundToInt32(p1.y)};
    return scale9ApplyF(outerMatrix, scale9ApplyF(cellMatrices[cellOf(cellPoint)], p1));
}

SRECT Scale9Mapper::mapRectBounds(const SRECT& r) const {
    SRECT out;
    for (SPOINT corner :
         {SPOINT{r.xmin, r.ymin}, SPOINT{r.xmin, r.ymax}, SPOINT{r.xmax, r.ymin}, SPOINT{r.xmax, r.ymax}})
        out.unionPoint(mapPoint(corner));
    return out;
}

int32_t Scale9Mapper::transformWidth(int32_t width) const {
    return scale9Then(innerMatrix, outerMatrix).transformWidth(width);
}

MATRIX Scale9Mapper::drawingMatrix() const {
    return scale9Then(scale9Then(innerMatrix, nodeMatrix), outerMatrix);
}

FPOINT Scale9Mapper::map(FPOINT p) const {
    // Through the cells to device space, then back by the plain drawing
    // matrix, so that the caller's drawing matrix lands on the cell image.
    const FPOINT device = mapPointF(p);
    FMATRIX plain, inverse;
    drawingMatrix().toFloat(plain);
    if (!FMATRIX::invert(plain, inverse)) return p;
    return {inverse.a * device.x + inverse.c * device.y + inverse.tx,
            inverse.b * device.x + inverse.d * device.y + inverse.ty};
}

SPOINT Scale9Mapper::map(SPOINT p) const {
    const FPOINT local = map(FPOINT{float(p.x), float(p.y)});
    return {roundToInt32(local.x), roundToInt32(local.y)};
}

MATRIX Scale9Mapper::concatenated(const MATRIX& matrix) const {
    // Widths keep the size they have without the grid's stretching.
    (void)matrix;
    return scale9Then(innerMatrix, outerMatrix);
}

const Scale9Mapper* SObject::buildScale9Mapper(const MATRIX& parentMatrix, Scale9Mapper& out,
                                               const Scale9Mapper* inherited) const {
    if (kind != kShapeChar && kind != kMorphShapeChar) inherited = nullptr;
    const SObjectAuxiliaryData* own = auxRead();
    if (!own || own->scale9Grid.isEmpty()) {
        if (!inherited) return nullptr;
        out = *inherited;
        out.innerMatrix = scale9Then(matrix, inherited->innerMatrix);
        return &out;
    }
    out.init(host() && host()->usesFloatMatrices(), parentMatrix);
    if (out.buildCells(*this, own->scale9Grid)) return &out;
    return inherited;
}

} // namespace player
