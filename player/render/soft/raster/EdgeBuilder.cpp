#include "player/render/soft/raster/EdgeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/foundation/PlayerMath.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/StrokeVectorOps.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

// Coordinate sums and differences in 64 bits, saturated where stored.
inline int32_t sat(int64_t v) {
    return saturateToInt32(v);
}
inline SPOINT add(SPOINT p, SPOINT q) {
    return {sat(int64_t(p.x) + q.x), sat(int64_t(p.y) + q.y)};
}
inline SPOINT sub(SPOINT p, SPOINT q) {
    return {sat(int64_t(p.x) - q.x), sat(int64_t(p.y) - q.y)};
}
inline SPOINT midPoint(SPOINT p, SPOINT q) {
    return {int32_t((int64_t(p.x) + q.x) >> 1), int32_t((int64_t(p.y) + q.y) >> 1)};
}

struct Vec {
    double x, y;
};
inline Vec vec(SPOINT p) {
    return {double(p.x), double(p.y)};
}
inline double cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}
inline SPOINT roundPoint(double x, double y) {
    return {roundToInt32(x), roundToInt32(y)};
}

// The point of a curve at t.
Vec curvePoint(const SCURVE& c, double t) {
    if (c.isLine) {
        return {c.anchor1.x + (double(c.anchor2.x) - c.anchor1.x) * t,
                c.anchor1.y + (double(c.anchor2.y) - c.anchor1.y) * t};
    }
    const double u = 1 - t;
    return {u * u * c.anchor1.x + 2 * u * t * c.control.x + t * t * c.anchor2.x,
            u * u * c.anchor1.y + 2 * u * t * c.control.y + t * t * c.anchor2.y};
}

// The quarter turn (dy, -dx) of a tangent, at length half.
SPOINT normal(SPOINT tangent, int32_t half) {
    SPOINT v{tangent.y, sat(-int64_t(tangent.x))};
    scaleToLength(v, half);
    return v;
}

SCURVE lineCurve(SPOINT p, SPOINT q) {
    SCURVE c;
    c.setLine(p, q);
    return c;
}

int32_t log2Of(int32_t f) {
    return f == 2 ? 1 : f == 4 ? 2 : f == 8 ? 3 : f == 16 ? 4 : 0;
}

} // namespace

EdgeBuilder::EdgeBuilder(RenderHost* p, EdgeDisplayList* list, REdge** head, uint16_t flags, uint16_t limit)
    : EdgeSink(p, list, head) {
    RasterContext* context = list ? list->rasterContext() : nullptr;
    minWidth = context ? context->aaFactor : 1;
    rule = REdge::kRuleWinding;
    styleFlags = flags;
    miterLimit = limit;
}

void EdgeBuilder::setLineStyle(int32_t w, RColor* fill) {
    const bool toGpu =
        displayList && (displayList->gpuStrokes() ||
                        (displayList->gpuEdges() && styleFlags == 0 && fill && fill->kind == RColor::kSolid));
    gpuStroke = toGpu;
    strokeFill = fill1 = fill;
    width = std::max(w, minWidth);
    if (toGpu) {
        // The width travels with the centre-line edges.
        gpuStrokeWidth = width;
        tag = int16_t(width);
        return;
    }
    hasSegment = 0;
    thick = width > 3;
    lastPoint = kNoPoint;
    if ((styleFlags & kPixelHinting) && log2Of(minWidth)) {
        const int32_t rounded = width / minWidth * minWidth;
        if (rounded) width = rounded;
    }
}

void EdgeBuilder::line(SPOINT p, SPOINT q) {
    REdge::add(*this, lineCurve(p, q));
}

void EdgeBuilder::curve(const SCURVE& c) {
    REdge::add(*this, c);
}

bool EdgeBuilder::widthCountsOdd() const {
    const int32_t f = minWidth;
    const int32_t divisor = f == 2 ? 2 : f == 4 ? 4 : f == 8 ? 7 : 15;
    return (width / divisor) & 1;
}

int32_t EdgeBuilder::snap(int32_t v, bool odd) const {
    const int64_t f = minWidth;
    if (odd) return sat((int64_t(v) & ~(f - 1)) | (f / 2));
    return sat((int64_t(v) + f / 2) & ~(f - 1));
}

