// The projection of a 3D node's surface rectangle: near-plane and limit
// clipping of the polygon and its bounds on the sample grid.
#include "player/display/SurfaceProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

float coordinate(const ProjectedVertex& v, int32_t axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

ProjectedVertex crossing(const ProjectedVertex& a, const ProjectedVertex& b, float plane, int32_t axis) {
    const float ca = coordinate(a, axis), cb = coordinate(b, axis);
    const float t = (plane - ca) / (cb - ca);
    ProjectedVertex v;
    v.x = axis == 0 ? plane : a.x + (b.x - a.x) * t;
    v.y = axis == 1 ? plane : a.y + (b.y - a.y) * t;
    v.z = axis == 2 ? plane : a.z + (b.z - a.z) * t;
    v.w = a.w + (b.w - a.w) * t;
    return v;
}

int32_t clipPolygon(float plane, int32_t axis, bool keepAbove, const ProjectedVertex* in, int32_t count,
                    ProjectedVertex* out, int32_t capacity) {
    if (axis < 0 || axis > 2 || count <= 0) return 0;
    auto kept = [&](const ProjectedVertex& v) {
        const float c = coordinate(v, axis);
        return keepAbove ? c >= plane : c <= plane;
    };
    int32_t n = 0;
    auto emit = [&](const ProjectedVertex& v) {
        if (n >= capacity) return false;
        out[n++] = v;
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        const ProjectedVertex& a = in[i];
        const ProjectedVertex& b = in[(i + 1) % count];
        const bool inA = kept(a), inB = kept(b);
        if (inA && !emit(a)) return -1;
        if (inA != inB && !emit(crossing(a, b, plane, axis))) return -1;
    }
    return n;
}

bool degenerate(const SRECT& r) {
    return r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin;
}

// v cleared down to a multiple of r (r > 0), towards minus infinity.
int64_t floorTo(int64_t v, int64_t r) {
    const int64_t m = v % r;
    return m < 0 ? v - m - r : v - m;
}

int32_t clampCoordinate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30));
}

} // namespace

int32_t clipPolygonBelow(float plane, int32_t axis, const ProjectedVertex* in, int32_t count,
                         ProjectedVertex* out, int32_t capacity) {
    return clipPolygon(plane, axis, true, in, count, out, capacity);
}

int32_t clipPolygonAbove(float plane, int32_t axis, const ProjectedVertex* in, int32_t count,
                         ProjectedVertex* out, int32_t capacity) {
    return clipPolygon(plane, axis, false, in, count, out, capacity);
}

uint32_t polygonBounds(const ProjectedVertex* vertices, int32_t count, SRECT& out,
                       PerspectiveRecord* perspective, float limit) {
    out.setEmpty();
    if (count <= 0) return 0;
    float xmin = vertices[0].x, xmax = xmin, ymin = vertices[0].y, ymax = ymin;
    float zmin = vertices[0].z, zmax = zmin;
    for (int32_t i = 1; i < count; ++i) {
        xmin = std::min(xmin, vertices[i].x);
        xmax = std::max(xmax, vertices[i].x);
        ymin = std::min(ymin, vertices[i].y);
        ymax = std::max(ymax, vertices[i].y);
        zmin = std::min(zmin, vertices[i].z);
        zmax = std::max(zmax, vertices[i].z);
    }
    int64_t r = 1;
    if (perspective) {
        perspective->zMin = std::min(perspective->zMin, zmin);
        perspective->zMax = std::max(perspective->zMax, zmax);
        r = std::max<int64_t>(1, std::llround(perspective->scale));
    }
    auto nearest = [](float v) { return std::isfinite(v) ? std::llround(double(v)) : 0LL; };
    out.xmin = clampCoordinate(floorTo(nearest(xmin), r));
    out.xmax = clampCoordinate(floorTo(nearest(xmax) + r - 1, r));
    out.ymin = clampCoordinate(floorTo(nearest(ymin), r));
    out.ymax = clampCoordinate(floorTo(nearest(ymax) + r - 1, r));
    uint32_t mask = 0;
    if (xmin < -limit) mask |= 1;
    if (xmax > limit) mask |= 2;
    if (ymin < -limit) mask |= 4;
    if (ymax > limit) mask |= 8;
    return mask;
}

