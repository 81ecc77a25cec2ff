// The geometry of a mesh's strokes: segments as lines or as quads of offset
// vertices, round caps and joins as fans built into the stroke's triangle
// list, and per draw the square caps and miters that depend on the matrix.
#include <algorithm>
#include <cmath>

#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

namespace {

constexpr float kParallel = 0.0001f;

struct Vec {
    float x, y;
};

Vec apply(const FMATRIX& m, Vec v) {
    return {m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y};
}

// The transpose of m applied to v.
Vec applyTransposed(const FMATRIX& m, Vec v) {
    return {m.a * v.x + m.b * v.y, m.c * v.x + m.d * v.y};
}

Vec scaledTo(Vec v, float length) {
    const float n = std::sqrt(v.x * v.x + v.y * v.y);
    if (n == 0) return v;
    return {v.x * length / n, v.y * length / n};
}

// How many times h is quartered before its square is at most tolerance.
int32_t quarterings(float h, int32_t tolerance) {
    int32_t levels = 0;
    const float t = float(tolerance);
    while (h * h > t && levels < 12) {
        h /= 4;
        ++levels;
    }
    return levels;
}

// The point of the edge where its path starts (or ends), and the point the
// path leaves it toward (or comes from).
void pathEnd(const MeshEdge& e, bool start, Vec& at, Vec& toward) {
    const bool stored0 = start != ((e.flags & MeshEdge::kReversed) != 0);
    at = stored0 ? Vec{float(e.x0), float(e.y0)} : Vec{float(e.x1), float(e.y1)};
    const Vec other = stored0 ? Vec{float(e.x1), float(e.y1)} : Vec{float(e.x0), float(e.y0)};
    toward = e.straight() ? other : Vec{float(e.cx), float(e.cy)};
}

// The two normals of a join, turned so that their cross product is not
// positive, and that product.
float joinNormals(const StrokeJoin& j, Vec& n1, Vec& n2) {
    n1 = {float(j.previousY) - float(j.cornerY), float(j.cornerX) - float(j.previousX)};
    n2 = {float(j.cornerY) - float(j.nextY), float(j.nextX) - float(j.cornerX)};
    const float k = n1.x * n2.y - n1.y * n2.x;
    if (k > 0) {
        const Vec first = n1;
        n1 = {-n2.x, -n2.y};
        n2 = {-first.x, -first.y};
    }
    return k;
}

void scratchVertex(StrokeScratch& s, Vec p, Vec offset) {
    s.positions.push({p.x, p.y});
    s.offsets.push({offset.x, offset.y});
}

void scratchTriangle(StrokeScratch& s, uint32_t a, uint32_t b, uint32_t c) {
    s.indices.push(a);
    s.indices.push(b);
    s.indices.push(c);
}

} // namespace

void MeshStroke::addTriangle(uint32_t a, uint32_t b, uint32_t c) {
    if (a == ShapeMesh::kNoVertex || b == ShapeMesh::kNoVertex || c == ShapeMesh::kNoVertex) return;
    triangles.push(a);
    triangles.push(b);
    triangles.push(c);
}

void MeshStroke::buildGeometry(bool thin, const GPULineStyle& style, int32_t tolerance, bool reflattened) {
    if (reflattened) {
        lineIndices.clear();
        triangles.clear();
    }
    MeshArray<uint32_t>& list = thin ? lineIndices : triangles;
    if (!list.empty()) return;
    indicesStamp = nextMeshStamp();
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = mesh->edges[index];
        const uint32_t n = e.pointCount, f = uint32_t(e.firstPoint);
        if (n < 2) continue;
        for (uint32_t k = f; k + 1 < f + n; ++k) {
            if (thin) {
                list.push(k);
                list.push(k + 1);
            } else {
                addTriangle(k, k + 1, k + n);
                addTriangle(k + 1, k + n + 1, k + n);
            }
        }
    }
    if (thin) return;
    const float h = float(style.width) / 2;
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = mesh->edges[index];
        Vec p, q;
        if ((e.flags & MeshEdge::kStartCap) && style.startCaps == GPULineStyle::kCapRound) {
            pathEnd(e, true, p, q);
            roundCap(h, p.x, p.y, p.y - q.y, q.x - p.x, tolerance);
        }
        if ((e.flags & MeshEdge::kEndCap) && style.endCaps == GPULineStyle::kCapRound) {
            pathEnd(e, false, p, q);
            roundCap(h, p.x, p.y, p.y - q.y, q.x - p.x, tolerance);
        }
    }
    joinGeometry(style, tolerance);
}

void MeshStroke::roundCap(float h, float px, float py, float nx, float ny, int32_t tolerance) {
    if (nx == 0 && ny == 0) return;
    const uint32_t first = mesh->appendVertex(px, py, nx, ny);
    const uint32_t second = mesh->appendVertex(px, py, -nx, -ny);
    const uint32_t third = mesh->appendVertex(px, py, -ny, nx);
    addTriangle(first, second, third);
    if (first == ShapeMesh::kNoVertex || second == ShapeMesh::kNoVertex || third == ShapeMesh::kNoVertex)
        return;
    if (h * h <= float(tolerance)) return;
    const int32_t levels = quarterings(h, tolerance);
    arcFan(first, third, nx, ny, -ny, nx, levels);
    arcFan(second, third, -nx, -ny, -ny, nx, levels);
}