void EdgeBuilder::addSegment(const SCURVE& segment) {
    if (gpuStroke) {
        REdge::add(*this, segment);
        return;
    }
    if (segment.anchor1 == segment.anchor2 && (segment.isLine || segment.control == segment.anchor1)) {
        // A point: remembered, so that a path of nothing else draws a dot.
        lastPoint = segment.anchor2;
        return;
    }
    const bool hinting = styleFlags & kPixelHinting;
    if ((!thick && !hinting) || (!thick && minWidth == 1)) {
        thinPath = 1;
        strokeThin(segment, 0);
        lastPoint = segment.anchor2;
        return;
    }
    SCURVE s = segment;
    const int32_t f = minWidth;
    if (hinting && log2Of(f)) {
        const bool odd = widthCountsOdd();
        for (SPOINT* p : {&s.anchor1, &s.control, &s.anchor2}) {
            p->x = snap(p->x, odd);
            p->y = snap(p->y, odd);
        }
    } else if (!hinting && thick && s.isLine && (f == 2 || f == 4)) {
        const int64_t longer = f == 2 ? 6 : 12;
        const bool centre = f == 2 ? width == 6 : (width == 4 || width == 12);
        const bool edge = f == 2 ? width == 4 : width == 8;
        if (centre || edge) {
            if (s.anchor1.x == s.anchor2.x && std::llabs(int64_t(s.anchor2.y) - s.anchor1.y) > longer) {
                const int32_t x = snap(s.anchor1.x, centre);
                s.anchor1.x = s.control.x = s.anchor2.x = x;
            } else if (s.anchor1.y == s.anchor2.y &&
                       std::llabs(int64_t(s.anchor2.x) - s.anchor1.x) > longer) {
                const int32_t y = snap(s.anchor1.y, centre);
                s.anchor1.y = s.control.y = s.anchor2.y = y;
            }
        }
    }
    strokeThick(s);
    lastPoint = segment.anchor2;
}

// ---- Thick strokes

void EdgeBuilder::strokeThick(const SCURVE& seg) {
    if (!seg.isLine && strokeVectorOps::isTooBent(seg) && splitDepth <= 4) {
        SCURVE a, b;
        seg.splitHalf(a, b);
        ++splitDepth;
        strokeThick(a);
        strokeThick(b);
        --splitDepth;
        return;
    }
    const int32_t half = width / 2;
    const SPOINT startTangent = seg.isLine || seg.control == seg.anchor1 ? sub(seg.anchor2, seg.anchor1)
                                                                         : sub(seg.control, seg.anchor1);
    const SPOINT n1 = normal(startTangent, half);
    SPOINT n2 = n1;
    if (!seg.isLine) {
        const SPOINT endTangent =
            seg.control == seg.anchor2 ? sub(seg.anchor2, seg.anchor1) : sub(seg.anchor2, seg.control);
        n2 = normal(endTangent, half);
    }
    const SPOINT sL = add(seg.anchor1, n1), eL = add(seg.anchor2, n2);
    const SPOINT sR = sub(seg.anchor1, n1), eR = sub(seg.anchor2, n2);
    SCURVE left, right;
    if (seg.isLine) {
        left = lineCurve(sL, eL);
        right = lineCurve(sR, eR);
    } else {
        strokeVectorOps::offsetCurve(left, seg, sL, eL);
        strokeVectorOps::offsetCurve(right, seg, sR, eR);
    }
    // The outline runs forward along the right side and back along the left.
    curve(right);
    SCURVE back = left;
    strokeVectorOps::reverseCurve(back);
    curve(back);
    if (hasSegment) {
        if (seg.anchor1 == endPoint)
            join(seg.anchor1, &previousLeft, &previousRight, &left, &right, styleFlags & kJoinMask);
        else
            join(seg.anchor1, &previousLeft, &previousRight, &left, &right, kJoinRound);
    } else {
        startLeft = sL;
        startRight = sR;
        startPoint = seg.anchor1;
        firstLeft = left;
        firstRight = right;
        hasSegment = 1;
    }
    endLeft = eL;
    endRight = eR;
    endPoint = seg.anchor2;
    previousLeft = left;
    previousRight = right;
    currentLeft = left;
    currentRight = right;
}

// Joins the end of curves a to the start of curves b around at: the right
// side from a's end to b's start, the left side the other way round.
void EdgeBuilder::join(SPOINT at, const SCURVE* aLeft, const SCURVE* aRight, const SCURVE* bLeft,
                       const SCURVE* bRight, uint16_t joinStyle) {
    switch (joinStyle) {
    case kJoinBevel:
        line(aRight->anchor2, bRight->anchor1);
        line(bLeft->anchor1, aLeft->anchor2);
        break;
    case kJoinMiter:
        miterSide(*aRight, *bRight, at, false);
        miterSide(*aLeft, *bLeft, at, true);
        break;
    default:
        arc(aRight->anchor2, bRight->anchor1, at);
        arc(bLeft->anchor1, aLeft->anchor2, at);
        break;
    }
}

