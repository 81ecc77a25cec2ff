#include "player/fonts/engine/CffOutlineBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

bool samePoint(BuilderPoint a, BuilderPoint b) {
    return a.x == b.x && a.y == b.y;
}

BuilderPoint offsetPoint(BuilderPoint p, BuilderPoint o) {
    return BuilderPoint{wrapFixed(int64_t(p.x) + o.x), wrapFixed(int64_t(p.y) + o.y)};
}

int64_t absWide(int64_t v) {
    return v < 0 ? -v : v;
}

// The map's record and the edges in use (not the whole edge array).
void copyHintMap(HintMap* to, const HintMap* from) {
    std::memcpy(to, from, offsetof(HintMap, edges) + from->count * sizeof(HintEdge));
}

void buildActiveMap(OutlineBuilder* b) {
    if (!b->hinting || !b->hstems || !b->mask) {
        b->active.valid = 1;
        return;
    }
    buildHintMap(&b->active, b->hstems, b->vstems, b->mask, b->yOffset, false);
}

void emitTo(OutlineBuilder* b, OutlineHandler handler, int32_t kind, const BuilderPoint* points, int n) {
    OutlineSegment s{};
    s.kind = kind;
    s.x0 = b->device.x;
    s.y0 = b->device.y;
    Fixed* out = &s.x1;
    for (int i = 0; i < n; ++i) {
        out[2 * i] = points[i].x;
        out[2 * i + 1] = points[i].y;
    }
    handler(b->sink, &s);
    b->device = points[n - 1];
}

void startContour(OutlineBuilder* b, BuilderPoint start) {
    if (!b->active.valid) {
        buildActiveMap(b);
        copyHintMap(&b->contourStart, &b->active);
    }
    BuilderPoint p = transformPoint(b, &b->active, start.x, start.y);
    emitTo(b, b->sink->moveTo, OutlineMoveTo, &p, 1);
    b->firstOffset = start;
}

// Emits the pending segment, joined to the next one (which starts at
// *nextStart and heads for nextSecond); the join may move *nextStart.
void emitPrevious(OutlineBuilder* b, HintMap* map, BuilderPoint* nextStart, BuilderPoint nextSecond,
                  bool closing) {
    BuilderPoint* end = b->previousKind == OutlineLineTo ? &b->previous[1] : &b->previous[3];
    BuilderPoint before = b->previousBefore;
    bool joined = false;
    // Closing, the next segment was sent long ago from its own start: the
    // bevel goes back there.
    const BuilderPoint sentStart = *nextStart;
    if (!samePoint(*nextStart, *end)) {
        BuilderPoint at;
        if (intersectOffsets(b, before, *end, *nextStart, nextSecond, &at)) {
            *end = at;
            *nextStart = at;
            joined = true;
        }
    }
    if (b->previousKind == OutlineCubicTo) {
        BuilderPoint p[3] = {transformPoint(b, map, b->previous[1].x, b->previous[1].y),
                             transformPoint(b, map, b->previous[2].x, b->previous[2].y),
                             transformPoint(b, map, end->x, end->y)};
        emitTo(b, b->sink->cubicTo, OutlineCubicTo, p, 3);
    } else {
        BuilderPoint p = transformPoint(b, map, end->x, end->y);
        emitTo(b, b->sink->lineTo, OutlineLineTo, &p, 1);
    }
    if (!joined || closing) {
        const BuilderPoint target = closing ? sentStart : *nextStart;
        BuilderPoint p = transformPoint(b, map, target.x, target.y);
        if (!samePoint(p, b->device)) emitTo(b, b->sink->lineTo, OutlineLineTo, &p, 1); // a bevel
    }
    b->previousPending = 0;
}

// Starts or continues the contour with a segment whose offset start is
// `start` and whose join direction runs to `second`.
void beginSegment(OutlineBuilder* b, BuilderPoint* start, BuilderPoint second) {
    if (b->firstSegment) {
        startContour(b, *start);
        b->firstSegment = 0;
        b->pendingClose = 1;
        b->firstSegmentEnd = second;
    }
    if (b->previousPending) emitPrevious(b, &b->active, start, second, false);
}

void afterSegment(OutlineBuilder* b) {
    b->previousPending = 1;
    if (b->hinting && b->mask && b->mask->changed) buildActiveMap(b);
}

} // namespace

