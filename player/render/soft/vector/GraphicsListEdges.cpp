// The replay of a command list into rasterizer input: fill records, fill
// edges and strokes, with an optional scale-9 twin of every edge.
#include <algorithm>

#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {

// The gradient flags word: the focal ratio in the low 9 bits, the spread
// and interpolation nibble above bit 9.
constexpr uint32_t kListFocalBits = 0x1FF;
constexpr int32_t kListSpreadShift = 9;
constexpr uint16_t kListLinearGradient = 1;

bool listAlphaLowered(const ColorTransform& t) {
    return t.flags && (t.aMul < 256 || t.aAdd < 0);
}

// Everything one replay keeps across records.
struct ListReplay {
    ListReplay(const GraphicsEdgeTarget& t, const MATRIX& m, const PointMapper* mapper)
        : target(t), plain(t.player, t.displayList, t.edges), mapped(t.player, t.displayList, t.edges),
          plainStroke(t.player, t.displayList, t.edges, 0, 0),
          mappedStroke(t.player, t.displayList, t.edges, 0, 0) {
        c.matrix = m;
        c.mapper = mapper;
        c.fillEdges[0] = &plain;
        c.fillEdges[1] = mapper ? &mapped : nullptr;
        c.builders[0] = &plainStroke;
        c.builders[1] = mapper ? &mappedStroke : nullptr;
        c.edge = &edge;
        c.line = &line;
        c.fillCounter = &order;
        c.fillList = t.colors;
        c.raster = t.raster;
        c.contentVersion = t.player ? t.player->contentVersion() : 13;
        c.gpuStrokes = t.displayList && t.displayList->gpuStrokes();
        c.lineFill = nullptr;
        if (t.raster) plainStroke.minWidth = mappedStroke.minWidth = std::max(t.raster->aaFactor, 1);
        for (EdgeSink* s : {static_cast<EdgeSink*>(&plain), static_cast<EdgeSink*>(&mapped)})
            s->rule = REdge::kRuleEvenOdd;
    }

    const GraphicsEdgeTarget& target;
    EdgeSink plain, mapped;
    EdgeBuilder plainStroke, mappedStroke;
    GraphicsEdgeState edge;
    GraphicsLineState line;
    GraphicsEdgeContext c;
    int32_t order = 0;
    // The line colours and line fills before their first segment.
    RColor scratch{true};
};

void setOpenFill(ListReplay& r, RColor* fill) {
    r.c.fill = fill;
    for (EdgeSink* s : {&r.plain, &r.mapped}) {
        s->fill1 = fill;
        s->fill2 = nullptr;
    }
    r.edge.fillActive = fill ? 1 : 0;
    r.edge.fillEdgesAdded = 0;
}

// The straight segment back to the subpath start, fill edges only.
void closeOpenSubpath(ListReplay& r) {
    GraphicsEdgeState& e = r.edge;
    if (!e.fillActive) return;
    SPOINT start;
    r.c.matrix.transformPoint(e.subpathStart, start);
    if (start == e.current) return;
    SCURVE back;
    back.setLine(e.current, start);
    REdge::add(r.plain, back);
    if (r.c.mapper) {
        SPOINT twinStart;
        r.c.matrix.transformPoint(r.c.mapper->map(e.subpathStart), twinStart);
        SCURVE twin;
        twin.setLine(e.currentTwin, twinStart);
        REdge::add(r.mapped, twin);
        e.currentTwin = twinStart;
    }
    e.current = start;
    e.closed = 1;
}

void finishOpenStroke(ListReplay& r) {
    if (!r.line.lineStyleApplied) return;
    r.plainStroke.finishPath();
    if (r.c.mapper) r.mappedStroke.finishPath();
    r.line.lineStyleApplied = 0;
}