void MeshStroke::arcFan(uint32_t i, uint32_t j, float ux, float uy, float vx, float vy, int32_t level) {
    if (level <= 0) return;
    const MeshPoint centre = mesh->points[i];
    const float mx = (ux + vx) / 2, my = (uy + vy) / 2;
    const uint32_t added = mesh->appendVertex(centre.x, centre.y, mx, my);
    if (added == ShapeMesh::kNoVertex) return;
    addTriangle(i, j, added);
    arcFan(i, added, ux, uy, mx, my, level - 1);
    arcFan(j, added, vx, vy, mx, my, level - 1);
}

void MeshStroke::joinGeometry(const GPULineStyle& style, int32_t tolerance) {
    const float h = float(style.width) / 2;
    const bool round = style.joins == GPULineStyle::kJoinRound;
    for (const StrokeJoin& j : joins) {
        Vec n1, n2;
        const float k = joinNormals(j, n1, n2);
        const float px = float(j.cornerX), py = float(j.cornerY);
        if (k > -kParallel && k < kParallel && n1.x * n2.x + n1.y * n2.y < 0) {
            // The path turns back on itself.
            if (round)
                roundCap(h, px, py, float(j.cornerY) - float(j.nextY), float(j.nextX) - float(j.cornerX),
                         tolerance);
            continue;
        }
        // The wedge between the two sides' ends, drawn from the ends of
        // both sides (w1, w2 the inner ones) rather than from the corner: a
        // program that puts the sides on whole subpixels moves the ends, and
        // the wedge still meets them edge to edge.
        const uint32_t v1 = mesh->appendVertex(px, py, n1.x, n1.y);
        const uint32_t v2 = mesh->appendVertex(px, py, n2.x, n2.y);
        const uint32_t w1 = mesh->appendVertex(px, py, -n1.x, -n1.y);
        const uint32_t w2 = mesh->appendVertex(px, py, -n2.x, -n2.y);
        addTriangle(w1, v1, v2);
        addTriangle(w1, v2, w2);
        if (!round || h * h < float(tolerance) || v1 == ShapeMesh::kNoVertex || v2 == ShapeMesh::kNoVertex)
            continue;
        const Vec u1 = scaledTo(n1, 1), u2 = scaledTo(n2, 1);
        const float g = u1.x * u2.x + u1.y * u2.y;
        if (g < -0.01f) {
            const int32_t levels = quarterings(h, tolerance);
            const float mx = (u1.y - u2.y) / 2, my = (u2.x - u1.x) / 2;
            const uint32_t mid = mesh->appendVertex(px, py, mx, my);
            if (mid == ShapeMesh::kNoVertex) continue;
            addTriangle(v1, v2, mid);
            arcFan(v1, mid, u1.x, u1.y, mx, my, levels);
            arcFan(v2, mid, u2.x, u2.y, mx, my, levels);
        } else {
            arcFan(v1, v2, u1.x, u1.y, u2.x, u2.y, quarterings(h * (1 - g), tolerance));
        }
    }
}

