// Drawing a shape mesh through the compositing context: the flattening
// tolerance from the matrix, the GPU buffers of its points and of each
// region's triangles, the fill pass and the stroke pass.
#include <algorithm>
#include <cmath>

#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

namespace {

constexpr int32_t kLargestTolerance = 1 << 24;

FMATRIX floatsOf(const MATRIX& m) {
    FMATRIX f;
    m.toFloat(f);
    f.tx = float(m.tx);
    f.ty = float(m.ty);
    return f;
}

// The affine map taking the three points from onto the three points to.
bool mapThreePoints(const float from[3][2], const float to[3][2], FMATRIX& out) {
    const float ux = from[1][0] - from[0][0], uy = from[1][1] - from[0][1];
    const float vx = from[2][0] - from[0][0], vy = from[2][1] - from[0][1];
    const float det = ux * vy - uy * vx;
    if (det == 0) return false;
    const float px = to[1][0] - to[0][0], py = to[1][1] - to[0][1];
    const float qx = to[2][0] - to[0][0], qy = to[2][1] - to[0][1];
    // M · u = p and M · v = q.
    out.a = (px * vy - qx * uy) / det;
    out.c = (qx * ux - px * vx) / det;
    out.b = (py * vy - qy * uy) / det;
    out.d = (qy * ux - py * vx) / det;
    out.tx = to[0][0] - (out.a * from[0][0] + out.c * from[0][1]);
    out.ty = to[0][1] - (out.b * from[0][0] + out.d * from[0][1]);
    return true;
}

bool outOfMemory(MeshCompositing& context) {
    return context.checkGLError() == MeshCompositing::kOutOfMemory;
}

void applyFloats(const FMATRIX& m, float x, float y, float& outX, float& outY) {
    outX = m.a * x + m.c * y + m.tx;
    outY = m.b * x + m.d * y + m.ty;
}

void throughGrid(const Scale9Record& grid, float x, float y, float& outX, float& outY) {
    mapThroughScale9(grid, x, y, outX, outY);
}

// The grid's matrix without its slices: into the grid's space and on to the
// root. Widths and normals of strokes drawn through the grid follow it.
MATRIX gridWidthMatrix(const Scale9Record& grid) {
    MATRIX first = grid.composite, second = grid.toRoot, out;
    MATRIX::concat(first, second, out);
    return out;
}

// Visits the points the region's triangles (or its fan) are made of.
template <class Visit>
void forEachFillPoint(const ShapeMesh& mesh, const MeshFillRegion& region, Visit visit) {
    if (region.drawnByStencil()) {
        for (const MeshPoint& p : region.fan) visit(p.x, p.y);
        return;
    }
    for (uint32_t i : region.triangles)
        if (i < mesh.points.length) visit(mesh.points[i].x, mesh.points[i].y);
}

// The map a bitmap or gradient fill of the region takes the grid's positions
// through, back to where the fill lies without the grid: the inverse of the
// map from the region's plain bounds to its bounds through the grid (both in
// shape space when the drawing matrix rotates, skews or flips, in the
// target's otherwise). False for an empty or flat region.
bool gridFillMapping(const ShapeMesh& mesh, const MeshFillRegion& region, const GpuRenderState& state,
                     MATRIX& out) {
    const FMATRIX m = floatsOf(state.matrix);
    const bool upright = state.matrix.isUprightScale();
    FMATRIX inverse{};
    if (!upright && !FMATRIX::invert(m, inverse)) return false;
    float plain[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    float mapped[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    auto grow = [](float* b, float x, float y) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    };
    forEachFillPoint(mesh, region, [&](float x, float y) {
        float px = x, py = y, mx, my;
        if (upright) applyFloats(m, x, y, px, py);
        throughGrid(*state.scale9, x, y, mx, my);
        if (!upright) applyFloats(inverse, mx, my, mx, my);
        grow(plain, px, py);
        grow(mapped, mx, my);
    });
    const float pw = plain[2] - plain[0], ph = plain[3] - plain[1];
    const float mw = mapped[2] - mapped[0], mh = mapped[3] - mapped[1];
    if (!(pw > 0 && ph > 0 && mw > 0 && mh > 0)) return false;
    const float a = pw / mw, d = ph / mh;
    out = MATRIX::floating(a, 0, 0, d, int32_t(std::lround(plain[0] - a * mapped[0])),
                           int32_t(std::lround(plain[1] - d * mapped[1])));
    return true;
}

} // namespace

void mapThroughScale9(const Scale9Record& grid, float x, float y, float& outX, float& outY) {
    float gx, gy, sx, sy;
    applyFloats(floatsOf(grid.composite), x, y, gx, gy);
    const int32_t row = (gy >= float(grid.inner.ymin) ? 1 : 0) + (gy >= float(grid.inner.ymax) ? 1 : 0);
    const int32_t column = (gx >= float(grid.inner.xmin) ? 1 : 0) + (gx >= float(grid.inner.xmax) ? 1 : 0);
    applyFloats(floatsOf(grid.slices[row * 3 + column]), gx, gy, sx, sy);
    applyFloats(floatsOf(grid.toRoot), sx, sy, outX, outY);
}

int32_t ShapeMesh::toleranceFor(const MATRIX& matrix, int32_t aaFactor, int32_t minimum) {
    const FMATRIX m = floatsOf(matrix);
    const double g = std::max(double(m.a) * m.a + double(m.b) * m.b, double(m.c) * m.c + double(m.d) * m.d);
    const double h = double(aaFactor) / 2.0;
    double candidate = kLargestTolerance;
    if (g > 0 && h * h / g <= kLargestTolerance) candidate = std::trunc(h * h / g);
    return std::max(int32_t(candidate), minimum);
}

uint32_t ShapeMesh::appendVertex(float x, float y, float ox, float oy) {
    if (points.length > kMaxPoints) return kNoVertex;
    if (normals.length < points.length) normals.pushZeros(points.length - normals.length);
    points.push({x, y});
    normals.push({ox, oy});
    return points.length - 1;
}

int32_t ShapeMesh::tessellateShape(MeshCompositing* context, const GpuRenderState& state,
                                   const MeshProjection* projection, const GPUFill* fillOverride) {
    if (!context || minimumTolerance < 1) return 0;
    const bool withStrokes = !lineStyles.empty() && hasStrokes() && !fillOverride && !context->fillsOnly();
    if ((regions.empty() && !withStrokes) || edges.empty()) return 1;

    int32_t t = toleranceFor(state.matrix, context->aaFactor(), minimumTolerance);
    // Through a grid the corners keep the scale the slices leave out: the
    // finer of the two.
    if (state.scale9)
        t = std::min(t, toleranceFor(gridWidthMatrix(*state.scale9), context->aaFactor(), minimumTolerance));
    bool reflattened = false;
    if (tolerance < 0 || int64_t(t) > 4 * int64_t(tolerance) || t < tolerance / 4) {
        if (!flatten(t)) {
            markUndrawable();
            return 0;
        }
        reflattened = true;
        ++flattenings;
        // The strokes' lists index the old points, even those not drawn now.
        for (MeshStroke* stroke : strokes)
            if (stroke) {
                stroke->lineIndices.clear();
                stroke->triangles.clear();
            }
    }

    if (!clientArrays) {
        if (pointBuffer && !pointBuffer->isValid()) {
            delete pointBuffer;
            pointBuffer = nullptr;
        }
        if (normalBuffer && !normalBuffer->isValid()) {
            delete normalBuffer;
            normalBuffer = nullptr;
        }
        const bool strokes = hasStrokes();
        if (reflattened || !pointBuffer || (strokes && !normalBuffer)) {
            if (!pointBuffer) pointBuffer = context->createBuffer();
            if (strokes && !normalBuffer) normalBuffer = context->createBuffer();
            if (pointBuffer) {
                pointBuffer->uploadVertices(4, 2, int32_t(points.length), points.items);
                ++uploads;
                if (outOfMemory(*context)) return MeshCompositing::kOutOfMemory;
            }
            if (normalBuffer) {
                normalBuffer->uploadVertices(4, 2, int32_t(normals.length), normals.items);
                ++uploads;
                if (outOfMemory(*context)) return MeshCompositing::kOutOfMemory;
            }
        }
    }

    if (!regions.empty()) {
        const int32_t filled = drawFills(*context, state, projection, fillOverride, reflattened);
        if (filled == MeshCompositing::kOutOfMemory) return filled;
    }
    if (withStrokes) drawStrokes(*context, state, projection, floatsOf(state.matrix), reflattened, t);
    return 1;
}

int32_t ShapeMesh::drawFills(MeshCompositing& context, const GpuRenderState& state,
                             const MeshProjection* projection, const GPUFill* fillOverride,
                             bool reflattened) {
    for (MeshFillRegion* region : regions) {
        const uint32_t index = uint32_t(region->fillIndex);
        const GPUFill* fill = fillOverride                ? fillOverride
                              : index < fillStyles.length ? fillStyles[index]
                                                          : nullptr;
        if (!fill) continue;
        const bool stencil = region->drawnByStencil();
        if (reflattened || (stencil ? region->fan.empty() : region->triangles.empty())) {
            region->triangulate();
            delete region->indexBuffer;
            region->indexBuffer = nullptr;
        }
        if (stencil ? region->fan.empty() : region->triangles.empty()) continue;
        if (!clientArrays && !stencil) {
            if (region->indexBuffer && !region->indexBuffer->isValid()) {
                delete region->indexBuffer;
                region->indexBuffer = nullptr;
            }
            if (!region->indexBuffer && (region->indexBuffer = context.createBuffer())) {
                region->indexBuffer->uploadIndices(int32_t(region->triangles.length), region->triangles.items,
                                                   int32_t(points.length));
                ++uploads;
                if (outOfMemory(context)) return MeshCompositing::kOutOfMemory;
            }
        }
        MATRIX fitted;
        const bool fit = projection && fitFillMatrix(*region, state.matrix, *projection, fitted);
        // Bitmaps and gradients stretch with the grid's slices they cover.
        GpuRenderState placed = state;
        MATRIX mapping;
        placed.scale9Mapping = nullptr;
        if (state.scale9 && fill->kind != GPUFill::kSolid && gridFillMapping(*this, *region, state, mapping))
            placed.scale9Mapping = &mapping;
        if (stencil) {
            // The fan's triangles overlap: counted in the stencil, then
            // covered, every pixel painted once. Through a grid's slices the
            // box's corners need not hold what the fan maps to: the fan
            // clears and covers itself.
            context.drawStencilFill(placed, projection, *fill, fit ? &fitted : nullptr, region->evenOdd != 0,
                                    &region->fan.items->x, int32_t(region->fan.length),
                                    state.scale9 ? nullptr : region->fanBox, region->windingBound);
            continue;
        }
        if (!context.prepareFill(placed, projection, MeshCompositing::kFill, *fill, nullptr,
                                 fit ? &fitted : nullptr))
            continue;
        if (clientArrays || !region->indexBuffer || !pointBuffer)
            context.drawMeshTriangles(&points.items->x, nullptr, int32_t(points.length),
                                      region->triangles.items, int32_t(region->triangles.length), pointsStamp,
                                      region->indicesStamp);
        else
            context.drawBufferedTriangles(
                *pointBuffer, *region->indexBuffer, int32_t(region->triangles.length), &points.items->x,
                int32_t(points.length), region->triangles.items, pointsStamp, region->indicesStamp);
    }
    return 1;
}

bool ShapeMesh::fitFillMatrix(const MeshFillRegion& region, const MATRIX& matrix,
                              const MeshProjection& projection, MATRIX& out) const {
    float xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    forEachFillPoint(*this, region, [&](float x, float y) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    });
    if (!(xmin <= xmax)) return false;
    const float corners[3][2] = {{std::floor(xmin), std::floor(ymin)},
                                 {std::ceil(xmax), std::floor(ymin)},
                                 {std::floor(xmin), std::ceil(ymax)}};
    const FMATRIX m = floatsOf(matrix);
    float mapped[3][2], projected[3][2];
    for (int32_t i = 0; i < 3; ++i) {
        mapped[i][0] = m.a * corners[i][0] + m.c * corners[i][1] + m.tx;
        mapped[i][1] = m.b * corners[i][0] + m.d * corners[i][1] + m.ty;
        projection.project(mapped[i][0], mapped[i][1], &projected[i][0], &projected[i][1]);
    }
    FMATRIX fit;
    if (!mapThreePoints(mapped, projected, fit)) return false;
    fit.tx = std::round(fit.tx);
    fit.ty = std::round(fit.ty);
    if (fit.a == 1 && fit.b == 0 && fit.c == 0 && fit.d == 1 && fit.tx == 0 && fit.ty == 0) return false;
    // The fitted matrix applies after the node's.
    MATRIX f = MATRIX::floating(fit.a, fit.b, fit.c, fit.d, int32_t(fit.tx), int32_t(fit.ty));
    MATRIX node = matrix;
    MATRIX::concat(node, f, out);
    return true;
}