void EdgeBuilder::arc(SPOINT p, SPOINT q, SPOINT c) {
    if (approxDistance(p, q) < 5) {
        line(p, q);
        return;
    }
    const int64_t full = int64_t(360) << 16;
    const int64_t angleP = angleBetween(p, c);
    const int64_t angleQ = angleBetween(q, c);
    int64_t sweep = (angleP - angleQ) % full;
    if (sweep < 0) sweep += full;
    if (sweep <= (int64_t(1) << 16) || sweep > (int64_t(180) << 16)) {
        line(p, q);
        return;
    }
    const int64_t k = std::max<int64_t>(1, (sweep + (int64_t(44) << 16)) / (int64_t(45) << 16));
    const int64_t piece = sweep / k;
    const int32_t half = width / 2;
    int32_t distance = 0;
    if (width > 1) {
        const int32_t cosine = fixedCosDegrees(int32_t(piece / 2), 16, 16);
        distance = cosine > 0 ? roundToInt32(double(half) * 65536.0 / double(cosine)) : half;
    }
    SPOINT from = p;
    SPOINT control;
    pointOnCircle(control, distance, int32_t((angleP - piece / 2) % full), c);
    for (int64_t i = 0; i < k; ++i) {
        SPOINT to = q;
        SPOINT nextControl{};
        if (i + 1 < k) {
            pointOnCircle(nextControl, distance, int32_t((angleP - piece * (i + 1) - piece / 2) % full), c);
            to = midPoint(control, nextControl);
        }
        SCURVE bend;
        bend.set(from, control, to);
        curve(bend);
        from = to;
        control = nextControl;
    }
}

void EdgeBuilder::miterSide(const SCURVE& a, const SCURVE& b, SPOINT centre, bool reversed) {
    const SPOINT aEnd = a.anchor2, bStart = b.anchor1;
    auto emit = [&](std::initializer_list<SPOINT> points) {
        const SPOINT* pts = points.begin();
        const size_t n = points.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            if (reversed)
                line(pts[n - 1 - i], pts[n - 2 - i]);
            else
                line(pts[i], pts[i + 1]);
        }
    };
    const Vec q = vec(aEnd), r = vec(bStart);
    const Vec p = a.isLine ? vec(a.anchor1) : curvePoint(a, 0.9375);
    const Vec s = b.isLine ? vec(b.anchor2) : curvePoint(b, 0.0625);
    const Vec dA{q.x - p.x, q.y - p.y}, dB{s.x - r.x, s.y - r.y};
    const double det = cross(dA, dB);
    if (std::fabs(det) < 1e-9) {
        emit({aEnd, bStart});
        return;
    }
    const Vec rq{r.x - q.x, r.y - q.y};
    const double t = cross(rq, dB) / det;
    const double v = cross(rq, dA) / det;
    if (!(t > 0 && v < 0)) {
        emit({aEnd, bStart});
        return;
    }
    const Vec m{q.x + t * dA.x, q.y + t * dA.y};
    const Vec cm{m.x - centre.x, m.y - centre.y};
    const double length = std::hypot(cm.x, cm.y);
    const double limit = double(width) * miterLimit / 256.0;
    if (2 * length <= limit || length == 0) {
        emit({aEnd, roundPoint(m.x, m.y), bStart});
        return;
    }
    // Cut across C → M at distance limit / 2 from C.
    const Vec unit{cm.x / length, cm.y / length};
    const Vec k{centre.x + unit.x * limit / 2, centre.y + unit.y * limit / 2};
    auto meet = [&](Vec origin, Vec direction) {
        const double along = direction.x * unit.x + direction.y * unit.y;
        const double tt = along == 0 ? 0 : ((k.x - origin.x) * unit.x + (k.y - origin.y) * unit.y) / along;
        return roundPoint(origin.x + tt * direction.x, origin.y + tt * direction.y);
    };
    emit({aEnd, meet(q, dA), meet(r, dB), bStart});
}

void EdgeBuilder::squareCap(SPOINT p, SPOINT q) {
    const SPOINT h{int32_t((int64_t(q.x) - p.x) / 2), int32_t((int64_t(q.y) - p.y) / 2)};
    const SPOINT out{sat(-int64_t(h.y)), h.x};
    const SPOINT p2 = add(p, out), q2 = add(q, out);
    line(p, p2);
    line(p2, q2);
    line(q2, q);
}

void EdgeBuilder::cap(SPOINT p, SPOINT q, SPOINT centre, uint16_t style) {
    if (style == 0)
        arc(p, q, centre);
    else if (style == 1)
        line(p, q);
    else
        squareCap(p, q);
}

// ---- Thin strokes

void EdgeBuilder::connect(SPOINT sLeft, SPOINT sRight, SPOINT start) {
    if (hasSegment) {
        line(endRight, sRight);
        line(sLeft, endLeft);
    } else {
        startLeft = sLeft;
        startRight = sRight;
        startPoint = start;
        hasSegment = 1;
    }
}