void initOutlineBuilder(OutlineBuilder* b, FontAllocator* allocator, int32_t* err, OutlineSink* sink,
                        const CffGlyphTransform* t, const CffGlyphStyle* style) {
    // Zero but for the three maps' edges, most of the builder's bytes, which
    // are read only below their maps' counts.
    b->sink = nullptr;
    for (HintMap* map : {&b->active, &b->contourStart, &b->initial})
        std::memset(map, 0, offsetof(HintMap, edges));
    auto* rest = reinterpret_cast<unsigned char*>(&b->moves);
    std::memset(rest, 0, size_t(reinterpret_cast<unsigned char*>(b + 1) - rest));
    b->sink = sink;
    b->moves.init(allocator, err, sizeof(HintMove));
    b->xScale = t->xScale;
    b->shear = t->shear;
    b->yScale = t->yScale;
    b->r11 = t->cosine;
    b->r12 = t->sine;
    b->r21 = t->explicitRows ? t->r21 : -t->sine;
    b->r22 = t->explicitRows ? t->r22 : t->cosine;
    if (t->oversampling > 1) {
        b->r11 = wrapFixed(int64_t(b->r11) * t->oversampling);
        b->r21 = wrapFixed(int64_t(b->r21) * t->oversampling);
    }
    auto unit = [](Fixed r) { return r == kFixedOne || r == -kFixedOne; };
    b->unturned = unit(b->r11) && unit(b->r22) && b->r12 == 0 && b->r21 == 0;
    b->originX = t->originX;
    b->originY = t->originY;
    b->device = BuilderPoint{t->originX, t->originY};
    b->firstSegment = 1;
    b->snapTolerance = 6554; // 0.1 unit
    if (style) {
        b->hinting = style->hinting;
        b->zones = style->zones;
        b->xDarkening = style->xDarkening;
        b->yDarkening = style->yDarkening;
        b->reversed = style->reversed;
        b->yOffset = style->yOffset;
        b->darkeningActive = style->xDarkening != 0 || style->yDarkening != 0;
        int64_t limit = 2 * std::max(absWide(style->xDarkening), absWide(style->yDarkening));
        b->joinLimit = limit > INT32_MAX ? INT32_MAX : static_cast<Fixed>(limit);
    }
    initHintMap(&b->initial, b->zones, &b->initial, &b->moves, b->yScale, b->hinting);
    initHintMap(&b->active, b->zones, &b->initial, &b->moves, b->yScale, b->hinting);
    initHintMap(&b->contourStart, b->zones, &b->initial, &b->moves, b->yScale, b->hinting);
}

void releaseOutlineBuilder(OutlineBuilder* b) {
    b->moves.release();
}

void useBuilderMoves(OutlineBuilder* b, FontArray* moves) {
    b->active.moves = b->contourStart.moves = b->initial.moves = moves;
}

void attachBuilderHints(OutlineBuilder* b, FontArray* hstems, FontArray* vstems, HintMask* mask) {
    b->hstems = hstems;
    b->vstems = vstems;
    b->mask = mask;
}

void builderCounterMask(OutlineBuilder* b, HintMask* counters) {
    if (!b->hinting || !b->hstems || !counters->valid) return;
    // The counter map lives only while it settles its stems.
    HintMap counter;
    initHintMap(&counter, b->zones, &b->initial, b->active.moves, b->yScale, true);
    buildHintMap(&counter, b->hstems, b->vstems, counters, b->yOffset, false);
}

BuilderPoint transformPoint(OutlineBuilder* b, HintMap* map, Fixed x, Fixed y) {
    Fixed sx = wrapFixed(int64_t(fixedMul(b->xScale, x)) + fixedMul(b->shear, y));
    Fixed sy = mapCoordinate(map, y);
    if (b->unturned) {
        // The rotation's products with 1, -1 and 0, as fixedMul makes them.
        return BuilderPoint{wrapFixed(OutlineMove::signedBy(sx, b->r11 < 0) + b->originX),
                            wrapFixed(OutlineMove::signedBy(sy, b->r22 < 0) + b->originY)};
    }
    return BuilderPoint{wrapFixed(int64_t(fixedMul(b->r11, sx)) + fixedMul(b->r21, sy) + b->originX),
                        wrapFixed(int64_t(fixedMul(b->r12, sx)) + fixedMul(b->r22, sy) + b->originY)};
}

namespace {

BuilderPoint directionOffset(const OutlineBuilder* b, BuilderPoint from, BuilderPoint to) {
    int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    if (b->reversed) {
        dx = -dx;
        dy = -dy;
    }
    const Fixed DX = b->xDarkening, DY = b->yDarkening;
    if (2 * absWide(dy) < dx) return BuilderPoint{0, 0};
    if (2 * absWide(dy) < -dx) return BuilderPoint{0, wrapFixed(2 * int64_t(DY))};
    if (2 * absWide(dx) < dy) return BuilderPoint{DX, DY};
    if (2 * absWide(dx) < -dy) return BuilderPoint{-DX, DY};
    const Fixed x = fixedMul(dy >= 0 ? 45875 : -45874, DX);
    const Fixed y = fixedMul(dx >= 0 ? 19661 : 111411, DY);
    return BuilderPoint{x, y};
}

} // namespace

BuilderPoint segmentOffset(OutlineBuilder* b, BuilderPoint from, BuilderPoint to) {
    if (!b->darkeningActive) return BuilderPoint{0, 0};
    accumulateSignedArea(&b->sink->bounds, from.x, from.y, to.x, to.y);
    return directionOffset(b, from, to);
}