// The fill of a fill record (kinds 0, 1, 8, 9) into fill; false when the
// record opens no fill (no-fill flag).
bool readListFill(const GraphicsRecord& rec, RColor& fill, const ColorTransform& ct, ListReplay& r) {
    switch (rec.opcode()) {
    case GraphicsRecord::kSolidFill: {
        if (rec.u8(4) && !rec.u8(5)) return false;
        const uint32_t rgb = rec.u32(8);
        fill.setSolid(&ct, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(rec.u16(6) / 100));
        return true;
    }
    case GraphicsRecord::kGradientFill: {
        if (rec.u8(4) && !rec.u8(5)) return false;
        const auto* matrix = rec.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
        const auto* stops = rec.pointer<GradientRecord>(GraphicsRecord::kSecondPointer);
        const uint32_t flags = rec.u32(GraphicsRecord::kThirdPointer);
        fill.setGradient(&ct, rec.u16(6) == kListLinearGradient, uint8_t((flags >> kListSpreadShift) & 0xF),
                         int32_t(flags & kListFocalBits), matrix ? *matrix : MATRIX::identity(false),
                         stops ? *stops : GradientRecord{});
        if (listAlphaLowered(ct)) fill.blend = 1;
        if (r.c.raster && !r.c.mapper)
            GraphicsEdges::prepareGradientFillMatrix(fill, *r.c.raster, r.c.matrix, nullptr);
        return true;
    }
    case GraphicsRecord::kBitmapFill: {
        const auto* matrix = rec.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
        const auto* ref = rec.pointer<BitmapFillRef>(GraphicsRecord::kSecondPointer);
        BitmapDataCore* data = ref ? ref->bitmap : nullptr;
        SBitmapCore* bitmap = data;
        if (data && !data->bits()) {
            SBitmapCore* shared = data->sharedStore();
            if (shared && shared->bits()) {
                bitmap = shared;
            } else {
                data->ensureOwnPixels();
            }
        }
        if (!bitmap) {
            fill.setSolid(&ct, 255, 0, 0, 255);
            return true;
        }
        const uint8_t style =
            uint8_t((rec.u8(6) ? BitmapFillData::kClamp : 0) | (rec.u8(7) ? 0 : BitmapFillData::kHardEdges));
        fill.setBitmap(&ct, bitmap, style, matrix ? *matrix : MATRIX::identity(false),
                       MATRIX::identity(false));
        if (r.c.raster && !r.c.mapper)
            GraphicsEdges::prepareBitmapFillMatrix(fill, *r.c.raster, r.c.contentVersion, r.c.matrix,
                                                   nullptr);
        return true;
    }
    default:
        // Shader fills without a compiled program paint as solid red.
        fill.setSolid(&ct, 255, 0, 0, 255);
        return true;
    }
}

} // namespace