void EdgeBuilder::bandPiece(const SCURVE& piece) {
    const int64_t dx = int64_t(piece.anchor2.x) - piece.anchor1.x;
    const int64_t dy = int64_t(piece.anchor2.y) - piece.anchor1.y;
    const bool bandInY = std::llabs(dx) >= std::llabs(dy);
    const bool increasing = bandInY ? dx > 0 : dy > 0;
    int32_t lo = 0, hi = 1;
    if (width == 2) {
        lo = -1;
        hi = 1;
    } else if (width >= 3) {
        lo = increasing ? -1 : -2;
        hi = increasing ? 2 : 1;
    }
    auto shifted = [&](int32_t offset) {
        SCURVE c = piece;
        for (SPOINT* p : {&c.anchor1, &c.control, &c.anchor2}) {
            if (bandInY)
                p->y = sat(int64_t(p->y) + offset);
            else
                p->x = sat(int64_t(p->x) + offset);
        }
        return c;
    };
    // The band's sides are named as the thick stroker names its offsets
    // (left = anchor + (dy, -dx)): the high side is the right one for runs
    // in increasing x or decreasing y. Caps, which go from the right end
    // corner to the left one, then bulge outwards.
    const SCURVE low = shifted(lo), high = shifted(hi);
    const bool lowIsRight = bandInY ? !increasing : increasing;
    const SCURVE& right = lowIsRight ? low : high;
    const SCURVE& left = lowIsRight ? high : low;
    connect(left.anchor1, right.anchor1, piece.anchor1);
    curve(right);
    SCURVE back = left;
    back.reverse();
    curve(back);
    endLeft = left.anchor2;
    endRight = right.anchor2;
    endPoint = piece.anchor2;
}

void EdgeBuilder::strokeThin(const SCURVE& seg, int32_t depth) {
    if (!seg.isLine && seg.flatness() > 2 && depth < 32) {
        const int64_t ax = int64_t(seg.control.x) - seg.anchor1.x,
                      bx = int64_t(seg.anchor2.x) - seg.control.x;
        const int64_t ay = int64_t(seg.control.y) - seg.anchor1.y,
                      by = int64_t(seg.anchor2.y) - seg.control.y;
        const bool monotonic = ax * bx >= 0 && ay * by >= 0;
        const bool firstY = std::llabs(ax) >= std::llabs(ay), secondY = std::llabs(bx) >= std::llabs(by);
        if (!(monotonic && firstY == secondY)) {
            SCURVE a, b;
            seg.splitHalf(a, b);
            strokeThin(a, depth + 1);
            strokeThin(b, depth + 1);
            return;
        }
    }
    bandPiece(seg);
}

// ---- Ends of paths

void EdgeBuilder::dot() {
    const bool hinting = styleFlags & kPixelHinting;
    int32_t x = lastPoint.x, y = lastPoint.y;
    if (hinting && log2Of(minWidth)) {
        const bool odd = widthCountsOdd();
        x = snap(x, odd);
        y = snap(y, odd);
    }
    const int32_t half = width / 2;
    const SPOINT centre{x, y};
    const SPOINT top{x, sat(int64_t(y) - half)}, bottom{x, sat(int64_t(y) + width - half)};
    const int32_t leftX = sat(int64_t(x) - half), rightX = sat(int64_t(x) + width - half);
    const uint16_t startCap = (styleFlags & kStartCapMask) >> 6, endCap = (styleFlags & kEndCapMask) >> 8;
    if (thick || hinting) {
        if (startCap == 0)
            arc(top, bottom, centre);
        else if (startCap == 2)
            line({leftX, top.y}, {leftX, bottom.y});
        if (endCap == 0) {
            arc(bottom, top, centre);
        } else if (endCap == 2) {
            line({rightX, bottom.y}, {rightX, top.y});
            line({rightX, top.y}, {leftX, top.y});
        }
        return;
    }
    if (endCap == 1) return;
    line({leftX, top.y}, {leftX, bottom.y});
    line({rightX, bottom.y}, {rightX, top.y});
}

void EdgeBuilder::finishPath() {
    if (gpuStroke) return;
    if (hasSegment) {
        const bool closed = endPoint == startPoint && !(styleFlags & kNeverClose);
        if (closed) {
            if (thinPath) {
                line(endRight, startRight);
                line(startLeft, endLeft);
            } else {
                join(startPoint, &previousLeft, &previousRight, &firstLeft, &firstRight,
                     styleFlags & kJoinMask);
            }
        } else {
            cap(endRight, endLeft, endPoint, (styleFlags & kEndCapMask) >> 8);
            cap(startLeft, startRight, startPoint, (styleFlags & kStartCapMask) >> 6);
        }
    } else if (!(lastPoint == kNoPoint)) {
        dot();
    }
    hasSegment = 0;
    thinPath = 0;
    lastPoint = kNoPoint;
}

} // namespace player
