// The perspective of a 3D display node or of a script PerspectiveProjection:
// the field of view, the sample factor and half sizes it was computed for,
// the projection centre and the two matrices derived from them (the one the
// renderer projects with, and the one script code is shown). A record is
// recomputed by update only after its valid flag has been cleared.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/geometry/Matrix3D.h"
#include "player/geometry/SRECT.h"

namespace player {

// A vertex of a projected polygon: camera-space coordinates before
// projection, device samples (with the depth and w kept) after.
struct ProjectedVertex {
    float x = 0, y = 0, z = 0, w = 1;
};

struct PerspectiveRecord {
    static constexpr double kDefaultFieldOfView = 0.9599310885968813; // 55 degrees
    static constexpr int32_t kDefaultAreaTwips = 10000;
    static constexpr float kDefaultScale = 4;

    // The perspective placed where the projection applies (drawing).
    Matrix3D projectionMatrix;
    float scale = kDefaultScale;
    // scale × twips / 40: half the projected area in sample units.
    int32_t halfWidth = 1000;
    int32_t halfHeight = 1000;
    // The centre in pixels, and in sample units.
    float centerX = 250, centerY = 250;
    float scaledCenterX = 1000, scaledCenterY = 1000;
    double fieldOfView = kDefaultFieldOfView; // radians
    // halfWidth · cot(fieldOfView / 2), in sample units.
    float focalLength = 0;
    // The perspective under the pure half-size scale (what toMatrix3D shows).
    Matrix3D displayMatrix;
    float zMin = 0, zMax = 0;
    bool valid = false;

    // The defaults, computed for a 500 × 500-pixel area and the identity,
    // left marked for recomputation.
    PerspectiveRecord();
    // A field of view in degrees at a sample factor for the area of rect
    // (twips) placed by matrix: the centre is the middle of the area.
    PerspectiveRecord(double fieldOfViewDegrees, const MATRIX& matrix, float sampleScale, const SRECT& rect);

    // Recomputes the derived fields for an area of that many twips, a sample
    // factor and the 2D matrix the projection is placed by; nothing when
    // valid.
    void update(int32_t widthTwips, int32_t heightTwips, float sampleScale, const MATRIX& matrix);

    // Carries each vertex (x, y, z, 1) through projectionMatrix and divides
    // x and y by the resulting w when it is not 0; z and w stay as carried.
    void projectVertices(ProjectedVertex* vertices, int32_t count) const;
};

} // namespace player
