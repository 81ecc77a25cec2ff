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

// The two sides of a stroke of the given width at a point of its path with
// the given tangent: left along the quarter turn (dy, -dx), right against it.
// Sides are whole subpixels, so each side's exact point, width / 2 from the
// path, is rounded to one of the four subpixel points around it; of the
// sixteen pairs the one whose points lie closest to width apart across the
// line is taken (then the one closest to the exact points), so an odd width
// keeps its odd subpixel and a sloped line keeps its width to a fraction of
// a subpixel.
struct Sides {
    SPOINT left, right;
};
Sides sidesAcross(Vec at, Vec tangent, int32_t width) {
    const double length = std::hypot(tangent.x, tangent.y);
    if (!(length > 0)) {
        const SPOINT p = roundPoint(at.x, at.y);
        return {p, p};
    }
    const double nx = tangent.y / length, ny = -tangent.x / length, h = width / 2.0;
    const double lx = at.x + nx * h, ly = at.y + ny * h, rx = at.x - nx * h, ry = at.y - ny * h;
    const double lxs[2] = {std::floor(lx), std::ceil(lx)}, lys[2] = {std::floor(ly), std::ceil(ly)};
    const double rxs[2] = {std::floor(rx), std::ceil(rx)}, rys[2] = {std::floor(ry), std::ceil(ry)};
    double bestAcross = INFINITY, bestNear = INFINITY;
    Sides best{};
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 4; ++r) {
            const double ax = lxs[l & 1], ay = lys[l >> 1], bx = rxs[r & 1], by = rys[r >> 1];
            const double across = std::fabs((ax - bx) * nx + (ay - by) * ny - width);
            const double near =
                (ax - lx) * (ax - lx) + (ay - ly) * (ay - ly) + (bx - rx) * (bx - rx) + (by - ry) * (by - ry);
            if (across < bestAcross - 1e-9 || (across < bestAcross + 1e-9 && near < bestNear - 1e-9)) {
                bestAcross = across;
                bestNear = near;
                best = {roundPoint(ax, ay), roundPoint(bx, by)};
            }
        }
    return best;
}

// The curve's tangent (derivative) at t.
Vec curveTangent(const SCURVE& c, double t) {
    return {2 * (1 - t) * (double(c.control.x) - c.anchor1.x) + 2 * t * (double(c.anchor2.x) - c.control.x),
            2 * (1 - t) * (double(c.control.y) - c.anchor1.y) + 2 * t * (double(c.anchor2.y) - c.control.y)};
}

// A quadratic from p1 to p2 whose control is where the lines through them
// along t1 and t2 meet ahead of p1 and behind p2; false when they do not.
bool curveAlong(SCURVE& out, SPOINT p1, Vec t1, SPOINT p2, Vec t2) {
    const Vec d{double(p2.x) - p1.x, double(p2.y) - p1.y};
    const double det = cross(t1, t2);
    if (!(std::fabs(det) > 1e-9 * std::hypot(t1.x, t1.y) * std::hypot(t2.x, t2.y))) return false;
    const double u = cross(d, t2) / det, v = cross(d, t1) / det;
    if (!(u >= 0 && v <= 0)) return false;
    out.set(p1, roundPoint(p1.x + u * t1.x, p1.y + u * t1.y), p2);
    return true;
}

SCURVE lineCurve(SPOINT p, SPOINT q) {
    SCURVE c;
    c.setLine(p, q);
    return c;
}

// The exact point of a stroke's side (+1 left, -1 right) at t of curve c,
// whose tangent there is given.
Vec sidePoint(const SCURVE& c, double t, Vec tangent, double side, int32_t width) {
    const Vec p = curvePoint(c, t);
    const double length = std::hypot(tangent.x, tangent.y);
    if (!(length > 0)) return p;
    const double h = side * width / 2.0 / length;
    return {p.x + tangent.y * h, p.y - tangent.x * h};
}

// One end of a stretch of a stroked curve: its parameter, its tangent and
// the points of its two sides there.
struct CurveEnd {
    double t;
    Vec tangent;
    Sides sides;
};
struct OffsetPieces {
    static constexpr int kDepth = 6;
    int count = 0;
    SCURVE left[1 << kDepth], right[1 << kDepth];
};

