#include "player/geometry/SRECT.h"

#include <algorithm>

#include "player/geometry/GeometryMath.h"

namespace player {

SPOINT SRECT::corner(int i) const {
    int32_t xc = int32_t((int64_t(xmin) + xmax) >> 1);
    int32_t yc = int32_t((int64_t(ymin) + ymax) >> 1);
    switch (i) {
    case 0:
        return {xmin, ymax};
    case 1:
        return {xmax, ymax};
    case 2:
        return {xmax, ymin};
    case 3:
        return {xmin, ymin};
    case 4:
        return {xc, ymax};
    case 5:
        return {xmax, yc};
    case 6:
        return {xc, ymin};
    case 7:
        return {xmin, yc};
    default:
        return {xc, yc};
    }
}

namespace {

// Grows a rectangle of either kind to take in a point; an empty one becomes
// the point.
template <typename Rect, typename Point>
void unionPointInto(Rect& r, Point p) {
    if (r.isEmpty()) {
        r.xmin = r.xmax = p.x;
        r.ymin = r.ymax = p.y;
        return;
    }
    if (p.x < r.xmin)
        r.xmin = p.x;
    else if (p.x > r.xmax)
        r.xmax = p.x;
    if (p.y < r.ymin)
        r.ymin = p.y;
    else if (p.y > r.ymax)
        r.ymax = p.y;
}

} // namespace

void SRECT::unionPoint(SPOINT p) {
    unionPointInto(*this, p);
}

void SRECT::inflate(int32_t n) {
    if (isEmpty()) return;
    int64_t x0 = int64_t(xmin) - n, x1 = int64_t(xmax) + n, y0 = int64_t(ymin) - n, y1 = int64_t(ymax) + n;
    if (x1 < x0 || y1 < y0) {
        setEmpty();
        return;
    }
    xmin = saturateToInt32(x0);
    xmax = saturateToInt32(x1);
    ymin = saturateToInt32(y0);
    ymax = saturateToInt32(y1);
}

void SRECT::deflate(int32_t n) {
    inflate(n == INT32_MIN ? INT32_MAX : -n);
}

void SRECT::scaleBy(int32_t factor) {
    if (isEmpty()) return;
    xmin = saturateToInt32(int64_t(xmin) * factor);
    xmax = saturateToInt32(int64_t(xmax) * factor);
    ymin = saturateToInt32(int64_t(ymin) * factor);
    ymax = saturateToInt32(int64_t(ymax) * factor);
}

void SRECT::scaleDownBySamples(int32_t factor) {
    int shift = factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : factor == 16 ? 4 : 0;
    if (shift == 0) return;
    xmin >>= shift;
    xmax >>= shift;
    ymin >>= shift;
    ymax >>= shift;
}

bool SRECT::nearlyEqual(const SRECT& r1, const SRECT& r2, int32_t tol) {
    if (r1.isEmpty() || r2.isEmpty()) return r1.isEmpty() && r2.isEmpty();
    auto near = [tol](int32_t p, int32_t q) { return std::abs(int64_t(p) - q) <= tol; };
    return near(r1.xmin, r2.xmin) && near(r1.xmax, r2.xmax) && near(r1.ymin, r2.ymin) &&
           near(r1.ymax, r2.ymax);
}

void SRECT::mapEdges(const SRECT& ref, const SRECT& changed) {
    // 64-bit products and a truncating division; the result saturates.
    int64_t W = int64_t(ref.xmax) - ref.xmin;
    if (W == 0) W = 1;
    int64_t H = int64_t(ref.ymax) - ref.ymin;
    if (H == 0) H = 1;
    int64_t w = int64_t(xmax) - xmin;
    int64_t h = int64_t(ymax) - ymin;
    xmin = saturateToInt32(xmin + (int64_t(changed.xmin) - ref.xmin) * w / W);
    xmax = saturateToInt32(xmax + (int64_t(changed.xmax) - ref.xmax) * w / W);
    ymin = saturateToInt32(ymin + (int64_t(changed.ymin) - ref.ymin) * h / H);
    ymax = saturateToInt32(ymax + (int64_t(changed.ymax) - ref.ymax) * h / H);
}

namespace {
int32_t lerpFixed(int32_t s, int32_t e, int32_t ratio) {
    int64_t product = int64_t(ratio) * (int64_t(e) - s);
    return int32_t(uint32_t(s) + uint32_t(uint64_t(product >> 16) + uint64_t((product >> 15) & 1)));
}
} // namespace

void SRECT::interpolate(const SRECT& r1, const SRECT& r2, int32_t ratio, SRECT& out) {
    out.xmin = lerpFixed(r1.xmin, r2.xmin, ratio);
    out.xmax = lerpFixed(r1.xmax, r2.xmax, ratio);
    out.ymin = lerpFixed(r1.ymin, r2.ymin, ratio);
    out.ymax = lerpFixed(r1.ymax, r2.ymax, ratio);
}

void SRECT::unionOf(SRECT& out, const SRECT& a, const SRECT& b) {
    if (a.isEmpty()) {
        out = b;
        return;
    }
    if (b.isEmpty()) {
        out = a;
        return;
    }
    SRECT r{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
            std::max(a.ymax, b.ymax)};
    out = r;
}

void SRECT::roundOut(int32_t step) {
    if (isEmpty() || step <= 1) return;
    const int32_t mask = -step;
    xmin &= mask;
    ymin &= mask;
    xmax = int32_t((int64_t(xmax) + step - 1) & mask);
    ymax = int32_t((int64_t(ymax) + step - 1) & mask);
}

void SRECT::intersectionOf(SRECT& out, const SRECT& a, const SRECT& b) {
    if (a.isEmpty() || b.isEmpty()) {
        out.setEmpty();
        return;
    }
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
            std::min(a.ymax, b.ymax)};
    if (r.xmax < r.xmin || r.ymax < r.ymin) r.setEmpty();
    out = r;
}

void FRECT::unionPoint(FPOINT p) {
    unionPointInto(*this, p);
}

void FRECT::toSRECT(SRECT& out) const {
    out.xmin = roundToInt32(xmin);
    out.xmax = roundToInt32(xmax);
    out.ymin = roundToInt32(ymin);
    out.ymax = roundToInt32(ymax);
}

} // namespace player