int32_t SurfaceProjection::projectRect(PerspectiveRecord* perspective, const SRECT& rect, SRECT& outBounds,
                                       bool storeVertices) {
    outBounds.setEmpty();
    if (!perspective || degenerate(rect)) {
        if (storeVertices) vertexCount = 0;
        return 0;
    }
    const SRECT zero{0, 0, 0, 0};
    ProjectedVertex corners[4];
    const float cx[4] = {float(rect.xmin), float(rect.xmax), float(rect.xmax), float(rect.xmin)};
    const float cy[4] = {float(rect.ymax), float(rect.ymax), float(rect.ymin), float(rect.ymin)};
    for (int32_t i = 0; i < 4; ++i) {
        float p[4];
        concatMatrix.transformPoint4(p, cx[i], cy[i], 0);
        corners[i] = ProjectedVertex{p[0], p[1], p[2], p[3]};
    }

    ProjectedVertex first[kMaxVertices], second[kMaxVertices];
    int32_t n = clipPolygonBelow(perspective->focalLength / 20, 2, corners, 4, first, kMaxVertices);
    if (n <= 0) {
        if (storeVertices) vertexCount = 0;
        outBounds = zero;
        return 1;
    }
    perspective->projectVertices(first, n);
    SRECT bounds;
    const uint32_t crossed = polygonBounds(first, n, bounds, perspective);
    ProjectedVertex* from = first;
    ProjectedVertex* to = second;
    struct Limit {
        uint32_t bit;
        int32_t axis;
        bool below;
        float plane;
    } const limits[4] = {{1, 0, true, -kProjectionLimit},
                         {2, 0, false, kProjectionLimit},
                         {4, 1, true, -kProjectionLimit},
                         {8, 1, false, kProjectionLimit}};
    for (const Limit& l : limits) {
        if (!(crossed & l.bit) || n <= 0) continue;
        n = l.below ? clipPolygonBelow(l.plane, l.axis, from, n, to, kMaxVertices)
                    : clipPolygonAbove(l.plane, l.axis, from, n, to, kMaxVertices);
        std::swap(from, to);
    }
    if (n < 0) n = 0;
    if (storeVertices) {
        std::memcpy(vertices, from, sizeof(ProjectedVertex) * size_t(n));
        vertexCount = n;
    }
    if (n == 0) {
        outBounds = zero;
        return 1;
    }
    polygonBounds(from, n, outBounds, perspective);
    return degenerate(outBounds) ? 0 : 1;
}

void SurfaceProjection::ensureDecomposition() {
    if (decompositionValid) return;
    constexpr double kDegrees = 57.29577951308232;
    Vector3D translation, angles, scales;
    if (localMatrix.decomposeEuler(translation, angles, scales)) {
        rotationX = angles.x * kDegrees;
        rotationY = angles.y * kDegrees;
        rotationZ = angles.z * kDegrees;
        scaleX = scales.x;
        scaleY = scales.y;
        scaleZ = scales.z;
    } else {
        rotationX = rotationY = rotationZ = 0;
        scaleX = scaleY = scaleZ = 1;
    }
    decompositionValid = true;
}

void SurfaceProjection::recompose() {
    constexpr double kRadians = 0.017453292519943295;
    const float tx = localMatrix.m[12], ty = localMatrix.m[13], tz = localMatrix.m[14];
    Matrix3D rebuilt;
    rebuilt.scaleMatrix(float(scaleX), float(scaleY), float(scaleZ), Matrix3D::kSet);
    rebuilt.axisRotation(0, double(float(rotationX * kRadians)), Matrix3D::kAppend);
    rebuilt.axisRotation(1, double(float(rotationY * kRadians)), Matrix3D::kAppend);
    rebuilt.axisRotation(2, double(float(rotationZ * kRadians)), Matrix3D::kAppend);
    rebuilt.m[12] = tx;
    rebuilt.m[13] = ty;
    rebuilt.m[14] = tz;
    localMatrix = rebuilt;
    dirty = true;
}

void SurfaceProjection::setTextureMapping(const float origin[3], const float u[3], const float v[3],
                                          int32_t width, int32_t height, const float params[4], bool gpu) {
    // A = [u v origin] by columns; its adjugate takes a camera-space ray
    // to (s, t, 1) up to the ray's length.
    const double a[3][3] = {{u[0], v[0], origin[0]}, {u[1], v[1], origin[1]}, {u[2], v[2], origin[2]}};
    double adj[3][3];
    adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double det = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];
    if (det != 0)
        for (auto& row : adj)
            for (double& x : row) x /= det;
    else
        width = height = 1;
    // Per axis the surface's last pixel, in 16.16 in software.
    auto extent = [gpu](int32_t size) {
        if (gpu) return 1.0;
        return size >= 2 && size <= 32767 ? double(size - 1) * 65536.0 : 1.0;
    };
    const double sizes[3] = {extent(width), extent(height), 1.0};
    // The ray (p0 X + p0 p1, p2 Y + p2 p3, 1) through adj: each row is
    // linear in X and Y.
    for (int r = 0; r < 3; ++r) {
        const double k = sizes[r];
        textureMapping[r][0] = float(k * adj[r][0] * params[0]);
        textureMapping[r][1] = float(k * adj[r][1] * params[2]);
        textureMapping[r][2] =
            float(k * (adj[r][0] * params[0] * params[1] + adj[r][1] * params[2] * params[3] + adj[r][2]));
        textureMapping[r][3] = 0;
    }
    mappingWidth = (gpu ? 1 : std::max(width, 1)) - 1;
    mappingHeight = (gpu ? 1 : std::max(height, 1)) - 1;
    mappingOffsetX = mappingOffsetY = 0;
}

} // namespace player