// The sides of curve c from one end of a stretch of it to the other, as
// quadratics whose controls lie where the sides' tangents meet: a stretch
// whose quadratics stray from the true sides (half the width from the curve
// along its normal) by more than a subpixel at their middle is halved,
// up to 64 pieces; the pieces of both sides meet end to end.
void offsetPieces(const SCURVE& c, int32_t width, const CurveEnd& from, const CurveEnd& to, int depth,
                  OffsetPieces& out) {
    // Where the sides' tangents do not meet (a straight stretch, or a side
    // that turns back) the side is taken straight.
    SCURVE l, r;
    if (!curveAlong(l, from.sides.left, from.tangent, to.sides.left, to.tangent))
        l = lineCurve(from.sides.left, to.sides.left);
    if (!curveAlong(r, from.sides.right, from.tangent, to.sides.right, to.tangent))
        r = lineCurve(from.sides.right, to.sides.right);
    const double tm = (from.t + to.t) / 2;
    const Vec pm = curvePoint(c, tm), dm = curveTangent(c, tm);
    const double length = std::hypot(dm.x, dm.y);
    bool close = true;
    if (length > 0) {
        const double h = width / 2.0 / length;
        // How far the quadratic through the exact side points strays from
        // the true side at its middle (the rounding to subpixels, which no
        // halving makes smaller, left out).
        auto strays = [&](double side) {
            const Vec p1 = sidePoint(c, from.t, from.tangent, side, width),
                      p2 = sidePoint(c, to.t, to.tangent, side, width);
            const Vec d{p2.x - p1.x, p2.y - p1.y};
            const double det = cross(from.tangent, to.tangent);
            Vec mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
            if (std::fabs(det) > 1e-9) {
                const double u = cross(d, to.tangent) / det;
                const Vec k{p1.x + u * from.tangent.x, p1.y + u * from.tangent.y};
                mid = {(p1.x + 2 * k.x + p2.x) / 4, (p1.y + 2 * k.y + p2.y) / 4};
            }
            const double wx = pm.x + side * dm.y * h, wy = pm.y - side * dm.x * h;
            return std::hypot(wx - mid.x, wy - mid.y) > 1.0;
        };
        // The side towards the curve's centre of curvature folds where the
        // curve bends tighter than half the width: no quadratic follows it
        // there, and the rest of the stroke covers it.
        const Vec bend{2 * (double(c.anchor1.x) - 2.0 * c.control.x + c.anchor2.x),
                       2 * (double(c.anchor1.y) - 2.0 * c.control.y + c.anchor2.y)};
        const double turn = cross(dm, bend);
        const bool folds = std::fabs(turn) * width / 2.0 * 1.05 >= length * length * length;
        const bool checkLeft = !(folds && turn < 0), checkRight = !(folds && turn > 0);
        close = !(checkLeft && strays(1)) && !(checkRight && strays(-1));
    }
    if (!close && depth < OffsetPieces::kDepth && length > 0) {
        const CurveEnd middle{tm, dm, sidesAcross(pm, dm, width)};
        offsetPieces(c, width, from, middle, depth + 1, out);
        offsetPieces(c, width, middle, to, depth + 1, out);
        return;
    }
    out.left[out.count] = l;
    out.right[out.count] = r;
    ++out.count;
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
        const int32_t placed = axisLineSnap(f, width);
        const bool centre = placed == 1, edge = placed == 2;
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
    const SPOINT startTangent = seg.isLine || seg.control == seg.anchor1 ? sub(seg.anchor2, seg.anchor1)
                                                                         : sub(seg.control, seg.anchor1);
    const SPOINT endTangent = seg.isLine                   ? startTangent
                              : seg.control == seg.anchor2 ? sub(seg.anchor2, seg.anchor1)
                                                           : sub(seg.anchor2, seg.control);
    const Sides s1 = sidesAcross(vec(seg.anchor1), vec(startTangent), width);
    // A line's sides are parallel to it.
    const Sides s2 = seg.isLine ? Sides{add(seg.anchor2, sub(s1.left, seg.anchor1)),
                                        add(seg.anchor2, sub(s1.right, seg.anchor1))}
                                : sidesAcross(vec(seg.anchor2), vec(endTangent), width);
    const SPOINT sL = s1.left, eL = s2.left, sR = s1.right, eR = s2.right;
    // The outline runs forward along the right side and back along the left.
    SCURVE firstL, firstR, lastL, lastR;
    if (seg.isLine) {
        firstL = lastL = lineCurve(sL, eL);
        firstR = lastR = lineCurve(sR, eR);
        curve(firstR);
        SCURVE back = firstL;
        strokeVectorOps::reverseCurve(back);
        curve(back);
    } else {
        OffsetPieces pieces;
        offsetPieces(seg, width, {0, vec(startTangent), s1}, {1, vec(endTangent), s2}, 0, pieces);
        for (int i = 0; i < pieces.count; ++i) curve(pieces.right[i]);
        for (int i = pieces.count - 1; i >= 0; --i) {
            SCURVE back = pieces.left[i];
            strokeVectorOps::reverseCurve(back);
            curve(back);
        }
        firstL = pieces.left[0];
        firstR = pieces.right[0];
        lastL = pieces.left[pieces.count - 1];
        lastR = pieces.right[pieces.count - 1];
    }
    const SCURVE &left = firstL, &right = firstR;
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
    previousLeft = currentLeft = lastL;
    previousRight = currentRight = lastR;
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

void EdgeBuilder::arc(SPOINT p, SPOINT q, SPOINT c, bool halfCircle) {
    if (approxDistance(p, q) < 5) {
        line(p, q);
        return;
    }
    const int64_t full = int64_t(360) << 16;
    const int64_t angleP = angleBetween(p, c);
    const int64_t angleQ = angleBetween(q, c);
    int64_t sweep = (angleP - angleQ) % full;
    if (sweep < 0) sweep += full;
    // Offsets rounded to subpixels put a cap's two ends a little off
    // opposite each other: its sweep may pass 180° by a few degrees, which
    // still goes round the outside of the line's end.
    const int64_t widest = int64_t(halfCircle ? 270 : 180) << 16;
    if (sweep <= (int64_t(1) << 16) || sweep > widest) {
        line(p, q);
        return;
    }
    const int64_t k = std::max<int64_t>(1, (sweep + (int64_t(44) << 16)) / (int64_t(45) << 16));
    const int64_t piece = sweep / k;
    // The arc's radius is half the width, the odd subpixel of an odd width
    // included, as the sides' offsets have it.
    const double half = width / 2.0;
    int32_t distance = 0;
    if (width > 1) {
        const int32_t cosine = fixedCosDegrees(int32_t(piece / 2), 16, 16);
        distance = roundToInt32(cosine > 0 ? half * 65536.0 / double(cosine) : half);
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
        arc(p, q, centre, true);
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
            arc(top, bottom, centre, true);
        else if (startCap == 2)
            line({leftX, top.y}, {leftX, bottom.y});
        if (endCap == 0) {
            arc(bottom, top, centre, true);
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