void GraphicsCommandList::buildEdges(CommandListOwner* owner, const MATRIX& matrix, const ColorTransform& ct,
                                     const GraphicsEdgeTarget& target, bool forHitTest, bool fillsOnly,
                                     const PointMapper* mapper, bool boundsOnly) {
    (void)owner;
    ListReplay r(target, matrix, mapper);
    if (mapper) {
        for (EdgeSink* s : {static_cast<EdgeSink*>(&r.plain), static_cast<EdgeSink*>(&r.plainStroke)})
            s->boundsFlags = EdgeSink::kMeasureOnly | EdgeSink::kPaintFillBounds;
        for (EdgeSink* s : {static_cast<EdgeSink*>(&r.mapped), static_cast<EdgeSink*>(&r.mappedStroke)})
            s->boundsFlags = EdgeSink::kStrokeBounds;
    } else if (boundsOnly) {
        for (EdgeSink* s : {static_cast<EdgeSink*>(&r.plain), static_cast<EdgeSink*>(&r.plainStroke)})
            s->boundsFlags = EdgeSink::kMeasureOnly | EdgeSink::kAllFillBounds;
    }
    r.c.noStroke = fillsOnly;
    matrix.transformPoint({0, 0}, r.edge.current);
    if (mapper) matrix.transformPoint(mapper->map(SPOINT{0, 0}), r.edge.currentTwin);
    RColor* const stop = target.colors ? *target.colors : nullptr;

    GraphicsRecord rec = recordCount_ ? firstRecord() : GraphicsRecord(nullptr);
    for (uint32_t i = 0; i < recordCount_; ++i, rec = rec.next()) {
        const uint8_t op = rec.opcode();
        switch (op) {
        case GraphicsRecord::kSolidFill:
        case GraphicsRecord::kGradientFill:
        case GraphicsRecord::kBitmapFill:
        case GraphicsRecord::kShaderFill: {
            if (rec.u8(5)) {
                // A line fill: the stroke's fill from its next segment on.
                if (op == GraphicsRecord::kSolidFill || op == GraphicsRecord::kGradientFill)
                    finishOpenStroke(r);
                r.scratch.freeKindData();
                r.scratch.setType(RColor::kSolid);
                readListFill(rec, r.scratch, ct, r);
                break;
            }
            if (!r.edge.closed) closeOpenSubpath(r);
            setOpenFill(r, nullptr);
            auto* fill = new RColor();
            if (!readListFill(rec, *fill, ct, r)) {
                delete fill;
                break;
            }
            if (target.clipMask) {
                fill->freeKindData();
                fill->setType(RColor::kMask);
                fill->blend = 1;
            }
            fill->raster = target.raster;
            if (target.colors) {
                fill->next = *target.colors;
                *target.colors = fill;
            }
            fill->orderKey = uint32_t(r.order++);
            if (target.raster && !mapper && !forHitTest) fill->setup(target.raster);
            setOpenFill(r, fill);
            break;
        }
        case GraphicsRecord::kMoveTo: {
            if (r.edge.fillActive && !r.edge.closed && r.edge.fillEdgesAdded) closeOpenSubpath(r);
            finishOpenStroke(r);
            if (rec.u8(2)) break;
            r.edge.subpathStart = SPOINT{rec.i32(4), rec.i32(8)};
            matrix.transformPoint(r.edge.subpathStart, r.edge.current);
            if (mapper) matrix.transformPoint(mapper->map(r.edge.subpathStart), r.edge.currentTwin);
            r.edge.closed = 1;
            r.edge.fillEdgesAdded = 0;
            break;
        }
        case GraphicsRecord::kLineTo:
            GraphicsEdges::emitSegment(GraphicsEdges::kLine, SPOINT{}, SPOINT{rec.i32(4), rec.i32(8)},
                                       rec.u8(3), r.c);
            break;
        case GraphicsRecord::kCurveTo:
            GraphicsEdges::emitSegment(GraphicsEdges::kCurve, SPOINT{rec.i32(4), rec.i32(8)},
                                       SPOINT{rec.i32(12), rec.i32(16)}, true, r.c);
            break;
        case GraphicsRecord::kCubicTo:
            GraphicsEdges::emitCubic(rec, r.c);
            break;
        case GraphicsRecord::kLineStyle: {
            finishOpenStroke(r);
            if (rec.u8(2)) {
                r.line.lineActive = 0;
                r.c.lineFill = nullptr;
                break;
            }
            r.line.lineFlags = rec.u16(6);
            r.line.miterLimit = r.line.twinMiterLimit = int16_t(rec.u16(4));
            GraphicsEdges::lineWidth(mapper, int16_t(rec.u16(8)), r.line.lineFlags, matrix,
                                     r.c.sampleFactor(), r.c.gpuStrokes, r.line.width, r.line.twinWidth);
            const uint32_t rgb = rec.u32(12);
            r.scratch.freeKindData();
            r.scratch.setType(RColor::kSolid);
            r.scratch.setSolid(&ct, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb),
                               uint8_t(rec.u16(10) / 100));
            r.c.lineFill = &r.scratch;
            r.line.lineActive = 1;
            break;
        }
        case GraphicsRecord::kEndFill:
            if (r.edge.fillActive && !r.edge.closed && r.edge.fillEdgesAdded) closeOpenSubpath(r);
            setOpenFill(r, nullptr);
            break;
        case GraphicsRecord::kPath:
        case GraphicsRecord::kTriangles: {
            if (op == GraphicsRecord::kPath && pathData_) {
                GraphicsEdges::emitPath(rec, *pathData_, r.c);
            } else if (pathData_) {
                GraphicsEdges::emitTriangles(rec, *pathData_, r.c);
            }
            for (EdgeSink* s : {&r.plain, &r.mapped}) s->rule = REdge::kRuleEvenOdd;
            if (r.c.fill && r.edge.fillActive) {
                RColor* next = GraphicsEdges::copyFill(*r.c.fill, r.c);
                setOpenFill(r, next);
            } else {
                for (EdgeSink* s : {&r.plain, &r.mapped}) s->fill1 = r.c.fill;
            }
            break;
        }
        default:
            break;
        }
    }
    if (r.edge.fillActive && !r.edge.closed) {
        closeOpenSubpath(r);
        implicitlyClosed_ = true;
    }
    finishOpenStroke(r);
    if (mapper) GraphicsEdges::prepareFillMatrices(r.c, stop);
}

} // namespace player
