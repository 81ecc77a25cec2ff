// The curve flattener: a cubic as lines, each handed to a callable as it is
// made, so a sink that takes the lines itself needs no call through its
// line handler per line.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "player/fonts/engine/OutlineSink.h"

namespace fonts {
namespace flatten {

// Curve arithmetic wraps in 32 bits, as the fixed-point formats do.
inline int32_t wrap32(int64_t v) {
    return wrapFixed(v);
}

// A curve piece of the flattener in 1/256 units from the box minimum.
struct FlatPiece {
    int32_t x[4], y[4];
};

inline bool flatAxis(const int32_t* p) {
    bool up = p[0] <= p[1] && p[1] <= p[2] && p[2] <= p[3];
    bool down = p[0] >= p[1] && p[1] >= p[2] && p[2] >= p[3];
    if (!up && !down) return false;
    int32_t d1 = std::abs(p[1] - p[0]), d2 = std::abs(p[2] - p[0]), d3 = std::abs(p[3] - p[0]);
    return std::abs(d3 - 3 * d1) <= 150 && std::abs(2 * d3 - 3 * d2) <= 150;
}

inline void splitFlatAxis(const int32_t* p, int32_t* first, int32_t* second) {
    int32_t ab = (p[0] + p[1]) >> 1, bc = (p[1] + p[2]) >> 1, cd = (p[2] + p[3]) >> 1;
    int32_t abc = (ab + bc) >> 1, bcd = (bc + cd) >> 1, mid = (abc + bcd) >> 1;
    first[0] = p[0];
    first[1] = ab;
    first[2] = abc;
    first[3] = mid;
    second[0] = mid;
    second[1] = bcd;
    second[2] = cd;
    second[3] = p[3];
}

inline void splitSegmentAxis(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int32_t* first,
                             int32_t* second) {
    int64_t ab = (p0 + p1) >> 1, bc = (p1 + p2) >> 1, cd = (p2 + p3) >> 1;
    int64_t abc = (ab + bc) >> 1, bcd = (bc + cd) >> 1, mid = (abc + bcd) >> 1;
    first[0] = static_cast<int32_t>(p0);
    first[1] = static_cast<int32_t>(ab);
    first[2] = static_cast<int32_t>(abc);
    first[3] = static_cast<int32_t>(mid);
    second[0] = static_cast<int32_t>(mid);
    second[1] = static_cast<int32_t>(bcd);
    second[2] = static_cast<int32_t>(cd);
    second[3] = static_cast<int32_t>(p3);
}

// fixedDiv(a, 3.0) with a constant divisor: rounded half toward +infinity.
inline int32_t dividedByThree(int32_t a) {
    const int64_t m = a < 0 ? -int64_t(a) : a;
    const int64_t q = ((m << 16) + (a < 0 ? 0x17FFF : 0x18000)) / 0x30000;
    return static_cast<int32_t>(a < 0 ? -q : q);
}

} // namespace flatten

// The cubic that draws the quadratic `in` (the same ends, the controls two
// thirds of the way to its control point).
inline void quadraticToCubic(const OutlineSegment* in, OutlineSegment* out) {
    using flatten::dividedByThree;
    using flatten::wrap32;
    out->x0 = in->x0;
    out->y0 = in->y0;
    out->x1 = wrap32(int64_t(in->x1) + dividedByThree(wrap32(int64_t(in->x0) - in->x1)));
    out->y1 = wrap32(int64_t(in->y1) + dividedByThree(wrap32(int64_t(in->y0) - in->y1)));
    out->x2 = wrap32(int64_t(in->x1) + dividedByThree(wrap32(int64_t(in->x2) - in->x1)));
    out->y2 = wrap32(int64_t(in->y1) + dividedByThree(wrap32(int64_t(in->y2) - in->y1)));
    out->x3 = in->x2;
    out->y3 = in->y2;
    out->kind = OutlineCubicTo;
}

// Lines (OutlineLineTo segments from the previous end) to `lineTo`; 0 when
// the curve needs more than ten halvings to fit the 16-bit flattener.
template <class Line>
int32_t flattenCubicTo(const OutlineSegment* s, int32_t depth, const Line& lineTo) {
    if (depth > 10) return 0;
    const Fixed xs[4] = {s->x0, s->x1, s->x2, s->x3}, ys[4] = {s->y0, s->y1, s->y2, s->y3};
    Fixed minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        if (xs[i] < minX) minX = xs[i];
        if (xs[i] > maxX) maxX = xs[i];
        if (ys[i] < minY) minY = ys[i];
        if (ys[i] > maxY) maxY = ys[i];
    }
    if (int64_t(maxX) - minX >= 0x7F0000 || int64_t(maxY) - minY >= 0x7F0000) {
        int32_t fx[4], sx[4], fy[4], sy[4];
        flatten::splitSegmentAxis(xs[0], xs[1], xs[2], xs[3], fx, sx);
        flatten::splitSegmentAxis(ys[0], ys[1], ys[2], ys[3], fy, sy);
        OutlineSegment first = {fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], fx[3], fy[3], OutlineCubicTo};
        OutlineSegment second = {sx[0], sy[0], sx[1], sy[1], sx[2], sy[2], sx[3], sy[3], OutlineCubicTo};
        if (!flattenCubicTo(&first, depth + 1, lineTo)) return 0;
        return flattenCubicTo(&second, depth + 1, lineTo);
    }
    flatten::FlatPiece stack[6];
    int32_t pending = 1;
    for (int i = 0; i < 4; ++i) {
        stack[0].x[i] = static_cast<int16_t>((int64_t(xs[i]) - minX) >> 8);
        stack[0].y[i] = static_cast<int16_t>((int64_t(ys[i]) - minY) >> 8);
    }
    OutlineSegment line = {s->x0, s->y0, 0, 0, 0, 0, 0, 0, OutlineLineTo};
    while (pending > 0) {
        flatten::FlatPiece& top = stack[pending - 1];
        if (pending < 6 && !(flatten::flatAxis(top.x) && flatten::flatAxis(top.y))) {
            flatten::FlatPiece first;
            flatten::FlatPiece second;
            flatten::splitFlatAxis(top.x, first.x, second.x);
            flatten::splitFlatAxis(top.y, first.y, second.y);
            stack[pending - 1] = second;
            stack[pending++] = first;
            continue;
        }
        --pending;
        if (pending == 0) {
            line.x1 = s->x3;
            line.y1 = s->y3;
        } else {
            line.x1 = flatten::wrap32(int64_t(minX) + int64_t(top.x[3]) * 256);
            line.y1 = flatten::wrap32(int64_t(minY) + int64_t(top.y[3]) * 256);
        }
        lineTo(line);
        line.x0 = line.x1;
        line.y0 = line.y1;
    }
    return 1;
}

} // namespace fonts
