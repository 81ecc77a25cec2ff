#include "player/fonts/glyphs/core/LineOutline.h"

#include <cstdlib>
#include <vector>

#include "player/fonts/glyphs/core/StemAlignment.h"

namespace cinnabar {
namespace {

constexpr int32_t kMaxCurveSegments = 121;
constexpr Fixed kSqrtFiveFixed = 146542;

using TransformedRecord = StemRecord;

struct Matrix {
    Fixed a, b, tx, c, d, ty;
    void apply(float fx, float fy, Fixed* ox, Fixed* oy) const {
        Fixed x = floatToFixed(fx), y = floatToFixed(fy);
        *ox = fixedAdd(fixedAdd(tx, fixedMul(a, x)), fixedMul(b, y));
        *oy = fixedAdd(fixedAdd(ty, fixedMul(c, x)), fixedMul(d, y));
    }
};

// A point of the curve at t (fixed, 0..1): x0 + t (2 (cx - x0) + t (x0 - 2 cx + x1)).
Fixed curveAt(Fixed p0, Fixed c, Fixed p1, Fixed t) {
    Fixed inner = fixedAdd(fixedSub(p0, fixedAdd(c, c)), p1);
    Fixed outer = fixedAdd(Fixed(uint32_t(fixedSub(c, p0)) * 2u), fixedMul(t, inner));
    return fixedAdd(p0, fixedMul(t, outer));
}

// The stroke's scale along the matrix: a itself for an unrotated uniform
// matrix, else the square root of the determinant's magnitude.
Fixed strokeScale(const Matrix& m) {
    if (m.a == m.d && m.b == 0 && m.c == 0) return m.a < 0 ? -m.a : m.a;
    int64_t p = (int64_t(m.a) * m.d) >> 24, q = (int64_t(m.b) * m.c) >> 24;
    int64_t det = p - q;
    if (det < 0) det = -det;
    if (det > 0xFFFFFFFF) det = 0xFFFFFFFF;
    return fixedSqrt8(uint32_t(det));
}

} // namespace

int32_t curveSegmentCount(Fixed x0, Fixed y0, Fixed cx, Fixed cy, Fixed x1, Fixed y1) {
    int64_t dx = int64_t(cx) - ((int64_t(x0) + x1) >> 1);
    int64_t dy = int64_t(cy) - ((int64_t(y0) + y1) >> 1);
    unsigned __int128 sum = (unsigned __int128)((__int128)dx * dx) + (unsigned __int128)((__int128)dy * dy);
    unsigned __int128 bend = sum >> 24;
    if (bend > 0x7FFFFFFF) return kMaxCurveSegments;
    int32_t u = int32_t(bend);
    if (u <= 8191) return curveSegmentsForBend(u);
    Fixed root = fixedRsqrt(fixedRsqrt8(uint32_t(u)));
    int32_t segments = (fixedMul(root, kSqrtFiveFixed) >> 16) + 1;
    return segments > kMaxCurveSegments ? kMaxCurveSegments : segments;
}

LineOutline* prepareLineOutline(CinnabarCore*, const ImpOutline* outline,
                                const CinnabarRenderSettings* settings) {
    if (!outline || !settings || outline->magic != kImpMagic) return nullptr;
    Matrix m{floatToFixed(settings->a), floatToFixed(settings->b), floatToFixed(settings->tx),
             floatToFixed(settings->c), floatToFixed(settings->d), floatToFixed(settings->ty)};
    int32_t n = outline->recordCount < 0 ? 0 : outline->recordCount;
    const CinnabarPathRecord* from = impRecords(outline);

    std::vector<TransformedRecord> work;
    try {
        work.resize(size_t(n));
    } catch (...) {
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        TransformedRecord& r = work[size_t(i)];
        r.tag = from[i].tag;
        if (r.tag != kPathMove && r.tag != kPathLine && r.tag != kPathQuad) r.tag = kPathMove;
        m.apply(from[i].x, from[i].y, &r.x, &r.y);
        r.cx = r.cy = 0;
        if (r.tag == kPathQuad) m.apply(from[i].cx, from[i].cy, &r.cx, &r.cy);
    }

    Fixed strokeWidth = 0;
    if (outline->type == kStrokeOutline)
        strokeWidth = fixedMul(floatToFixed(outline->strokeWidth), strokeScale(m));

    // Stem alignment moves the transformed points (and a stroke's width).
    if (settings->fitType == kFitStems && n > 0) {
        if (outline->type == kStrokeOutline) {
            Fixed bx0, by0, bx1, by1;
            m.apply(outline->xMin, outline->yMin, &bx0, &by0);
            m.apply(outline->xMax, outline->yMax, &bx1, &by1);
            if (!alignStrokes(work.data(), n, &strokeWidth, bx0, by0, bx1, by1)) return nullptr;
        } else if (!alignStems(work.data(), n, floatToFixed(settings->pixelsPerEm))) {
            return nullptr;
        }
    }

    // Every curve's segment count, the current point starting at (0, 0).
    std::vector<int32_t> segments;
    int64_t total = n;
    Fixed px = 0, py = 0;
    try {
        for (const TransformedRecord& r : work) {
            if (r.tag == kPathQuad) {
                int32_t s = curveSegmentCount(px, py, r.cx, r.cy, r.x, r.y);
                segments.push_back(s);
                total += s - 1;
            }
            px = r.x, py = r.y;
        }
    } catch (...) {
        return nullptr;
    }

    size_t bytes = sizeof(LineOutline) + size_t(total) * sizeof(LinePoint);
    auto* line = static_cast<LineOutline*>(std::malloc(bytes));
    if (!line) return nullptr;
    line->type = outline->type;
    line->strokeWidth = strokeWidth;
    line->count = int32_t(total);
    line->records = reinterpret_cast<LinePoint*>(line + 1);

    LinePoint* to = line->records;
    size_t curve = 0;
    px = py = 0;
    for (const TransformedRecord& r : work) {
        if (r.tag != kPathQuad) {
            *to++ = {r.tag, r.x, r.y};
        } else {
            int32_t s = segments[curve++];
            if (s == 2) {
                Fixed mx = Fixed((int64_t(r.cx) + ((int64_t(px) + r.x) >> 1)) >> 1);
                Fixed my = Fixed((int64_t(r.cy) + ((int64_t(py) + r.y) >> 1)) >> 1);
                *to++ = {kPathLine, mx, my};
            } else if (s >= 3) {
                Fixed step = smallReciprocal(s);
                for (int32_t k = 1; k < s; ++k) {
                    Fixed t = step * k;
                    *to++ = {kPathLine, curveAt(px, r.cx, r.x, t), curveAt(py, r.cy, r.y, t)};
                }
            }
            *to++ = {kPathLine, r.x, r.y};
        }
        px = r.x, py = r.y;
    }
    return line;
}

void freeLineOutline(LineOutline* outline) {
    std::free(outline);
}

} // namespace cinnabar
