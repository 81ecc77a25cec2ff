// The shape drawing's walk over a graphics command list, reduced to what the
// tests draw, painting the list's fills and strokes into a raster scene; and
// an owner node that only answers its content version.
#pragma once

#include "RasterFixture.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {

class PlainOwner : public CommandListOwner {
public:
    void invalidate(uint32_t) override {}
    void freeContent() override {}
    int32_t contentVersion() const override { return version; }
    bool uses3DPath() const override { return false; }
    void markThreeDChanged(uint32_t) override {}
    BitmapObserver* bitmapObserver() override { return nullptr; }
    HXgc::GC* collector() const override { return nullptr; }
    SRECT graphicsFillBounds() override { return SRECT{}; }
    int32_t version = 13;
};

// The shape drawing's walk, reduced to what the tests record: solid fills,
// bitmap fills of one store, line styles, moves, lines, curves, cubics,
// paths and triangles, painted into the scene.
struct Walk {
    // displayList: the GPU flags edge building reads (readback mode), or null.
    Walk(RasterScene& s, GraphicsCommandList& l, const MATRIX& m, EdgeDisplayList* displayList = nullptr)
        : scene(s), list(l), sink(&s.host, displayList, &fillHead),
          builder(&s.host, displayList, &strokeHead, 0, 0) {
        sink.rule = REdge::kRuleEvenOdd;
        c.matrix = m;
        c.fillEdges[0] = &sink;
        c.builders[0] = &builder;
        c.edge = &edge;
        c.line = &line;
        c.fillCounter = &counter;
        c.fillList = &fills;
        c.raster = &s.context;
    }
    ~Walk() {
        REdge::freeList(fillHead);
        REdge::freeList(strokeHead);
        for (RColor* f = fills; f;) {
            RColor* next = f->next;
            delete f;
            f = next;
        }
    }
    RColor* solid(uint32_t rgb, uint32_t alpha) {
        auto* f = new RColor();
        f->setSolid(nullptr, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(alpha));
        f->next = fills;
        fills = f;
        f->orderKey = uint32_t(counter++);
        f->setup(&scene.context);
        return f;
    }
    void finishStroke() {
        if (line.lineStyleApplied) builder.finishPath();
        line.lineStyleApplied = 0;
    }
    // The shape drawing closes a fill subpath only when the open fill has edges.
    void closeFill() {
        for (REdge* e = fillHead; e; e = e->next)
            if (e->fill1 == c.fill) {
                GraphicsEdges::closeFillSubpath(c);
                return;
            }
    }
    void run() {
        GraphicsRecord r = list.firstRecord();
        for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next()) {
            switch (r.opcode()) {
            case GraphicsRecord::kSolidFill:
                closeFill();
                edge.fillActive = r.u8(4) ? 0 : 1;
                if (edge.fillActive) c.fill = sink.fill1 = solid(r.u32(8), r.u16(6) / 100);
                break;
            case GraphicsRecord::kBitmapFill: {
                closeFill();
                auto* f = new RColor();
                f->setBitmap(nullptr, bitmap, r.u8(6) ? 1 : 0, MATRIX(), MATRIX());
                f->next = fills;
                fills = f;
                f->orderKey = uint32_t(counter++);
                c.fill = sink.fill1 = f;
                edge.fillActive = 1;
                break;
            }
            case GraphicsRecord::kLineStyle: {
                finishStroke();
                line.lineActive = r.u8(2) ? 0 : 1;
                line.lineFlags = r.u16(6);
                line.miterLimit = int16_t(r.u16(4));
                GraphicsEdges::lineWidth(nullptr, r.u16(8), line.lineFlags, c.matrix, c.sampleFactor(), false,
                                         line.width, line.twinWidth);
                c.lineFill = solid(r.u32(12), r.u16(10) / 100);
                break;
            }
            case GraphicsRecord::kMoveTo:
                closeFill();
                finishStroke();
                if (!r.u8(2)) {
                    edge.subpathStart = SPOINT{r.i32(4), r.i32(8)};
                    c.matrix.transformPoint(edge.subpathStart, edge.current);
                }
                break;
            case GraphicsRecord::kLineTo:
                GraphicsEdges::emitSegment(GraphicsEdges::kLine, SPOINT{}, SPOINT{r.i32(4), r.i32(8)},
                                           r.u8(3), c);
                break;
            case GraphicsRecord::kCurveTo:
                GraphicsEdges::emitSegment(GraphicsEdges::kCurve, SPOINT{r.i32(4), r.i32(8)},
                                           SPOINT{r.i32(12), r.i32(16)}, true, c);
                break;
            case GraphicsRecord::kCubicTo:
                GraphicsEdges::emitCubic(r, c);
                break;
            case GraphicsRecord::kPath:
                GraphicsEdges::emitPath(r, *list.pathData(), c);
                break;
            case GraphicsRecord::kTriangles:
                GraphicsEdges::emitTriangles(r, *list.pathData(), c);
                break;
            case GraphicsRecord::kEndFill:
                closeFill();
                edge.fillActive = 0;
                break;
            default:
                break;
            }
        }
        closeFill();
        finishStroke();
    }
    // The fill edges followed by the stroke edges, as one list.
    REdge* allEdges() {
        REdge* all = fillHead;
        if (!all) {
            all = strokeHead;
        } else {
            REdge* tail = all;
            while (tail->next) tail = tail->next;
            tail->next = strokeHead;
        }
        fillHead = all;
        strokeHead = nullptr;
        return all;
    }
    // Paints fills and strokes as one shape.
    void paint() {
        for (RColor* f = fills; f; f = f->next) f->setup(&scene.context);
        REdge* all = allEdges();
        if (all) scene.context.addShape(all, fills, nullptr, nullptr);
        paintBits(scene.context);
    }

    RasterScene& scene;
    GraphicsCommandList& list;
    REdge* fillHead = nullptr;
    REdge* strokeHead = nullptr;
    EdgeSink sink;
    EdgeBuilder builder;
    GraphicsEdgeState edge;
    GraphicsLineState line;
    int32_t counter = 1;
    RColor* fills = nullptr;
    GraphicsEdgeContext c;
    SBitmapCore* bitmap = nullptr;
};

// Twips to device pixels at factor aa.
inline MATRIX twipsToSamples(int32_t aa) {
    return MATRIX::floating(0.05f * float(aa), 0, 0, 0.05f * float(aa));
}

} // namespace player
