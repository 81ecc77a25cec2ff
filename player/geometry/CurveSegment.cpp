#include "player/geometry/CurveSegment.h"

#include <algorithm>
#include <cmath>

#include "player/foundation/PlayerMath.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/StrokeVectorOps.h"

namespace player {

namespace {

// Sums and differences of coordinates in 64 bits, halved by an arithmetic
// shift, so that extreme coordinates do not wrap.
inline int32_t mid(int32_t p, int32_t q) {
    return int32_t((int64_t(p) + q) >> 1);
}

inline SPOINT midPoint(SPOINT p, SPOINT q) {
    return {mid(p.x, q.x), mid(p.y, q.y)};
}

inline int32_t diff(int32_t p, int32_t q) {
    return saturateToInt32(int64_t(p) - q);
}

inline int32_t lerp(int32_t p, int32_t q, int32_t t) {
    __int128 product = __int128(t) * (int64_t(q) - p);
    int64_t r = int64_t((product >> 16) + ((product >> 15) & 1));
    return int32_t(uint32_t(p) + uint32_t(uint64_t(r)));
}

} // namespace

void CurveSegment::set(SPOINT a1, SPOINT c, SPOINT a2) {
    anchor1 = a1;
    control = c;
    anchor2 = a2;
    isLine = 0;
}

void CurveSegment::setFromFloat(FPOINT a1, FPOINT c, FPOINT a2) {
    anchor1 = {roundToInt32(a1.x), roundToInt32(a1.y)};
    control = {roundToInt32(c.x), roundToInt32(c.y)};
    anchor2 = {roundToInt32(a2.x), roundToInt32(a2.y)};
    isLine = 0;
}

void CurveSegment::setLine(SPOINT a1, SPOINT a2) {
    anchor1 = a1;
    anchor2 = a2;
    control = midPoint(a1, a2);
    isLine = 1;
}

void CurveSegment::setLineFromFloat(FPOINT a1, FPOINT a2) {
    anchor1 = {roundToInt32(a1.x), roundToInt32(a1.y)};
    anchor2 = {roundToInt32(a2.x), roundToInt32(a2.y)};
    control = {roundToInt32((a1.x + a2.x) * 0.5f), roundToInt32((a1.y + a2.y) * 0.5f)};
    isLine = 1;
}

void CurveSegment::setReversed(const CurveSegment& s) {
    CurveSegment r = s;
    r.reverse();
    *this = r;
}

void CurveSegment::reverse() {
    std::swap(anchor1, anchor2);
}

SRECT& CurveSegment::controlBounds(SRECT& out) const {
    SRECT r{std::min(anchor1.x, anchor2.x), std::max(anchor1.x, anchor2.x), std::min(anchor1.y, anchor2.y),
            std::max(anchor1.y, anchor2.y)};
    if (!isLine) r.unionPoint(control);
    out = r;
    return out;
}

namespace {

// The extreme coordinate of one axis, or a1 when the curve has no interior
// extremum there.
int32_t axisExtreme(int32_t a1, int32_t c, int32_t a2) {
    int64_t d = int64_t(a1) - 2 * int64_t(c) + a2;
    int64_t e = int64_t(a1) - c;
    bool extremum = ((d >= 1 && e >= 0) || (d < 0 && e <= 0)) && std::llabs(e) <= std::llabs(d);
    if (!extremum) return a1;
    // With |e| <= |d| the ratio lies in [0, 1]; the operands fit 32 bits
    // whenever the coordinates keep to a quarter of the int32 range.
    int32_t d32 = saturateToInt32(d), e32 = saturateToInt32(e);
    int32_t t = a1 == c ? 0 : fixedDiv(e32, d32);
    int64_t v = int64_t(a1) + fixedMul(fixedMul(t, t), d32) - 2 * int64_t(fixedMul(t, e32));
    return saturateToInt32(v);
}

} // namespace

SRECT& CurveSegment::bounds(SRECT& out) const {
    SRECT r{std::min(anchor1.x, anchor2.x), std::max(anchor1.x, anchor2.x), std::min(anchor1.y, anchor2.y),
            std::max(anchor1.y, anchor2.y)};
    if (!isLine) {
        SPOINT v{axisExtreme(anchor1.x, control.x, anchor2.x), axisExtreme(anchor1.y, control.y, anchor2.y)};
        r.unionPoint(v);
    }
    out = r;
    return out;
}

int32_t CurveSegment::flatness() const {
    if (isLine) return 0;
    SPOINT m = midPoint(anchor1, anchor2);
    return approxLength({diff(m.x, control.x), diff(m.y, control.y)});
}

bool CurveSegment::isSharp() const {
    if (isLine) return false;
    SPOINT m = midPoint(anchor1, anchor2);
    int32_t bend = approxLength({diff(control.x, m.x), diff(control.y, m.y)});
    if (bend <= 6) return false;
    return int64_t(approxLength({diff(anchor1.x, anchor2.x), diff(anchor1.y, anchor2.y)})) <
           2 * int64_t(bend);
}

void CurveSegment::splitHalf(CurveSegment& out1, CurveSegment& out2) const {
    SPOINT a1 = anchor1, c = control, a2 = anchor2;
    uint8_t line = isLine;
    SPOINT l = midPoint(a1, c), r = midPoint(c, a2), m = midPoint(l, r);
    out1.anchor1 = a1;
    out1.control = l;
    out1.anchor2 = m;
    out1.isLine = line;
    out2.anchor1 = m;
    out2.control = r;
    out2.anchor2 = a2;
    out2.isLine = line;
}

void CurveSegment::splitAt(int32_t t, CurveSegment& out1, CurveSegment& out2) const {
    SPOINT a1 = anchor1, c = control, a2 = anchor2;
    uint8_t line = isLine;
    SPOINT l{lerp(a1.x, c.x, t), lerp(a1.y, c.y, t)};
    SPOINT r{lerp(c.x, a2.x, t), lerp(c.y, a2.y, t)};
    SPOINT m{lerp(l.x, r.x, t), lerp(l.y, r.y, t)};
    out1.anchor1 = a1;
    out1.control = l;
    out1.anchor2 = m;
    out1.isLine = line;
    out2.anchor1 = m;
    out2.control = r;
    out2.anchor2 = a2;
    out2.isLine = line;
}

void CurveSegment::fitBetween(CurveSegment& out, SPOINT p1, SPOINT p2) const {
    int32_t L = pointDistance(anchor1, anchor2);
    int32_t ratio = 0x10000;
    if (L > 0) {
        int32_t D = pointDistance(p1, p2);
        ratio = D == 0 ? 0 : fixedDiv(D, L);
    }
    SPOINT d1{diff(control.x, anchor1.x), diff(control.y, anchor1.y)};
    SPOINT d2{diff(control.x, anchor2.x), diff(control.y, anchor2.y)};
    SPOINT c;
    if (approxLength(d2) < approxLength(d1))
        c = {int32_t(uint32_t(p1.x) + uint32_t(fixedMul(ratio, d1.x))),
             int32_t(uint32_t(p1.y) + uint32_t(fixedMul(ratio, d1.y)))};
    else
        c = {int32_t(uint32_t(p2.x) + uint32_t(fixedMul(ratio, d2.x))),
             int32_t(uint32_t(p2.y) + uint32_t(fixedMul(ratio, d2.y)))};
    out.set(p1, c, p2);
}

uint16_t CurveSegment::crossings(SPOINT p, int depth) const {
    SRECT b;
    controlBounds(b);
    if (b.xmax < p.x || b.ymin > p.y || b.ymax <= p.y) return 0;
    if (b.xmin <= p.x && depth <= kMaxCrossingDepth &&
        vectorLength({diff(b.xmax, b.xmin), diff(b.ymax, b.ymin)}) >= 5) {
        CurveSegment h1, h2;
        splitHalf(h1, h2);
        return uint16_t(h1.crossings(p, depth + 1) + h2.crossings(p, depth + 1));
    }
    if (anchor1.y == anchor2.y) return 0;
    int32_t lo = std::min(anchor1.y, anchor2.y), hi = std::max(anchor1.y, anchor2.y);
    return lo <= p.y && p.y < hi ? 1 : 0;
}

} // namespace player
