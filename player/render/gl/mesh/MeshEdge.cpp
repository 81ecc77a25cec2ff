#include "player/render/gl/mesh/MeshEdge.h"

#include <algorithm>
#include <utility>

namespace player {

namespace {

// Halving gives up after this many steps (a piece whose truncated split
// point no longer moves) and interpolates the piece as a line.
constexpr int32_t kMaxHalvings = 64;

struct EdgeHalving {
    int64_t x0, y0, cx, cy, x1, y1;
};

// Halves the curve until its split point lands on x (strictly inside the
// edge); answers the split point's y and the tangent there.
int64_t halveTo(const MeshEdge& e, int32_t x, int64_t* tdx, int64_t* tdy) {
    EdgeHalving p{e.x0, e.y0, e.cx, e.cy, e.x1, e.y1};
    for (int32_t step = 0; step < kMaxHalvings; ++step) {
        const int64_t lx = (p.x0 + p.cx) / 2, ly = (p.y0 + p.cy) / 2;
        const int64_t rx = (p.cx + p.x1) / 2, ry = (p.cy + p.y1) / 2;
        const int64_t sx = (p.x0 + 2 * p.cx + p.x1) / 4, sy = (p.y0 + 2 * p.cy + p.y1) / 4;
        if (sx == x) {
            *tdx = rx - lx;
            *tdy = ry - ly;
            return sy;
        }
        if (x < sx)
            p = {p.x0, p.y0, lx, ly, sx, sy};
        else
            p = {sx, sy, rx, ry, p.x1, p.y1};
        if (p.x1 <= p.x0) break;
    }
    *tdx = p.x1 - p.x0;
    *tdy = p.y1 - p.y0;
    if (p.x1 == p.x0) return p.y0;
    return p.y0 + (p.y1 - p.y0) * (x - p.x0) / (p.x1 - p.x0);
}

// The same halving with y in float.
float halveToFloat(const MeshEdge& e, int32_t x) {
    int64_t x0 = e.x0, cx = e.cx, x1 = e.x1;
    float y0 = float(e.y0), cy = float(e.cy), y1 = float(e.y1);
    for (int32_t step = 0; step < kMaxHalvings; ++step) {
        const int64_t lx = (x0 + cx) / 2, rx = (cx + x1) / 2, sx = (x0 + 2 * cx + x1) / 4;
        const float ly = (y0 + cy) / 2, ry = (cy + y1) / 2, sy = (y0 + 2 * cy + y1) / 4;
        if (sx == x) return sy;
        if (x < sx) {
            cx = lx, x1 = sx;
            cy = ly, y1 = sy;
        } else {
            x0 = sx, cx = rx;
            y0 = sy, cy = ry;
        }
        if (x1 <= x0) break;
    }
    if (x1 == x0) return y0;
    return y0 + (y1 - y0) * float(x - x0) / float(x1 - x0);
}

// Truncation of a 16.16 value toward minus infinity.
int32_t floorFixed(__int128 v) {
    return int32_t(int64_t(v >> 16));
}

// A coordinate difference: 64-bit in wide mode, else formed in 32 bits and
// wrapping (in unsigned arithmetic, which is defined to wrap).
int64_t difference(int64_t a, int64_t b, bool wide) {
    if (wide) return a - b;
    return int64_t(int32_t(uint32_t(a) - uint32_t(b)));
}

struct FixedSplit {
    int32_t a, s, b;
};

FixedSplit splitAxis(int32_t p0, int32_t c, int32_t p1, int64_t t, bool wide) {
    const __int128 a = (__int128(p0) << 16) + __int128(t) * difference(c, p0, wide);
    const __int128 b = (__int128(c) << 16) + __int128(t) * difference(p1, c, wide);
    const __int128 s = a + ((__int128(t) * (b - a)) >> 16);
    return {floorFixed(a), floorFixed(s), floorFixed(b)};
}

// Writes the interior points of the piece (p0, c, p1) at depth d: its
// curve midpoint alone when it is flat enough or d is 0, else the left
// half's, the midpoint, the right half's.
struct Flattener {
    float tolerance;
    float* points;
    float* normals;
    uint32_t count = 0;