void MeshStroke::squareCapsAndMiters(const GPULineStyle& style, const FMATRIX& m, const FMATRIX& inverse,
                                     float x, StrokeScratch& s) const {
    if (style.startCaps == GPULineStyle::kCapSquare || style.endCaps == GPULineStyle::kCapSquare) {
        for (uint32_t index : edgeIndices) {
            const MeshEdge& e = mesh->edges[index];
            for (const bool start : {true, false}) {
                const uint16_t flag = start ? MeshEdge::kStartCap : MeshEdge::kEndCap;
                const uint8_t cap = start ? style.startCaps : style.endCaps;
                if (!(e.flags & flag) || cap != GPULineStyle::kCapSquare) continue;
                Vec p, q;
                pathEnd(e, start, p, q);
                const Vec n{p.y - q.y, q.x - p.x};
                if (n.x == 0 && n.y == 0) continue;
                const Vec d = scaledTo(apply(m, {-n.y, n.x}), x);
                const Vec back = apply(inverse, d);
                const Vec p2{p.x + back.x, p.y + back.y};
                if (s.positions.length + 4 > ShapeMesh::kMaxPoints) return;
                const uint32_t first = s.positions.length;
                scratchVertex(s, p, n);
                scratchVertex(s, p, {-n.x, -n.y});
                scratchVertex(s, p2, n);
                scratchVertex(s, p2, {-n.x, -n.y});
                scratchTriangle(s, first, first + 1, first + 2);
                scratchTriangle(s, first + 1, first + 2, first + 3);
            }
        }
    }
    if (style.joins != GPULineStyle::kJoinMiter) return;
    for (const StrokeJoin& j : joins) {
        Vec n1, n2;
        const float k = joinNormals(j, n1, n2);
        if (k > -kParallel && k < kParallel) continue;
        if (s.positions.length + 4 > ShapeMesh::kMaxPoints) return;
        const Vec p{float(j.cornerX), float(j.cornerY)};
        const uint32_t v1 = s.positions.length, v2 = v1 + 1;
        scratchVertex(s, p, n1);
        scratchVertex(s, p, n2);
        // The normals in output space (the inverse transposed), x long.
        const Vec w1 = scaledTo(applyTransposed(inverse, n1), x);
        const Vec w2 = scaledTo(applyTransposed(inverse, n2), x);
        const Vec f = scaledTo({w1.x + w2.x, w1.y + w2.y}, 1);
        const float i = std::fabs(w2.x * f.x + w2.y * f.y);
        if (i == 0) continue;
        const float ratio = x / i;
        const float cross = std::fabs(w2.x * f.y - w2.y * f.x);
        if (style.miterLimit < ratio) {
            if (cross == 0) continue;
            const float spread = x * (i / cross) * (ratio - style.miterLimit);
            const Vec along{x * style.miterLimit * f.x, x * style.miterLimit * f.y};
            const Vec side{-f.y * spread, f.x * spread};
            const Vec a = apply(inverse, {along.x + side.x, along.y + side.y});
            const Vec b = apply(inverse, {along.x - side.x, along.y - side.y});
            const Vec centre = apply(inverse, along);
            const uint32_t c1 = s.positions.length, c2 = c1 + 1;
            scratchVertex(s, {p.x + a.x, p.y + a.y}, {0, 0});
            scratchVertex(s, {p.x + b.x, p.y + b.y}, {0, 0});
            scratchTriangle(s, v1, v2, c1);
            const uint32_t v = centre.x * b.y - centre.y * b.x < 0 ? v2 : v1;
            scratchTriangle(s, v, c1, c2);
        } else {
            const Vec tip = apply(inverse, {x * ratio * f.x, x * ratio * f.y});
            const uint32_t t = s.positions.length;
            scratchVertex(s, {p.x + tip.x, p.y + tip.y}, {0, 0});
            scratchTriangle(s, v1, v2, t);
        }
    }
}

bool MeshStroke::fitMatrix(const MATRIX& matrix, const MeshProjection& projection, float width,
                           bool floatForm, MATRIX& out) const {
    if (edgeIndices.empty()) return false;
    float xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    for (uint32_t index : edgeIndices) {
        const MeshEdge& e = mesh->edges[index];
        xmin = std::min({xmin, float(e.x0), float(e.x1)});
        xmax = std::max({xmax, float(e.x0), float(e.x1)});
        ymin = std::min({ymin, float(e.y0), float(e.y1)});
        ymax = std::max({ymax, float(e.y0), float(e.y1)});
    }
    FMATRIX m;
    matrix.toFloat(m);
    m.tx = float(matrix.tx);
    m.ty = float(matrix.ty);
    const float corners[4][2] = {{xmin, ymin}, {xmax, ymin}, {xmin, ymax}, {xmax, ymax}};
    float mx0 = INFINITY, my0 = INFINITY, mx1 = -INFINITY, my1 = -INFINITY;
    float px0 = INFINITY, py0 = INFINITY, px1 = -INFINITY, py1 = -INFINITY;
    for (const auto& c : corners) {
        const float x = m.a * c[0] + m.c * c[1] + m.tx, y = m.b * c[0] + m.d * c[1] + m.ty;
        mx0 = std::min(mx0, x), mx1 = std::max(mx1, x), my0 = std::min(my0, y), my1 = std::max(my1, y);
        float px, py;
        projection.project(x, y, &px, &py);
        px0 = std::min(px0, px), px1 = std::max(px1, px), py0 = std::min(py0, py), py1 = std::max(py1, py);
    }
    const float grow = std::trunc(width / 2);
    mx0 -= grow, my0 -= grow, mx1 += grow, my1 += grow;
    px0 -= grow, py0 -= grow, px1 += grow, py1 += grow;
    // A dimension below 2 counts as 1.
    const auto span = [](float lo, float hi) { return hi - lo < 2 ? 1.0f : hi - lo; };
    const float sx = span(px0, px1) / span(mx0, mx1), sy = span(py0, py1) / span(my0, my1);
    const float tx = px0 - mx0 * sx, ty = py0 - my0 * sy;
    if (sx == 1 && sy == 1 && std::round(tx) == 0 && std::round(ty) == 0) return false;
    MATRIX fit;
    if (floatForm)
        fit = MATRIX::floating(sx, 0, 0, sy, int32_t(std::lround(tx)), int32_t(std::lround(ty)));
    else
        fit = MATRIX::fixed(int32_t(std::lround(sx * 65536)), 0, 0, int32_t(std::lround(sy * 65536)),
                            int32_t(std::lround(tx)), int32_t(std::lround(ty)));
    MATRIX node = matrix;
    MATRIX::concat(node, fit, out);
    return true;
}

} // namespace player
