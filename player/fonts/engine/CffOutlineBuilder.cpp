#include "player/fonts/engine/CffOutlineBuilder.h"

namespace fonts {

namespace {

int32_t wrapBuilderSum(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

void transformPoint(const CffOutlineBuilder* b, Fixed x, Fixed y, Fixed* outX, Fixed* outY) {
    const CffGlyphTransform& t = b->transform;
    Fixed sx = wrapBuilderSum(int64_t(fixedMul(t.xScale, x)) + fixedMul(t.shear, y));
    Fixed sy = fixedMul(t.yScale, y);
    *outX = wrapBuilderSum(int64_t(fixedMul(t.cosine, sx)) - fixedMul(t.sine, sy) + t.originX);
    *outY = wrapBuilderSum(int64_t(fixedMul(t.sine, sx)) + fixedMul(t.cosine, sy) + t.originY);
}

void startContour(CffOutlineBuilder* b) {
    OutlineSegment s{};
    s.kind = OutlineMoveTo;
    s.x0 = b->deviceX;
    s.y0 = b->deviceY;
    transformPoint(b, b->startX, b->startY, &s.x1, &s.y1);
    b->sink->moveTo(b->sink, &s);
    b->deviceX = s.x1;
    b->deviceY = s.y1;
    b->firstSegment = 0;
    b->pendingClose = 1;
}

} // namespace

void initOutlineBuilder(CffOutlineBuilder* b, OutlineSink* sink, const CffGlyphTransform* transform) {
    *b = CffOutlineBuilder{};
    b->sink = sink;
    b->transform = *transform;
    b->firstSegment = 1;
    b->deviceX = transform->originX;
    b->deviceY = transform->originY;
}

void builderMoveTo(CffOutlineBuilder* b, Fixed x, Fixed y) {
    builderClose(b);
    b->startX = b->x = x;
    b->startY = b->y = y;
    b->firstSegment = 1;
}

void builderLineTo(CffOutlineBuilder* b, Fixed x, Fixed y) {
    if (x == b->x && y == b->y) return;
    if (b->firstSegment) startContour(b);
    OutlineSegment s{};
    s.kind = OutlineLineTo;
    s.x0 = b->deviceX;
    s.y0 = b->deviceY;
    transformPoint(b, x, y, &s.x1, &s.y1);
    b->sink->lineTo(b->sink, &s);
    b->deviceX = s.x1;
    b->deviceY = s.y1;
    b->x = x;
    b->y = y;
}

void builderCurveTo(CffOutlineBuilder* b, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    if (b->firstSegment) startContour(b);
    OutlineSegment s{};
    s.kind = OutlineCubicTo;
    s.x0 = b->deviceX;
    s.y0 = b->deviceY;
    transformPoint(b, x1, y1, &s.x1, &s.y1);
    transformPoint(b, x2, y2, &s.x2, &s.y2);
    transformPoint(b, x3, y3, &s.x3, &s.y3);
    b->sink->cubicTo(b->sink, &s);
    b->deviceX = s.x3;
    b->deviceY = s.y3;
    b->x = x3;
    b->y = y3;
}

void builderClose(CffOutlineBuilder* b) {
    if (!b->pendingClose) return;
    builderLineTo(b, b->startX, b->startY);
    b->pendingClose = 0;
    b->firstSegment = 1;
}

} // namespace fonts