    static float deviation(float x0, float y0, float cx, float cy, float x1, float y1) {
        const float mx = ((x0 + cx) / 2 + (cx + x1) / 2) / 2, my = ((y0 + cy) / 2 + (cy + y1) / 2) / 2;
        const float dx = mx - (x0 + x1) / 2, dy = my - (y0 + y1) / 2;
        return dx * dx + dy * dy;
    }
    void emit(float x, float y, float nx, float ny) {
        points[2 * count] = x;
        points[2 * count + 1] = y;
        if (normals) {
            normals[2 * count] = nx;
            normals[2 * count + 1] = ny;
        }
        ++count;
    }
    void interior(float x0, float y0, float cx, float cy, float x1, float y1, int32_t depth) {
        const float lx = (x0 + cx) / 2, ly = (y0 + cy) / 2, rx = (cx + x1) / 2, ry = (cy + y1) / 2;
        const float mx = (lx + rx) / 2, my = (ly + ry) / 2;
        if (depth == 0 || deviation(x0, y0, cx, cy, x1, y1) <= tolerance) {
            emit(mx, my, -(ry - ly), rx - lx);
            return;
        }
        interior(x0, y0, lx, ly, mx, my, depth - 1);
        emit(mx, my, -(ry - ly), rx - lx);
        interior(mx, my, rx, ry, x1, y1, depth - 1);
    }
    void edge(const MeshEdge& e) {
        const float x0 = float(e.x0), y0 = float(e.y0), x1 = float(e.x1), y1 = float(e.y1);
        if (e.straight()) {
            emit(x0, y0, y0 - y1, x1 - x0);
            emit(x1, y1, y0 - y1, x1 - x0);
            return;
        }
        const float cx = float(e.cx), cy = float(e.cy);
        emit(x0, y0, y0 - cy, cx - x0);
        if (deviation(x0, y0, cx, cy, x1, y1) > tolerance) {
            const float lx = (x0 + cx) / 2, ly = (y0 + cy) / 2, rx = (cx + x1) / 2, ry = (cy + y1) / 2;
            const float mx = (lx + rx) / 2, my = (ly + ry) / 2;
            interior(x0, y0, lx, ly, mx, my, 6);
            interior(mx, my, rx, ry, x1, y1, 6);
        }
        emit(x1, y1, cy - y1, x1 - cx);
    }
};

} // namespace

void MeshEdge::reverse() {
    std::swap(x0, x1);
    std::swap(y0, y1);
    flags ^= kReversed | kWinding;
}

void MeshEdge::classify() {
    bool isStraight = false;
    const int64_t mx = (int64_t(x0) + x1) / 2, my = (int64_t(y0) + y1) / 2;
    if ((cx == mx && cy == my) || (cx == x0 && cy == y0) || (cx == x1 && cy == y1)) {
        isStraight = true;
    } else {
        // Products of up to 33-bit differences: formed wider than 64 bits.
        const __int128 cross =
            __int128(int64_t(x1) - x0) * (int64_t(cy) - y0) - __int128(int64_t(y1) - y0) * (int64_t(cx) - x0);
        isStraight = cross == 0 && cx >= std::min(x0, x1) && cx <= std::max(x0, x1) &&
                     cy >= std::min(y0, y1) && cy <= std::max(y0, y1);
    }
    if (isStraight)
        flags |= kStraight;
    else
        flags &= uint16_t(~kStraight);
}

int32_t MeshEdge::yAndTangentAt(int32_t x, int32_t* dx, int32_t* dy) const {
    const bool line = straight();
    if (x <= x0) {
        *dx = line ? x1 - x0 : cx - x0;
        *dy = line ? y1 - y0 : cy - y0;
        return y0;
    }
    if (x >= x1) {
        *dx = line ? x1 - x0 : x1 - cx;
        *dy = line ? y1 - y0 : y1 - cy;
        return y1;
    }
    if (line) {
        *dx = x1 - x0;
        *dy = y1 - y0;
        return lineYAt(x);
    }
    int64_t tdx = 0, tdy = 0;
    const int64_t y = halveTo(*this, x, &tdx, &tdy);
    *dx = int32_t(tdx);
    *dy = int32_t(tdy);
    return int32_t(y);
}

int32_t CurveHalvings::yAndTangentAt(const MeshEdge& e, int32_t x, int32_t* dx, int32_t* dy) {
    if (e.straight() || x <= e.x0 || x >= e.x1) return e.yAndTangentAt(x, dx, dy);
    // The piece at depth k is what k halvings from the whole curve leave;
    // the x that reach it are exactly those strictly inside it (pieces nest
    // and every turn's split is one of its ends).
    while (depth_ > 1 && !(pieces_[depth_ - 1].x0 < x && x < pieces_[depth_ - 1].x1)) --depth_;
    if (depth_ == 0) {
        pieces_[0] = {e.x0, e.y0, e.cx, e.cy, e.x1, e.y1};
        depth_ = 1;
        const auto inRange = [](int32_t v) { return v >= 0 && v < (1 << 30); };
        narrow_ = inRange(e.x0) && inRange(e.y0) && inRange(e.cx) && inRange(e.cy) && inRange(e.x1) &&
                  inRange(e.y1);
    }
    // Every piece's points lie in the box of the curve's: for a curve in
    // [0, 2^30) sums of four stay below 2^32, and halving a sum of
    // non-negative numbers in unsigned arithmetic is what the signed
    // division does.
    return narrow_ ? descend<uint32_t>(x, dx, dy) : descend<int64_t>(x, dx, dy);
}

void CurveHalvings::boundsAt(const MeshEdge& e, int32_t x, int32_t* low, int32_t* high) {
    if (e.straight() || x <= e.x0 || x >= e.x1) {
        int32_t dx = 0, dy = 0;
        *low = *high = e.yAndTangentAt(x, &dx, &dy);
        return;
    }
    while (depth_ > 1 && !(pieces_[depth_ - 1].x0 < x && x < pieces_[depth_ - 1].x1)) --depth_;
    const Piece whole{e.x0, e.y0, e.cx, e.cy, e.x1, e.y1};
    const Piece& p = depth_ ? pieces_[depth_ - 1] : whole;
    *low = std::min({p.y0, p.cy, p.y1});
    *high = std::max({p.y0, p.cy, p.y1});
}

template <typename T>
int32_t CurveHalvings::descend(int32_t x, int32_t* dx, int32_t* dy) {
    const Piece& from = pieces_[depth_ - 1];
    T x0 = T(from.x0), y0 = T(from.y0), cx = T(from.cx), cy = T(from.cy), x1 = T(from.x1), y1 = T(from.y1);
    const T at = T(x);
    // The depth is counted in a local (a store of a piece could otherwise
    // be taken to change it) and kept once the halving is done.
    int32_t depth = depth_;
    for (int32_t step = depth - 1; step < kMaxHalvings; ++step) {
        const T lx = (x0 + cx) / 2, ly = (y0 + cy) / 2;
        const T rx = (cx + x1) / 2, ry = (cy + y1) / 2;
        const T sx = (x0 + 2 * cx + x1) / 4, sy = (y0 + 2 * cy + y1) / 4;
        if (sx == at) {
            depth_ = depth;
            *dx = int32_t(rx - lx);
            *dy = int32_t(ry - ly);
            return int32_t(sy);
        }
        if (at < sx) {
            cx = lx, cy = ly, x1 = sx, y1 = sy;
        } else {
            x0 = sx, y0 = sy, cx = rx, cy = ry;
        }
        if (x1 <= x0) break;
        if (depth < kLevels && depth == step + 1)
            pieces_[depth++] = {int32_t(x0), int32_t(y0), int32_t(cx), int32_t(cy), int32_t(x1), int32_t(y1)};
    }
    depth_ = depth;
    *dx = int32_t(x1 - x0);
    *dy = int32_t(y1 - y0);
    if (x1 == x0) return int32_t(y0);
    return int32_t(int64_t(y0) +
                   (int64_t(y1) - int64_t(y0)) * (int64_t(x) - int64_t(x0)) / (int64_t(x1) - int64_t(x0)));
}

int32_t MeshEdge::yAt(int32_t x) const {
    int32_t dx = 0, dy = 0;
    return yAndTangentAt(x, &dx, &dy);
}

float MeshEdge::yAtFloat(int32_t x) const {
    if (x <= x0) return float(y0);
    if (x >= x1) return float(y1);
    if (straight()) return float(y0) + float(y1 - y0) * float(int64_t(x) - x0) / float(int64_t(x1) - x0);
    return halveToFloat(*this, x);
}

void MeshEdge::splitAt(int32_t t, bool wide, MeshEdge* first, MeshEdge* second) const {
    const FixedSplit sx = splitAxis(x0, cx, x1, t, wide), sy = splitAxis(y0, cy, y1, t, wide);
    const bool reversed = (flags & kReversed) != 0;
    *first = *this;
    *second = *this;
    first->x1 = sx.s, first->y1 = sy.s;
    first->cx = sx.a, first->cy = sy.a;
    second->x0 = sx.s, second->y0 = sy.s;
    second->cx = sx.b, second->cy = sy.b;
    first->flags &= uint16_t(~(reversed ? kStartCap : kEndCap));
    second->flags &= uint16_t(~(reversed ? kEndCap : kStartCap));
    first->classify();
    second->classify();
}

uint32_t MeshEdge::flattenPoints(float tolerance, float* points) const {
    Flattener f{tolerance, points, nullptr};
    f.edge(*this);
    return f.count;
}

uint32_t MeshEdge::flattenWithNormals(float tolerance, float* points, float* normals) const {
    Flattener f{tolerance, points, normals};
    f.edge(*this);
    return f.count;
}

} // namespace player
