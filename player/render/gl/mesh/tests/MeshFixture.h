// Small helpers of the mesh tests: paths fed to a builder, the area of a
// region's trapezoids and of its triangles.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"

namespace player::meshtest {

using MeshPtr = std::unique_ptr<ShapeMesh>;

struct Vertex {
    int32_t x, y;
};

// A star of n vertices around (cx, cy), radii r and r / 2, as a closed
// path (the last point repeats the first).
inline std::vector<Vertex> starVertices(int32_t n, int32_t cx, int32_t cy, double r) {
    std::vector<Vertex> pts;
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double radius = i % 2 ? r / 2 : r;
        pts.push_back({int32_t(cx + radius * std::cos(a)), int32_t(cy + radius * std::sin(a))});
    }
    pts.back() = pts.front();
    return pts;
}

// The control of a curve from p to q that bows out by 1 / bow of its length.
inline Vertex bowedControl(Vertex p, Vertex q, int32_t bow) {
    return {(p.x + q.x) / 2 + (q.y - p.y) / bow, (p.y + q.y) / 2 - (q.x - p.x) / bow};
}

// starVertices' star fed to a builder: lines and curves in turn, each
// curve bowing out by 1 / bow of its length.
inline void starPath(ShapeMeshBuilder& b, int32_t n, int32_t cx, int32_t cy, double r, int32_t bow) {
    const std::vector<Vertex> pts = starVertices(n, cx, cy, r);
    b.moveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) {
        if (i % 2) {
            b.lineTo(pts[i].x, pts[i].y);
        } else {
            const Vertex c = bowedControl(pts[i - 1], pts[i], bow);
            b.curveTo(c.x, c.y, pts[i].x, pts[i].y);
        }
    }
}

// Closed polygons with fill 1 on their left, under the rule.
inline MeshPtr polygons(const std::vector<std::vector<Vertex>>& rings, bool evenOdd) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, evenOdd);
    for (const auto& ring : rings) {
        b.moveTo(ring[0].x, ring[0].y);
        for (size_t i = 1; i < ring.size(); ++i) b.lineTo(ring[i].x, ring[i].y);
        b.lineTo(ring[0].x, ring[0].y);
    }
    return MeshPtr(b.end());
}

inline double trapezoidArea(const MeshFillRegion& r) {
    double area = 0;
    for (const MeshTrapezoid& t : r.trapezoids)
        area += double(t.x1() - t.x0()) * ((t.lowerY0() - t.upperY0()) + (t.lowerY1() - t.upperY1())) / 2.0;
    return area;
}

inline double triangleArea(const ShapeMesh& mesh, const MeshFillRegion& r) {
    double area = 0;
    for (uint32_t i = 0; i + 2 < r.triangles.length; i += 3) {
        const MeshPoint &a = mesh.points[r.triangles[i]], &b = mesh.points[r.triangles[i + 1]],
                        &c = mesh.points[r.triangles[i + 2]];
        area +=
            std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) /
            2;
    }
    return area;
}

inline uint32_t chainHeads(const MeshFillRegion& r) {
    uint32_t heads = 0;
    for (const MeshTrapezoid& t : r.trapezoids) heads += t.predecessor == MeshTrapezoid::kNone;
    return heads;
}

} // namespace player::meshtest