bool intersectOffsets(const OutlineBuilder* b, BuilderPoint a0, BuilderPoint a1, BuilderPoint b0,
                      BuilderPoint b1, BuilderPoint* out) {
    auto units = [](int64_t v) { return (v + 16) >> 5; };
    const int64_t ax = units(int64_t(a1.x) - a0.x), ay = units(int64_t(a1.y) - a0.y);
    const int64_t bx = units(int64_t(b1.x) - b0.x), by = units(int64_t(b1.y) - b0.y);
    const int64_t cx = units(int64_t(b0.x) - a0.x), cy = units(int64_t(b0.y) - a0.y);
    const int64_t denominator = ax * by - ay * bx;
    if (denominator == 0) return false;
    const int64_t numerator = cx * by - cy * bx;
    // I = a0 + t (a1 - a0), t = numerator / denominator, in exact wide
    // arithmetic: 64 bits where the product fits them (the quotient is the
    // same), 128 where it does not.
    auto along = [numerator, denominator](Fixed from, Fixed to) -> __int128 {
        int64_t product;
        if (!__builtin_mul_overflow(int64_t(to) - from, numerator, &product) && product != INT64_MIN)
            return __int128(from) + product / denominator;
        return __int128(from) + __int128(int64_t(to) - from) * numerator / denominator;
    };
    const __int128 ix = along(a0.x, a1.x);
    const __int128 iy = along(a0.y, a1.y);
    if (ix > INT32_MAX || ix < INT32_MIN || iy > INT32_MAX || iy < INT32_MIN) return false;
    BuilderPoint at{static_cast<Fixed>(ix), static_cast<Fixed>(iy)};
    const Fixed snap = b->snapTolerance;
    auto snapTo = [snap](Fixed* v, Fixed line) {
        if (absWide(int64_t(*v) - line) <= snap) *v = line;
    };
    if (a0.x == a1.x) snapTo(&at.x, a0.x);
    if (a0.y == a1.y) snapTo(&at.y, a0.y);
    if (b0.x == b1.x) snapTo(&at.x, b0.x);
    if (b0.y == b1.y) snapTo(&at.y, b0.y);
    const int64_t midX = (int64_t(a1.x) + b0.x) / 2, midY = (int64_t(a1.y) + b0.y) / 2;
    if (absWide(at.x - midX) > b->joinLimit || absWide(at.y - midY) > b->joinLimit) return false;
    *out = at;
    return true;
}

void builderMoveTo(OutlineBuilder* b, Fixed x, Fixed y) {
    builderClose(b);
    b->startX = b->x = x;
    b->startY = b->y = y;
    b->firstSegment = 1;
    if (!b->hinting) return;
    if (!b->active.valid || (b->mask && b->mask->changed)) buildActiveMap(b);
    copyHintMap(&b->contourStart, &b->active);
}

void builderLineTo(OutlineBuilder* b, Fixed x, Fixed y) {
    if (x == b->x && y == b->y) return;
    const BuilderPoint from{b->x, b->y}, to{x, y};
    const BuilderPoint o = segmentOffset(b, from, to);
    BuilderPoint start = offsetPoint(from, o);
    const BuilderPoint end = offsetPoint(to, o);
    beginSegment(b, &start, end);
    b->previousKind = OutlineLineTo;
    b->previous[0] = start;
    b->previous[1] = end;
    b->previousBefore = start;
    afterSegment(b);
    b->x = x;
    b->y = y;
}

void builderCurveTo(OutlineBuilder* b, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    const BuilderPoint p0{b->x, b->y}, p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    // A control point on its end point gives its leg no direction: the leg
    // takes the direction of the curve's next (or previous) distinct point.
    const BuilderPoint lead = !samePoint(p0, p1) ? p1 : !samePoint(p0, p2) ? p2 : p3;
    const BuilderPoint tail = !samePoint(p2, p3) ? p2 : !samePoint(p1, p3) ? p1 : p0;
    BuilderPoint o1{0, 0}, o3{0, 0};
    if (b->darkeningActive) {
        accumulateSignedArea(&b->sink->bounds, p0.x, p0.y, x1, y1);
        accumulateSignedArea(&b->sink->bounds, x1, y1, x2, y2);
        accumulateSignedArea(&b->sink->bounds, x2, y2, x3, y3);
        o1 = directionOffset(b, p0, lead);
        o3 = directionOffset(b, tail, p3);
    }
    BuilderPoint start = offsetPoint(p0, o1);
    const BuilderPoint c1 = offsetPoint(p1, o1);
    beginSegment(b, &start, samePoint(start, c1) ? offsetPoint(lead, o1) : c1);
    b->previousKind = OutlineCubicTo;
    b->previous[0] = start;
    b->previous[1] = c1;
    b->previous[2] = offsetPoint(p2, o3);
    b->previous[3] = offsetPoint(p3, o3);
    b->previousBefore = samePoint(b->previous[2], b->previous[3]) ? offsetPoint(tail, o3) : b->previous[2];
    afterSegment(b);
    b->x = x3;
    b->y = y3;
}

void builderClose(OutlineBuilder* b) {
    if (!b->pendingClose) return;
    builderLineTo(b, b->startX, b->startY);
    if (b->previousPending) {
        BuilderPoint first = b->firstOffset;
        emitPrevious(b, &b->contourStart, &first, b->firstSegmentEnd, true);
    }
    b->firstSegment = 1;
    b->pendingClose = 0;
    b->previousPending = 0;
}

} // namespace fonts