void ShapeMesh::drawStrokes(MeshCompositing& context, const GpuRenderState& drawn,
                            const MeshProjection* projection, const FMATRIX& drawnMatrix, bool reflattened,
                            int32_t t) {
    // Through a grid strokes keep the width they have without its
    // stretching, whatever their scaling flags: their widths and normals
    // follow the grid's matrix without the slices.
    GpuRenderState state = drawn;
    FMATRIX m = drawnMatrix;
    if (drawn.scale9) {
        state.matrix = gridWidthMatrix(*drawn.scale9);
        state.scale9Mapping = nullptr;
        m = floatsOf(state.matrix);
    }
    // Strokes may be translucent through the colour transform or a fill.
    const ColorTransform& ct = state.colorTransform;
    bool translucent = ct.flags != 0 && (ct.aMul <= 255 || ct.aAdd < 0);
    for (uint32_t i = 0; i < strokes.length && !translucent; ++i) {
        const GPULineStyle* style = i < lineStyles.length ? lineStyles[i] : nullptr;
        if (strokes[i] && style && style->fill && style->fill->translucent) translucent = true;
    }
    const bool layers = context.strokesNeedLayers(state, translucent);

    const float det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) return;
    const FMATRIX inverse{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
    const float u = float(context.aaFactor());
    StrokeScratch scratch;
    for (uint32_t i = 0; i < strokes.length; ++i) {
        MeshStroke* stroke = strokes[i];
        const GPULineStyle* style = i < lineStyles.length ? lineStyles[i] : nullptr;
        if (!stroke || stroke->edgeIndices.empty() || !style || !style->fill) continue;
        const int32_t scaling = state.scale9 ? 0 : style->scaleFlags & 6;
        float s;
        switch (scaling) {
        case 6:
            s = 0.05f * u;
            break;
        case 2:
            s = m.a + m.c;
            break;
        case 4:
            s = m.b + m.d;
            break;
        default:
            s = 0.70710677f * std::sqrt((m.a + m.c) * (m.a + m.c) + (m.b + m.d) * (m.b + m.d));
            break;
        }
        const float width = float(style->width);
        const bool thin = 2 * u >= s * width;
        stroke->buildGeometry(thin, *style, t, reflattened);
        MATRIX fitted;
        const bool fit = projection && stroke->fitMatrix(state.matrix, *projection, width,
                                                         state.matrix.floatForm(), fitted);
        const MeshStrokeParameters parameters{width,          style->miterLimit, style->startCaps,
                                              style->endCaps, style->joins,      scaling};
        if (layers) context.beginStrokeLayer();
        if (context.prepareFill(state, projection,
                                thin ? MeshCompositing::kThinStroke : MeshCompositing::kThickStroke,
                                *style->fill, &parameters, fit ? &fitted : nullptr)) {
            if (thin) {
                if (!stroke->lineIndices.empty())
                    context.drawLines(&points.items->x, int32_t(points.length), stroke->lineIndices.items,
                                      int32_t(stroke->lineIndices.length));
            } else {
                if (!stroke->triangles.empty())
                    context.drawMeshTriangles(&points.items->x, &normals.items->x, int32_t(points.length),
                                              stroke->triangles.items, int32_t(stroke->triangles.length),
                                              pointsStamp, stroke->indicesStamp);
                scratch.clear();
                stroke->squareCapsAndMiters(*style, m, inverse, std::max(0.5f, width / 2 * s), scratch);
                if (!scratch.indices.empty())
                    context.drawMeshTriangles(&scratch.positions.items->x, &scratch.offsets.items->x,
                                              int32_t(scratch.positions.length), scratch.indices.items,
                                              int32_t(scratch.indices.length));
            }
        }
        if (layers) context.endStrokeLayer();
    }
}

} // namespace player
