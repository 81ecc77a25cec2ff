#include "player/fonts/engine/OutlineSink.h"

#include "player/fonts/engine/OutlineFlattener.h"

#include <cstdlib>
#include <cstring>

namespace fonts {

namespace {

int32_t recordPointCount(int32_t kind) {
    switch (kind) {
    case OutlineQuadTo:
        return 2;
    case OutlineCubicTo:
        return 3;
    default:
        return 1;
    }
}

void streamQuadToCubic(OutlineSink* sink, const OutlineSegment* segment) {
    OutlineSegment cubic;
    quadraticToCubic(segment, &cubic);
    sink->cubicTo(sink, &cubic);
}

void streamFlattenCubic(OutlineSink* sink, const OutlineSegment* segment) {
    if (!flattenCubic(sink, segment, 0)) setFontError(sink->err, FontErrorCode::OutlineSinkFlatten);
}

void streamFlattenQuad(OutlineSink* sink, const OutlineSegment* segment) {
    OutlineSegment cubic;
    quadraticToCubic(segment, &cubic);
    streamFlattenCubic(sink, &cubic);
}

} // namespace

void resetBounds(OutlineBounds* b) {
    b->xMin = b->yMin = INT32_MAX;
    b->xMax = b->yMax = INT32_MIN;
    b->area = 0;
}

void accumulateSignedArea(OutlineBounds* b, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    uint64_t term = static_cast<uint64_t>(static_cast<int64_t>(x0) * y1 - static_cast<int64_t>(x1) * y0);
    b->area = static_cast<int64_t>(static_cast<uint64_t>(b->area) + term);
}

void initStreamSink(OutlineSink* sink, FontAllocator* allocator, int32_t* err) {
    std::memset(sink, 0, sizeof *sink);
    sink->allocator = allocator;
    sink->err = err;
    sink->spill.init(allocator, err, 4);
    resetBounds(&sink->bounds);
}

void releaseStreamSink(OutlineSink* sink) {
    sink->spill.release();
}

void beginStreamSink(OutlineSink* sink, GlyphOutline* outline, int32_t type) {
    sink->outline = outline;
    sink->buffer = reinterpret_cast<uint8_t*>(outline->buffer);
    sink->bufferSize = outline->buffer ? outline->bufferSize : 0;
    sink->cursor = sink->buffer;
    // The records are whole words; a buffer's last partial word is never reached
    // because a record is written only when it ends strictly before `end`.
    sink->end = sink->buffer ? sink->buffer + ((static_cast<uint64_t>(sink->bufferSize) + 3) & ~uint64_t(3))
                             : nullptr;
    sink->spilled = 0;
    sink->spill.clear();
    resetBounds(&sink->bounds);
    outline->moveCount = outline->lineCount = outline->quadCount = outline->cubicCount = 0;
    sink->moveTo = emitOutlineRecord;
    sink->lineTo = emitOutlineRecord;
    switch (type) {
    case 1:
        sink->quadTo = emitOutlineRecord;
        sink->cubicTo = cubicToQuadratics;
        break;
    case 2:
        sink->quadTo = streamQuadToCubic;
        sink->cubicTo = emitOutlineRecord;
        break;
    case 3:
        sink->quadTo = streamFlattenQuad;
        sink->cubicTo = streamFlattenCubic;
        break;
    default:
        sink->quadTo = emitOutlineRecord;
        sink->cubicTo = emitOutlineRecord;
        break;
    }
}

void finishStreamSink(OutlineSink* sink, FontAllocator* allocator, GlyphOutline* outline) {
    uint64_t written = sink->buffer ? static_cast<uint64_t>(sink->cursor - sink->buffer) / 4 : 0;
    uint64_t spilled = sink->spill.size();
    if (spilled) {
        uint64_t words = written + spilled;
        // Room for one record more than the glyph needs: a record is written
        // in place only when it ends before the buffer does, so the same glyph
        // fits the grown buffer the next time without another reallocation.
        const uint64_t bytes = words * 4 + kOutlineSlack;
        void* grown = bytes <= UINT32_MAX ? allocator->realloc(allocator, outline->buffer, bytes) : nullptr;
        if (!grown) {
            setFontError(sink->err, FontErrorCode::OutlineSinkGrow);
            return;
        }
        outline->buffer = static_cast<uint32_t*>(grown);
        outline->bufferSize = static_cast<uint32_t>(bytes);
        std::memcpy(outline->buffer + written, sink->spill.elements(), spilled * 4);
        sink->buffer = reinterpret_cast<uint8_t*>(outline->buffer);
        sink->cursor = sink->buffer + words * 4;
        sink->end = sink->cursor;
        sink->spill.clear();
        written = words;
    }
    outline->wordCount = static_cast<uint32_t>(written);
    if (boundsEmpty(&sink->bounds)) {
        outline->xMin = outline->yMin = outline->xMax = outline->yMax = 0;
    } else {
        outline->xMin = sink->bounds.xMin;
        outline->yMin = sink->bounds.yMin;
        outline->xMax = sink->bounds.xMax;
        outline->yMax = sink->bounds.yMax;
    }
}

void emitOutlineRecord(OutlineSink* sink, const OutlineSegment* s) {
    int32_t points = recordPointCount(s->kind);
    uint32_t words[7];
    words[0] = static_cast<uint32_t>(s->kind);
    const Fixed coords[6] = {s->x1, s->y1, s->x2, s->y2, s->x3, s->y3};
    for (int32_t i = 0; i < points * 2; ++i) words[1 + i] = static_cast<uint32_t>(coords[i]);
    int32_t count = 1 + points * 2;
    if (!sink->spilled && sink->cursor && sink->cursor + 28 < sink->end) {
        std::memcpy(sink->cursor, words, count * 4);
        sink->cursor += count * 4;
    } else {
        sink->spilled = 1;
        for (int32_t i = 0; i < count; ++i) sink->spill.append(&words[i]);
    }
    GlyphOutline* o = sink->outline;
    switch (s->kind) {
    case OutlineMoveTo:
        ++o->moveCount;
        return;
    case OutlineLineTo:
        ++o->lineCount;
        break;
    case OutlineQuadTo:
        ++o->quadCount;
        break;
    default:
        ++o->cubicCount;
        break;
    }
    for (int32_t i = 0; i < points; ++i) extendBounds(&sink->bounds, coords[2 * i], coords[2 * i + 1]);
}

void cubicToQuadratics(OutlineSink* sink, const OutlineSegment* s) {
    const int64_t p0[2] = {s->x0, s->y0}, p1[2] = {s->x1, s->y1};
    const int64_t p2[2] = {s->x2, s->y2}, p3[2] = {s->x3, s->y3};
    int32_t a[2], b[2], c[2];
    for (int i = 0; i < 2; ++i) {
        a[i] = flatten::wrap32(p3[i] - 3 * p2[i] + 3 * p1[i] - p0[i]);
        b[i] = flatten::wrap32(3 * p0[i] - 6 * p1[i] + 3 * p2[i]);
        c[i] = flatten::wrap32(3 * (p1[i] - p0[i]));
    }
    uint32_t g = static_cast<uint32_t>((uint64_t(maxAbs(a[0], a[1])) + 0xFFFF) >> 16);
    int32_t n = 15;
    for (int32_t k = 1; k < 15; ++k) {
        uint32_t limit = k == 1 ? 1 : 10u * k * k * k;
        if (limit >= g) {
            n = k;
            break;
        }
    }
    Fixed h = fixedDiv(kFixedOne, n * kFixedOne);
    int32_t half[2], quarter[2];
    for (int i = 0; i < 2; ++i) {
        half[i] = static_cast<int32_t>(p0[i] / 2);
        quarter[i] = fixedMul(c[i], h) / 4;
    }
    OutlineSegment piece;
    piece.kind = OutlineQuadTo;
    piece.x0 = s->x0;
    piece.y0 = s->y0;
    piece.x3 = piece.y3 = 0;
    Fixed t = 0;
    for (int32_t k = 1; k <= n; ++k) {
        t = flatten::wrap32(int64_t(t) + h);
        int32_t control[2], endPoint[2];
        for (int i = 0; i < 2; ++i) {
            Fixed offset =
                fixedMul(flatten::wrap32(
                             int64_t(fixedMul(flatten::wrap32(int64_t(fixedMul(a[i], t)) + b[i]), t)) + c[i]),
                         t);
            Fixed slope = fixedMul(
                flatten::wrap32(int64_t(fixedMul(
                                    flatten::wrap32(int64_t(fixedMul(flatten::wrap32(3 * int64_t(a[i])), t)) +
                                                    2 * int64_t(b[i])),
                                    t)) +
                                c[i]),
                h);
            int32_t nextHalf = static_cast<int32_t>((p0[i] + offset) / 2);
            int32_t nextQuarter = slope / 4;
            control[i] = flatten::wrap32(int64_t(quarter[i]) + half[i] + nextHalf - nextQuarter);
            endPoint[i] = flatten::wrap32(2 * int64_t(nextHalf));
            half[i] = nextHalf;
            quarter[i] = nextQuarter;
        }
        piece.x1 = control[0];
        piece.y1 = control[1];
        piece.x2 = k == n ? s->x3 : endPoint[0];
        piece.y2 = k == n ? s->y3 : endPoint[1];
        sink->quadTo(sink, &piece);
        // Each piece starts where the previous one ended.
        piece.x0 = piece.x2;
        piece.y0 = piece.y2;
    }
}

int32_t flattenCubic(OutlineSink* sink, const OutlineSegment* s, int32_t depth) {
    return flattenCubicTo(s, depth, [sink](const OutlineSegment& line) { sink->lineTo(sink, &line); });
}

} // namespace fonts
