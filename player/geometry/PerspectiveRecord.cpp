#include "player/geometry/PerspectiveRecord.h"

#include <algorithm>

namespace player {

PerspectiveRecord::PerspectiveRecord() {
    update(kDefaultAreaTwips, kDefaultAreaTwips, kDefaultScale, MATRIX::identity());
    valid = false;
}

PerspectiveRecord::PerspectiveRecord(double fieldOfViewDegrees, const MATRIX& matrix, float sampleScale,
                                     const SRECT& rect) {
    fieldOfView = fieldOfViewDegrees * 3.14159265358979323846 / 180.0;
    scale = sampleScale;
    auto side = [&rect](int32_t lo, int32_t hi) {
        return rect.isEmpty() ? 0 : int32_t(std::clamp<int64_t>(int64_t(hi) - lo, 0, INT32_MAX));
    };
    const int32_t width = side(rect.xmin, rect.xmax), height = side(rect.ymin, rect.ymax);
    centerX = float(width) / 40;
    centerY = float(height) / 40;
    scaledCenterX = sampleScale * centerX;
    scaledCenterY = sampleScale * centerY;
    update(width, height, sampleScale, matrix);
    zMin = zMax = 0;
}

void PerspectiveRecord::update(int32_t widthTwips, int32_t heightTwips, float sampleScale,
                               const MATRIX& matrix) {
    if (valid) return;
    const int64_t factor = int64_t(sampleScale);
    halfWidth = int32_t(factor * widthTwips / 40);
    halfHeight = int32_t(factor * heightTwips / 40);
    Matrix3D perspective;
    focalLength = perspective.perspective(float(halfWidth), float(halfHeight), fieldOfView, Matrix3D::kSet);
    scale = sampleScale;

    Matrix3D halfSize;
    halfSize.scaleMatrix(float(halfWidth), float(halfHeight), 1, Matrix3D::kSet);
    displayMatrix = perspective;
    Matrix3D::multiply(displayMatrix, perspective, halfSize); // halfSize × perspective

    // The placement: the half-size scale, then the given matrix, its origin
    // moved to the projection centre.
    Matrix3D placement;
    placement.fromMATRIX(matrix);
    Matrix3D::multiply(placement, halfSize, placement); // placement × halfSize
    if (halfWidth != 0 && halfHeight != 0) {
        const float dx = scaledCenterX / float(halfWidth), dy = scaledCenterY / float(halfHeight);
        placement.m[12] += placement.m[0] * dx + placement.m[4] * dy;
        placement.m[13] += placement.m[1] * dx + placement.m[5] * dy;
    }
    Matrix3D::multiply(projectionMatrix, perspective, placement); // placement × perspective
    valid = true;
}

void PerspectiveRecord::projectVertices(ProjectedVertex* vertices, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        ProjectedVertex& v = vertices[i];
        float out[4];
        projectionMatrix.transformPoint4(out, v.x, v.y, v.z);
        v.x = out[0];
        v.y = out[1];
        v.z = out[2];
        v.w = out[3];
        if (v.w != 0) {
            v.x /= v.w;
            v.y /= v.w;
        }
    }
}

} // namespace player
