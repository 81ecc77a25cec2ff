#include "player/render/soft/vector/GraphicsEdges.h"

#include <algorithm>
#include <cmath>

#include "player/foundation/ContentVersions.h"
#include "player/geometry/CurveSegment.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/fills/ProjectiveFill.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {

namespace {

constexpr int32_t kMaxCubicDepth = 5;
constexpr uint16_t kReservedLineFlag = 0x8;

FPOINT lerp(FPOINT a, FPOINT b) {
    return FPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

bool isDrawingCommand(int32_t command) {
    return command == GraphicsCommandList::kLineToCommand ||
           command == GraphicsCommandList::kCurveToCommand ||
           command == GraphicsCommandList::kWideLineToCommand ||
           command == GraphicsCommandList::kCubicCurveToCommand;
}

// The matrix in float form (a copy).
MATRIX floatCopy(const MATRIX& m) {
    MATRIX f = m;
    if (!f.floatForm()) f.toFloatInPlace();
    return f;
}

SPOINT toDevice(const MATRIX& floatMatrix, FPOINT p) {
    FPOINT out;
    floatMatrix.transformPointF(p, out);
    return SPOINT{roundToInt32(out.x), roundToInt32(out.y)};
}

// Hands the line style to the builders once per subpath.
void applyLineStyle(GraphicsEdgeContext& c, RColor* strokeFill) {
    GraphicsLineState& line = *c.line;
    if (line.lineStyleApplied) return;
    for (int i = 0; i < 2; ++i) {
        EdgeBuilder* b = c.builders[i];
        if (!b) continue;
        b->styleFlags = uint16_t(line.lineFlags & ~kReservedLineFlag);
        b->miterLimit = uint16_t(i == 0 ? line.miterLimit : line.twinMiterLimit);
        b->setLineStyle(i == 0 ? line.width : line.twinWidth, strokeFill);
    }
    line.lineStyleApplied = 1;
}

void strokeSegment(GraphicsEdgeContext& c, const SCURVE& segment, const SCURVE* twin) {
    if (c.noStroke) return;
    if (c.builders[0]) c.builders[0]->addSegment(segment);
    if (c.builders[1] && twin) c.builders[1]->addSegment(*twin);
}

void fillSegment(GraphicsEdgeContext& c, const SCURVE& segment, const SCURVE* twin) {
    if (c.fillEdges[0]) REdge::add(*c.fillEdges[0], segment);
    if (c.fillEdges[1] && twin) REdge::add(*c.fillEdges[1], *twin);
    c.edge->fillEdgesAdded = 1;
}

void finishStroke(GraphicsEdgeContext& c) {
    if (!c.line || !c.line->lineStyleApplied) return;
    for (EdgeBuilder* b : c.builders)
        if (b) b->finishPath();
    c.line->lineStyleApplied = 0;
}

// Kind data duplicated without what preparation took.
void duplicateKindData(RColor& to, const RColor& from) {
    switch (from.kind) {
    case RColor::kBitmap: {
        const BitmapFillData* d = from.bitmapData();
        to.setBitmap(&d->colorTransform, d->bitmap, d->style, d->fillMatrix, d->inverse);
        break;
    }
    case RColor::kGradient: {
        const GradientFillData* g = from.gradient();
        to.setType(RColor::kGradient);
        GradientFillData* copy = to.gradient();
        copy->type = g->type;
        copy->matrix = g->matrix;
        copy->inverse = g->inverse;
        copy->record = g->record;
        copy->spreadInterp = g->spreadInterp;
        copy->focal = g->focal;
        copy->ramps = g->ramps;
        break;
    }
    case RColor::kShader: {
        const ShaderFillData* s = from.shaderData();
        to.setType(RColor::kShader);
        ShaderFillData* copy = to.shaderData();
        copy->matrix = s->matrix;
        copy->inverse = s->inverse;
        copy->colorTransform = s->colorTransform;
        copy->originX = s->originX;
        copy->originY = s->originY;
        copy->shader = s->shader;
        break;
    }
    default:
        to.setType(from.kind);
        break;
    }
    to.color = from.color;
    to.blend = from.blend;
    to.blendParam = from.blendParam;
}

void linkFill(RColor* fill, GraphicsEdgeContext& c, bool setUp) {
    if (c.fillList) {
        fill->next = *c.fillList;
        *c.fillList = fill;
    }
    fill->orderKey = c.fillCounter ? uint32_t((*c.fillCounter)++) : 0;
    if (setUp && c.raster) fill->setup(c.raster);
}

} // namespace

int32_t GraphicsEdgeContext::sampleFactor() const {
    return raster && raster->aaFactor > 0 ? raster->aaFactor : 1;
}

// ---- Cubics

void splitCubic(const FPOINT p[4], FPOINT left[4], FPOINT right[4]) {
    const FPOINT p01 = lerp(p[0], p[1]), p12 = lerp(p[1], p[2]), p23 = lerp(p[2], p[3]);
    const FPOINT a = lerp(p01, p12), b = lerp(p12, p23), m = lerp(a, b);
    left[0] = p[0], left[1] = p01, left[2] = a, left[3] = m;
    right[0] = m, right[1] = b, right[2] = p23, right[3] = p[3];
}

void approximateCubic(const FPOINT p[4], int32_t depth, float tolerance, QuadList& out) {
    const FPOINT m{(p[0].x + 3 * p[1].x + 3 * p[2].x + p[3].x) / 8,
                   (p[0].y + 3 * p[1].y + 3 * p[2].y + p[3].y) / 8};
    const FPOINT q{2 * m.x - (p[0].x + p[3].x) / 2, 2 * m.y - (p[0].y + p[3].y) / 2};
    float error = 1, limit = 0;
    if (out.lastDepth == -1) {
        const float ex = p[1].x - (p[0].x / 3 + 2 * q.x / 3), ey = p[1].y - (p[0].y / 3 + 2 * q.y / 3);
        const float dx = out.a * ex + out.c * ey, dy = out.b * ex + out.d * ey;
        error = dx * dx + dy * dy;
        limit = (2 * tolerance) * (2 * tolerance);
    }
    if (depth == out.lastDepth || error < limit || depth >= kMaxCubicDepth) {
        if (out.count + 2 <= QuadList::kMaxPoints) {
            out.points[out.count++] = q;
            out.points[out.count++] = p[3];
        }
        out.lastDepth = depth;
        return;
    }
    FPOINT left[4], right[4];
    splitCubic(p, left, right);
    approximateCubic(left, depth + 1, tolerance, out);
    approximateCubic(right, depth + 1, tolerance, out);
}

namespace GraphicsEdges {

// ---- Line widths

void lineWidth(const PointMapper* mapper, int32_t t, uint16_t flags, const MATRIX& matrix,
               int32_t sampleFactor, bool gpuStrokes, int32_t& width, int32_t& twinWidth) {
    if (gpuStrokes) flags = 0;
    if (mapper) {
        width = matrix.transformWidth(t);
        twinWidth = mapper->concatenated(matrix).transformWidth(t);
        return;
    }
    const int32_t mode = flags & 6;
    if (mode == 0) {
        width = matrix.transformWidth(t);
        return;
    }
    if (mode == 6) {
        width = std::max<int32_t>(saturateToInt32(int64_t(t) * sampleFactor / 20), 1);
        return;
    }
    SPOINT v;
    matrix.deltaTransformPoint(SPOINT{t, t}, v);
    const int64_t component = mode == 2 ? v.x : v.y;
    width = std::max<int32_t>(saturateToInt32(component < 0 ? -component : component), 1);
}

// ---- Fill matrices

namespace {

// An affine map in double precision; translations carry the painters'
// coordinate scale.
struct WideAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static WideAffine of(const MATRIX& m, double translationScale) {
        return WideAffine{
            m.getA(), m.getB(), m.getC(), m.getD(), m.tx * translationScale, m.ty * translationScale};
    }
    // This map followed by n.
    WideAffine then(const WideAffine& n) const {
        return WideAffine{a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
                          c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    double determinant() const { return a * d - b * c; }
    bool invertible() const {
        const double det = determinant();
        return det != 0 && std::isfinite(det);
    }
    // The inverse in 16.16 fixed form, translation rounded; saturating.
    MATRIX fixedInverse() const {
        const double det = determinant();
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        const double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
        auto fix = [](double v) { return saturateToInt32(std::nearbyint(v * 65536.0)); };
        auto whole = [](double v) { return saturateToInt32(std::nearbyint(v)); };
        return MATRIX::fixed(fix(ia), fix(ib), fix(ic), fix(id), whole(itx), whole(ity));
    }
};

// Subpixels to pixels.
WideAffine unscaling(const RasterContext& raster) {
    const double s = 1.0 / double(std::max(raster.aaFactor, 1));
    return WideAffine{s, 0, 0, s, 0, 0};
}

bool boundsSet(const RColor& fill) {
    return fill.bounds && !fill.bounds[0].isEmpty() && !fill.bounds[1].isEmpty();
}

} // namespace

void prepareGradientFillMatrix(RColor& fill, RasterContext& raster, const MATRIX& drawing,
                               const MATRIX* boundsToBounds) {
    GradientFillData* g = fill.gradient();
    if (!g) return;
    const int32_t spread = g->spread();
    WideAffine m = WideAffine::of(g->matrix, spread == 1 || spread == 2 ? 255.0 : 256.0)
                       .then(WideAffine::of(drawing, 256.0));
    if (boundsToBounds) m = m.then(WideAffine::of(*boundsToBounds, 256.0));
    m = m.then(unscaling(raster));
    if (!m.invertible()) {
        // Degenerate gradients still paint: a linear one as if one unit
        // tall, a radial one with a vanishing axis kept.
        if (g->type == GradientFillData::kLinear) {
            if (m.d == 0) m.d = 1.0;
        } else if (m.b == 0 && m.c == 0) {
            if (m.a == 0) m.a = 0.000001;
            if (m.d == 0) m.d = 0.000001;
        }
        if (!m.invertible()) {
            g->inverse = MATRIX::identity(false);
            return;
        }
    }
    g->inverse = m.fixedInverse();
}

void prepareBitmapFillMatrix(RColor& fill, RasterContext& raster, int32_t contentVersion,
                             const MATRIX& drawing, const MATRIX* boundsToBounds) {
    BitmapFillData* b = fill.bitmapData();
    if (!b) return;
    WideAffine m = WideAffine::of(b->fillMatrix, 65536.0);
    if (!boundsToBounds) {
        m = m.then(WideAffine::of(drawing, 65536.0));
    } else if (contentVersion < contentversion::kExactFillBounds) {
        // Older content maps the bounds matrix in the player's own form
        // before the drawing matrix.
        m = m.then(WideAffine::of(*boundsToBounds, 65536.0)).then(WideAffine::of(drawing, 65536.0));
    } else {
        MATRIX mapped = *boundsToBounds;
        mapped.toFloatInPlace();
        m = m.then(WideAffine::of(drawing, 65536.0)).then(WideAffine::of(mapped, 65536.0));
    }
    m = m.then(unscaling(raster));
    b->inverse = m.invertible() ? m.fixedInverse() : MATRIX::identity(false);
}

void prepareFillMatrices(GraphicsEdgeContext& c, const RColor* stop) {
    if (!c.fillList || !c.raster) return;
    const bool floatMatrices = c.raster->player && c.raster->player->usesFloatMatrices();
    for (RColor* f = *c.fillList; f && f != stop; f = f->next) {
        if ((f->kind == RColor::kGradient || f->kind == RColor::kBitmap) && boundsSet(*f)) {
            MATRIX boundsToBounds;
            rectToRectMatrix(f->bounds[0], f->bounds[1], boundsToBounds, floatMatrices);
            if (f->kind == RColor::kGradient)
                prepareGradientFillMatrix(*f, *c.raster, c.matrix, &boundsToBounds);
            else
                prepareBitmapFillMatrix(*f, *c.raster, c.contentVersion, c.matrix, &boundsToBounds);
        }
        f->setup(c.raster);
    }
}

// ---- Fills

RColor* copyFill(const RColor& source, GraphicsEdgeContext& c) {
    auto* fill = new RColor();
    duplicateKindData(*fill, source);
    if (source.bounds) {
        SRECT* b = fill->ensureBounds();
        b[0] = source.bounds[0];
        b[1] = source.bounds[1];
    }
    linkFill(fill, c, c.mapper == nullptr);
    return fill;
}

// ---- Segments

bool emitSegment(int32_t kind, SPOINT control, SPOINT anchor, bool advance, GraphicsEdgeContext& c) {
    GraphicsEdgeState& e = *c.edge;
    const bool curve = kind == kCurve;
    SPOINT deviceControl{0, 0}, twinControl{0, 0}, deviceAnchor, twinAnchor;
    c.matrix.transformPoint(anchor, deviceAnchor);
    if (curve) c.matrix.transformPoint(control, deviceControl);
    if (c.mapper) {
        c.matrix.transformPoint(c.mapper->map(anchor), twinAnchor);
        if (curve) c.matrix.transformPoint(c.mapper->map(control), twinControl);
    }
    const bool advanced = curve || advance;
    e.closed = anchor == e.subpathStart ? 1 : 0;
    SCURVE segment, twin;
    if (curve) {
        segment.set(e.current, deviceControl, deviceAnchor);
        twin.set(e.currentTwin, twinControl, twinAnchor);
    } else {
        segment.setLine(e.current, deviceAnchor);
        twin.setLine(e.currentTwin, twinAnchor);
    }
    const SCURVE* twinPtr = c.mapper ? &twin : nullptr;
    if (c.line && c.line->lineActive && c.lineFill) {
        if (!c.line->lineStyleApplied) applyLineStyle(c, copyFill(*c.lineFill, c));
        strokeSegment(c, segment, twinPtr);
    }
    if (e.fillActive) fillSegment(c, segment, twinPtr);
    if (advanced) {
        e.current = deviceAnchor;
        if (c.mapper) e.currentTwin = twinAnchor;
    }
    return advanced;
}

void closeFillSubpath(GraphicsEdgeContext& c) {
    GraphicsEdgeState& e = *c.edge;
    if (!e.fillActive) return;
    SPOINT start;
    c.matrix.transformPoint(e.subpathStart, start);
    if (start == e.current) return;
    emitSegment(kLine, SPOINT{0, 0}, e.subpathStart, false, c);
}

void emitCubic(const GraphicsRecord& record, GraphicsEdgeContext& c) {
    // The current point back in local twips.
    FMATRIX forward, inverse;
    floatCopy(c.matrix).toFloat(forward);
    if (!FMATRIX::invert(forward, inverse)) return;
    const float dx = float(c.edge->current.x), dy = float(c.edge->current.y);
    const FPOINT p0{inverse.a * dx + inverse.c * dy + inverse.tx,
                    inverse.b * dx + inverse.d * dy + inverse.ty};
    const FPOINT p[4] = {p0,
                         {float(record.i32(4)), float(record.i32(8))},
                         {float(record.i32(12)), float(record.i32(16))},
                         {float(record.i32(20)), float(record.i32(24))}};
    QuadList quads;
    quads.a = forward.a, quads.b = forward.b, quads.c = forward.c, quads.d = forward.d;
    quads.tx = forward.tx, quads.ty = forward.ty;
    approximateCubic(p, 0, float(c.sampleFactor()), quads);
    for (int32_t i = 0; i + 1 < quads.count; i += 2) {
        const FPOINT q = quads.points[i], a = quads.points[i + 1];
        emitSegment(kCurve, SPOINT{roundToInt32(q.x), roundToInt32(q.y)},
                    SPOINT{roundToInt32(a.x), roundToInt32(a.y)}, true, c);
    }
}

// ---- Paths

void emitPath(const GraphicsRecord& record, const GraphicsPathData& store, GraphicsEdgeContext& c) {
    const MATRIX m = floatCopy(c.matrix);
    if (!record.i32(24)) {
        c.pathFill = c.fill && c.edge->fillActive ? copyFill(*c.fill, c) : nullptr;
        c.pathLineFill = c.lineFill && c.line && c.line->lineActive ? copyFill(*c.lineFill, c) : nullptr;
    }
    EdgeSink* sink = c.fillEdges[0];
    RColor* savedFill = sink ? sink->fill1 : nullptr;
    const uint8_t winding = uint8_t(record.i32(20) == 2 ? REdge::kRuleWinding : REdge::kRuleEvenOdd);
    if (sink) {
        sink->rule = winding;
        sink->fill1 = c.pathFill;
    }
    const bool stroked = c.pathLineFill && c.line && c.line->lineActive;
    const int32_t* commands = store.commands.data();
    const float* data = store.coordinates.data();
    const int32_t commandEnd = std::min<int32_t>(record.i32(8), int32_t(store.commands.length()));
    const int32_t coordEnd = std::min<int32_t>(record.i32(16), int32_t(store.coordinates.length()));
    int32_t read = record.i32(12);
    SPOINT current = c.edge->current, fillStart = current;
    bool fillStarted = false;
    auto closeFill = [&] {
        if (fillStarted && current != fillStart && c.pathFill) {
            SCURVE back;
            back.setLine(current, fillStart);
            fillSegment(c, back, nullptr);
        }
        fillStarted = false;
    };
    auto draw = [&](const SCURVE& segment) {
        if (stroked) {
            applyLineStyle(c, c.pathLineFill);
            strokeSegment(c, segment, nullptr);
        }
        if (fillStarted && c.pathFill) fillSegment(c, segment, nullptr);
    };
    for (int32_t i = record.i32(4); i < commandEnd; ++i) {
        const int32_t command = commands[i];
        if (command < 0 || command > GraphicsCommandList::kCubicCurveToCommand) break;
        if (command == GraphicsCommandList::kCubicCurveToCommand &&
            c.contentVersion < contentversion::kCubicCurves)
            continue;
        const int32_t floats = 2 * GraphicsCommandList::kCommandPoints[command];
        if (read + floats > coordEnd) break;
        const float* q = data + read;
        read += floats;
        c.edge->current = current;
        auto point = [&](int32_t k) { return toDevice(m, FPOINT{q[2 * k], q[2 * k + 1]}); };
        if (command == GraphicsCommandList::kNoOpCommand) continue;
        if (command == GraphicsCommandList::kMoveToCommand ||
            command == GraphicsCommandList::kWideMoveToCommand) {
            closeFill();
            finishStroke(c);
            current = point(command == GraphicsCommandList::kMoveToCommand ? 0 : 1);
            continue;
        }
        if (c.pathFill && !fillStarted && i + 1 < commandEnd && isDrawingCommand(commands[i + 1])) {
            fillStarted = true;
            fillStart = current;
        }
        switch (command) {
        case GraphicsCommandList::kLineToCommand:
        case GraphicsCommandList::kWideLineToCommand: {
            const SPOINT to = point(command == GraphicsCommandList::kLineToCommand ? 0 : 1);
            SCURVE segment;
            segment.setLine(current, to);
            draw(segment);
            current = to;
            break;
        }
        case GraphicsCommandList::kCurveToCommand: {
            const SPOINT to = point(1);
            SCURVE segment;
            segment.set(current, point(0), to);
            draw(segment);
            current = to;
            break;
        }
        case GraphicsCommandList::kCubicCurveToCommand: {
            FMATRIX f;
            m.toFloat(f);
            FMATRIX inv;
            if (!FMATRIX::invert(f, inv)) break;
            const float dx = float(current.x), dy = float(current.y);
            const FPOINT p[4] = {{inv.a * dx + inv.c * dy + inv.tx, inv.b * dx + inv.d * dy + inv.ty},
                                 {q[0], q[1]},
                                 {q[2], q[3]},
                                 {q[4], q[5]}};
            QuadList quads;
            quads.a = f.a, quads.b = f.b, quads.c = f.c, quads.d = f.d;
            approximateCubic(p, 0, float(c.sampleFactor()), quads);
            for (int32_t k = 0; k + 1 < quads.count; k += 2) {
                const SPOINT to = toDevice(m, quads.points[k + 1]);
                SCURVE segment;
                segment.set(current, toDevice(m, quads.points[k]), to);
                draw(segment);
                current = to;
            }
            break;
        }
        default:
            break;
        }
    }
    // The end, or a final move: the subpath is closed.
    closeFill();
    finishStroke(c);
    if (sink) {
        sink->rule = REdge::kRuleEvenOdd;
        sink->fill1 = savedFill;
    }
}

// ---- Triangles

void emitTriangles(const GraphicsRecord& record, const GraphicsPathData& store, GraphicsEdgeContext& c) {
    const int32_t v0 = record.i32(4),
                  v1 = std::min<int32_t>(record.i32(8), int32_t(store.coordinates.length()));
    const int32_t i0 = record.i32(12),
                  i1 = std::min<int32_t>(record.i32(16), int32_t(store.commands.length()));
    const int32_t u0 = record.i32(20), u1 = std::min<int32_t>(record.i32(24), int32_t(store.uvt.length()));
    const int32_t culling = record.i32(28);
    if (v1 <= v0) return;
    const int32_t vertices = (v1 - v0) / 2;
    const int32_t uvtCount = std::max(u1 - u0, 0);
    RColor* fill = c.edge->fillActive ? c.fill : nullptr;
    if (uvtCount > 0 && fill && fill->kind != RColor::kBitmap) return;
    int32_t perVertex = 0;
    if (fill && fill->kind == RColor::kBitmap && uvtCount > 0) {
        if (uvtCount == 3 * vertices)
            perVertex = 3;
        else if (uvtCount == 2 * vertices)
            perVertex = 2;
    }
    const float* xy = store.coordinates.data() + v0;
    const float* uvt = store.uvt.data() + u0;
    const int32_t* indices = store.commands.data();
    const bool indexed = i1 > i0;
    const int32_t triangles = indexed ? (i1 - i0) / 3 : vertices / 3;
    const int32_t q = c.sampleFactor();
    auto device = [&](int32_t v) {
        FPOINT p{xy[2 * v], xy[2 * v + 1]};
        if (c.mapper) p = c.mapper->map(p);
        return toDevice(floatCopy(c.matrix), p);
    };
    // Under a scale-9 grid the points are the grid's already: its sink and
    // builder draw them (the plain ones only measure).
    EdgeSink* sink = c.mapper && c.fillEdges[1] ? c.fillEdges[1] : c.fillEdges[0];
    RColor* savedFill = sink ? sink->fill1 : nullptr;
    RColor* plain = nullptr;
    const bool stroked = c.line && c.line->lineActive && c.lineFill;
    RColor* strokeFill = nullptr;
    for (int32_t t = 0; t < triangles; ++t) {
        int32_t index[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            index[k] = indexed ? indices[i0 + 3 * t + k] : 3 * t + k;
            if (index[k] < 0 || index[k] >= vertices) valid = false;
        }
        if (!valid) break;
        const SPOINT p[3] = {device(index[0]), device(index[1]), device(index[2])};
        const int64_t area =
            int64_t(p[1].x - p[0].x) * (p[2].y - p[0].y) - int64_t(p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (culling != 0 && !(culling * area < 0)) continue;
        RColor* triangleFill = nullptr;
        if (fill && perVertex) {
            const BitmapFillData* b = fill->bitmapData();
            triangleFill = new RColor();
            triangleFill->setProjective(&b->colorTransform, b->bitmap, b->style);
            ProjectiveFillData* d = triangleFill->projectiveData();
            const int32_t w = b->bitmap ? b->bitmap->width() : 0, h = b->bitmap ? b->bitmap->height() : 0;
            const bool repeat = !(b->style & BitmapFillData::kClamp);
            float scaleU, scaleV;
            if (repeat) {
                scaleU = scaleV = 65536.0f;
                d->limitU = w >= 2 && w <= 8191 ? w - 1 : 0;
                d->limitV = h >= 2 && h <= 8191 ? h - 1 : 0;
            } else {
                scaleU = w >= 2 && w <= 32767 ? float(w - 1) * 65536.0f : 1.0f;
                scaleV = h >= 2 && h <= 32767 ? float(h - 1) * 65536.0f : 1.0f;
                d->limitU = saturateToInt32(double(scaleU) - 1);
                d->limitV = saturateToInt32(double(scaleV) - 1);
            }
            float X[3], Y[3], U[3], V[3], W[3];
            for (int k = 0; k < 3; ++k) {
                X[k] = float(p[k].x) / float(q), Y[k] = float(p[k].y) / float(q);
                const float* values = uvt + perVertex * index[k];
                const float tk = perVertex == 3 ? values[2] : 1.0f;
                U[k] = values[0] * tk * scaleU, V[k] = values[1] * tk * scaleV, W[k] = tk;
            }
            const float e1x = X[1] - X[0], e1y = Y[1] - Y[0], e2x = X[2] - X[0], e2y = Y[2] - Y[0];
            const float det = e1x * e2y - e2x * e1y;
            if (det == 0) {
                delete triangleFill;
                continue;
            }
            const float* rows[3] = {U, V, W};
            for (int r = 0; r < 3; ++r) {
                const float* f = rows[r];
                const float fx = ((f[1] - f[0]) * e2y - (f[2] - f[0]) * e1y) / det;
                const float fy = ((f[2] - f[0]) * e1x - (f[1] - f[0]) * e2x) / det;
                d->projection[r][0] = fx;
                d->projection[r][1] = fy;
                d->projection[r][2] = f[0] - fx * X[0] - fy * Y[0];
            }
            linkFill(triangleFill, c, c.mapper == nullptr);
        } else if (fill) {
            if (!plain) plain = copyFill(*fill, c);
            triangleFill = plain;
        }
        SCURVE edges[3];
        for (int k = 0; k < 3; ++k) edges[k].setLine(p[k], p[(k + 1) % 3]);
        if (triangleFill && sink) {
            sink->fill1 = triangleFill;
            for (const SCURVE& e : edges) REdge::add(*sink, e);
            c.edge->fillEdgesAdded = 1;
        }
        if (stroked) {
            if (!strokeFill) strokeFill = copyFill(*c.lineFill, c);
            applyLineStyle(c, strokeFill);
            for (const SCURVE& e : edges) strokeSegment(c, e, c.mapper ? &e : nullptr);
            finishStroke(c);
        }
    }
    if (sink) sink->fill1 = savedFill;
}

} // namespace GraphicsEdges

// ---- Exact bounds of older content

void legacyExactBounds(GraphicsCommandList& list, CommandListOwner* owner, const MATRIX& matrix, SRECT& out) {
    out.setEmpty();
    RColor placeholder;
    placeholder.setType(RColor::kGradient);
    REdge* strokeHead = nullptr;
    REdge* fillHead = nullptr;
    constexpr uint8_t kMeasure = EdgeSink::kMeasureOnly | EdgeSink::kPaintFillBounds;
    EdgeBuilder builder(nullptr, nullptr, &strokeHead, 0, 0);
    builder.boundsFlags = kMeasure;
    builder.contentVersion = owner ? owner->contentVersion() : 9;
    EdgeSink sink(nullptr, nullptr, &fillHead);
    sink.boundsFlags = kMeasure;
    sink.contentVersion = builder.contentVersion;
    sink.rule = REdge::kRuleEvenOdd;

    GraphicsEdgeState edge;
    GraphicsLineState line;
    GraphicsEdgeContext c;
    c.matrix = matrix;
    c.fillEdges[0] = &sink;
    c.builders[0] = &builder;
    c.edge = &edge;
    c.line = &line;
    auto closeFill = [&] {
        if (!edge.fillActive) return;
        SPOINT start;
        matrix.transformPoint(edge.subpathStart, start);
        if (start == edge.current) return;
        SCURVE back;
        back.setLine(edge.current, start);
        REdge::add(sink, back);
    };
    auto segment = [&](const SCURVE& s) {
        if (line.lineActive) {
            applyLineStyle(c, &placeholder);
            builder.addSegment(s);
        }
        if (edge.fillActive) REdge::add(sink, s);
    };
    GraphicsRecord r = list.firstRecord();
    for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next()) {
        switch (r.opcode()) {
        case GraphicsRecord::kMoveTo: {
            closeFill();
            finishStroke(c);
            const SPOINT local{r.i32(4), r.i32(8)};
            matrix.transformPoint(local, edge.current);
            edge.subpathStart = local;
            break;
        }
        case GraphicsRecord::kLineTo:
        case GraphicsRecord::kCurveTo: {
            const bool curve = r.opcode() == GraphicsRecord::kCurveTo;
            const SPOINT anchor = curve ? SPOINT{r.i32(12), r.i32(16)} : SPOINT{r.i32(4), r.i32(8)};
            edge.closed = anchor == edge.subpathStart;
            SPOINT to, control;
            matrix.transformPoint(anchor, to);
            SCURVE s;
            if (curve) {
                matrix.transformPoint(SPOINT{r.i32(4), r.i32(8)}, control);
                s.set(edge.current, control, to);
            } else {
                s.setLine(edge.current, to);
            }
            segment(s);
            if (curve || r.u8(3)) edge.current = to;
            break;
        }
        case GraphicsRecord::kLineStyle: {
            finishStroke(c);
            line.lineActive = r.u8(2) ? 0 : 1;
            if (!line.lineActive) break;
            line.lineFlags = r.u16(6);
            line.miterLimit = int16_t(r.u16(4));
            const int32_t t = r.u16(8), mode = line.lineFlags & 6;
            if (mode == 6) {
                line.width = t;
            } else {
                int32_t twin = 0;
                GraphicsEdges::lineWidth(nullptr, t, line.lineFlags, matrix, 1, false, line.width, twin);
            }
            break;
        }
        case GraphicsRecord::kEndFill:
            closeFill();
            edge.fillActive = 0;
            break;
        case GraphicsRecord::kSolidFill:
        case GraphicsRecord::kGradientFill:
        case GraphicsRecord::kBitmapFill:
        case GraphicsRecord::kShaderFill: {
            const bool lineFlag = r.u8(5) != 0;
            if (!lineFlag) {
                closeFill();
                edge.fillActive = 1;
                sink.fill1 = &placeholder;
            } else if (r.opcode() == GraphicsRecord::kSolidFill ||
                       r.opcode() == GraphicsRecord::kGradientFill) {
                finishStroke(c);
            } else {
                edge.fillActive = 1;
                sink.fill1 = &placeholder;
            }
            break;
        }
        default:
            break;
        }
    }
    closeFill();
    list.setInvalidateOnRecord(true);
    finishStroke(c);
    if (placeholder.bounds) out = placeholder.bounds[RColor::kFillBounds];
    placeholder.releasePaint();
    REdge::freeList(strokeHead);
    REdge::freeList(fillHead);
}

} // namespace player
