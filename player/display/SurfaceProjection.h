// The 3D record of a display node: its local 3D matrix (the node's whole
// transform once it is 3D, translation in twips), whether the renderer's
// copy is out of date, the decomposition into rotations and scales that
// the 3D property setters keep between calls, and the projection of its
// surface rectangle: the matrix to camera space and the clipped, projected
// polygon with its bounds.
#pragma once

#include <cstdint>

#include "player/geometry/Matrix3D.h"
#include "player/geometry/PerspectiveRecord.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

// Coordinates beyond which projected polygons are cut (device samples).
constexpr float kProjectionLimit = 16382;

// Sutherland–Hodgman against the plane coordinate[axis] = plane (axis 0 x,
// 1 y, 2 z) over the closed polygon in: clipPolygonBelow keeps the side
// at or above the plane, clipPolygonAbove the side at or below it. An
// intersection takes the plane value on the axis; the other coordinates
// are interpolated along the edge. Writes at most capacity vertices: the
// count written, or −1 (nothing usable) when the result would not fit.
int32_t clipPolygonBelow(float plane, int32_t axis, const ProjectedVertex* in, int32_t count,
                         ProjectedVertex* out, int32_t capacity);
int32_t clipPolygonAbove(float plane, int32_t axis, const ProjectedVertex* in, int32_t count,
                         ProjectedVertex* out, int32_t capacity);

// The rectangle of the projected polygon on the grid of the record's
// scale (outward), widening the record's depth range; the answer is the
// mask of the limit planes the polygon crosses: 1 x < −limit, 2 x > limit,
// 4 y < −limit, 8 y > limit.
uint32_t polygonBounds(const ProjectedVertex* vertices, int32_t count, SRECT& out,
                       PerspectiveRecord* perspective, float limit = kProjectionLimit);

class RasterContext;
class RColor;
class RenderStateRecord;
class SObject;
struct DrawState;

// A uniform scale matrix in the float or the fixed form.
MATRIX uniformScaleMatrix(double scale, bool floatForm);

struct SurfaceProjection {
    // A rectangle cut by the near plane and the four limits has at most 9
    // vertices.
    static constexpr int32_t kMaxVertices = 10;
    // Modes: the node's surface projected as one quadrilateral (flat), or
    // its 3D children projected into its surface composited in 2D.
    static constexpr int32_t kFlat = 0;
    static constexpr int32_t kContainer = 1;

    int32_t mode = kFlat;
    bool flat() const { return mode == kFlat; }

    Matrix3D localMatrix;
    // The local matrix changed since the renderer last read it.
    bool dirty = true;
    // The cached decomposition (rotations in degrees) matches localMatrix.
    bool decompositionValid = false;
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;

    // Fills the cached decomposition from localMatrix when it is stale: a
    // matrix that does not decompose gives rotations 0 and scales 1.
    void ensureDecomposition();
    // Rebuilds localMatrix from the cached decomposition, the translation
    // kept: the scale first, then the rotations about x, y and z.
    void recompose();

    // Local space to camera space, rebuilt by the bounds walk.
    Matrix3D concatMatrix;
    ProjectedVertex vertices[kMaxVertices];
    int32_t vertexCount = 0;
    // Bounds of the projected polygon (the zero rectangle when nothing
    // projects).
    SRECT projectedRect;

    // Projects rect (the node's space, in concatMatrix's units) through
    // concatMatrix and perspective: the corners are cut at the near plane
    // (z ≥ focalLength / 20), projected, cut at the coordinate limits, and
    // outBounds receives the polygon's bounds; with storeVertices the
    // polygon is kept in vertices. 0 without a perspective, for a
    // degenerate rectangle or degenerate bounds; 1 otherwise, the zero
    // rectangle when nothing projects.
    int32_t projectRect(PerspectiveRecord* perspective, const SRECT& rect, SRECT& outBounds,
                        bool storeVertices);

    // The screen-to-surface mapping of a projective fill: rows U, V, W over
    // a device pixel (X, Y, 1), so that U / W and V / W are the surface
    // position (16.16 pixels in software, 0..1 on a GPU target) of the
    // point of the plane origin + s·u + t·v (camera space) seen at (X, Y).
    // params are the perspective's (p0, p1, p2, p3): the eye ray through
    // (X, Y) is (p0 (X + p1), p2 (Y + p3), 1). A plane seen edge-on (zero
    // determinant) keeps the unnormalised adjugate and a 1 × 1 size.
    void setTextureMapping(const float origin[3], const float u[3], const float v[3], int32_t width,
                           int32_t height, const float params[4], bool gpu);
    // Paints the projected polygon into target filled with the owner's
    // composited surface under the texture mapping; target's samples lie
    // offset (device samples) from the device's. 0 when there is no surface
    // or no polygon.
    int32_t draw(RasterContext* target, RenderStateRecord& owner, const DrawState& state, RColor* clip,
                 SPOINT offset);
    // The node-to-surface matrix (samples) of a 3D node's content: its
    // own space at the sample factor, the surface's corner at the origin.
    static MATRIX contentMatrix(const RenderStateRecord& owner);
    // The hit test of node drawn through this projection: false when point
    // (device samples) misses the projected polygon's bounds or the eye ray
    // misses the node's plane; else point becomes the plane point in the
    // node's space at the sample factor and m the matrix of that space.
    bool hitTestPoint(SObject* node, MATRIX& m, SPOINT& point);

    float textureMapping[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    int32_t mappingWidth = 0, mappingHeight = 0;
    float mappingOffsetX = 0, mappingOffsetY = 0;
};

} // namespace player
