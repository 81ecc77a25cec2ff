#include "player/render/soft/vector/GraphicsGpu.h"

#include <algorithm>

#include "player/geometry/GeometryMath.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/vector/GpuPathSink.h"
#include "player/render/soft/vector/GpuShape.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {

namespace {

constexpr int32_t kGroupSubpaths = 512;
constexpr uint32_t kShaderColor = 0xFF00FFFF;
constexpr float kMaxFocal = 0.9765625f;
// Gradient flags of the record.
constexpr uint32_t kFocalBits = 0x1FF;
constexpr uint32_t kLinearRGB = 0x200;
constexpr uint32_t kReflect = 0x800;
constexpr uint32_t kRepeat = 0x1000;
constexpr uint16_t kLinearType = 1;

uint32_t gpuColorOf(uint16_t alpha, uint32_t colour) {
    return uint32_t(alpha / 100) << 24 | (colour & 0xFFFFFF);
}

SPOINT roundedPoint(float x, float y) {
    return SPOINT{roundToInt32(x), roundToInt32(y)};
}

bool isPathDrawing(int32_t command) {
    return command == GraphicsCommandList::kLineToCommand ||
           command == GraphicsCommandList::kCurveToCommand ||
           command == GraphicsCommandList::kWideLineToCommand ||
           command == GraphicsCommandList::kCubicCurveToCommand;
}

// The quadratics of p measured at a fifth of the twips scale.
void sendCubicQuads(const FPOINT p[4], GpuPathSink& sink) {
    QuadList quads;
    quads.a = quads.d = 0.2f;
    approximateCubic(p, 0, 4.0f, quads);
    for (int32_t i = 0; i + 1 < quads.count; i += 2) {
        const SPOINT c = roundedPoint(quads.points[i].x, quads.points[i].y);
        const SPOINT a = roundedPoint(quads.points[i + 1].x, quads.points[i + 1].y);
        sink.curveTo(c.x, c.y, a.x, a.y);
    }
}

GPUFill* gradientFillOf(const GraphicsRecord& r) {
    auto* fill = new GPUGradientFill();
    GPUGradient& g = fill->gradient;
    const uint32_t flags = r.u32(GraphicsRecord::kThirdPointer);
    const bool linear = r.u16(6) == kLinearType;
    // The 9-bit focal ratio, sign-extended.
    const int32_t focal = int32_t(flags & kFocalBits) - ((flags & 0x100) ? 0x200 : 0);
    if (focal != 0 || (!linear && (flags & (kReflect | kRepeat))))
        g.type = 2;
    else
        g.type = linear ? 0 : 1;
    g.spread = (flags & kReflect) ? 2 : (flags & kRepeat) ? 1 : 0;
    g.linearRGB = (flags & kLinearRGB) ? 1 : 0;
    g.focal = g.type == 2 ? std::clamp(float(focal) / 256.0f, -kMaxFocal, kMaxFocal) : 0.0f;
    if (const auto* stops = r.pointer<GradientRecord>(GraphicsRecord::kSecondPointer)) {
        g.count = uint8_t(std::min<int32_t>(stops->count, GPUGradient::kMaxStops));
        for (int32_t i = 0; i < g.count; ++i) {
            g.ratios[i] = stops->ratios[i];
            g.colors[i] = stops->colors[i];
            if ((stops->colors[i] >> 24) < 0xFF) fill->translucent = 1;
        }
    }
    g.updateKey();
    if (const auto* m = r.pointer<MATRIX>(GraphicsRecord::kFirstPointer)) m->toFloat(fill->matrix);
    return fill;
}

GPUFill* bitmapFillOf(const GraphicsRecord& r) {
    auto* fill = new GPUBitmapFill();
    const auto* ref = r.pointer<BitmapFillRef>(GraphicsRecord::kSecondPointer);
    if (BitmapDataCore* bitmap = ref ? ref->bitmap : nullptr) {
        if (bitmap->sharedSource()) bitmap->ensureOwnPixels();
        fill->texture = bitmap;
        fill->hasAlpha = bitmap->hasAlpha() ? 1 : 0;
        fill->translucent = fill->hasAlpha;
    }
    FMATRIX m;
    if (const auto* matrix = r.pointer<MATRIX>(GraphicsRecord::kFirstPointer)) matrix->toFloat(m);
    fill->setMatrix(m);
    fill->repeat = r.u8(6) ? 0 : 1;
    fill->smoothing = r.u8(7);
    return fill;
}

} // namespace

// ---- Styles

GPUFill* GraphicsGpu::makeFill(const GraphicsRecord& r) {
    switch (r.opcode()) {
    case GraphicsRecord::kSolidFill:
        return new GPUSolidFill(gpuColorOf(r.u16(6), r.u32(8)));
    case GraphicsRecord::kGradientFill:
        return gradientFillOf(r);
    case GraphicsRecord::kBitmapFill:
        return bitmapFillOf(r);
    case GraphicsRecord::kShaderFill:
        // Shaders do not run on the GPU path; their area shows in one colour.
        return new GPUSolidFill(kShaderColor);
    default:
        return nullptr;
    }
}

GPULineStyle* GraphicsGpu::makeLineStyle(const GraphicsRecord& line, const GraphicsRecord* lineFill) {
    auto* style = new GPULineStyle();
    const uint16_t flags = line.u16(6);
    style->width = line.u16(8);
    const uint16_t miter = line.u16(4);
    style->miterLimit = miter < 256 ? 1.0f : float(miter) / 256.0f;
    style->joins = (flags & 0x10)   ? GPULineStyle::kJoinBevel
                   : (flags & 0x20) ? GPULineStyle::kJoinMiter
                                    : GPULineStyle::kJoinRound;
    style->startCaps = (flags & 0x40)   ? GPULineStyle::kCapNone
                       : (flags & 0x80) ? GPULineStyle::kCapSquare
                                        : GPULineStyle::kCapRound;
    style->endCaps = (flags & 0x100)   ? GPULineStyle::kCapNone
                     : (flags & 0x200) ? GPULineStyle::kCapSquare
                                       : GPULineStyle::kCapRound;
    style->scaleFlags = flags & 6;
    style->fill = lineFill ? makeFill(*lineFill) : nullptr;
    if (!style->fill) style->fill = new GPUSolidFill(gpuColorOf(line.u16(10), line.u32(12)));
    return style;
}

GPUBitmapFill* GraphicsGpu::triangleBitmapFill(const GPUBitmapFill& group, const float xy[6],
                                               const float f[9]) {
    auto* fill = new GPUBitmapFill();
    fill->texture = group.texture;
    fill->repeat = group.repeat;
    fill->smoothing = group.smoothing;
    fill->hasAlpha = group.hasAlpha;
    fill->translucent = group.translucent;
    fill->perVertexUVT = 1;
    const double x0 = xy[0], y0 = xy[1], x1 = xy[2], y1 = xy[3], x2 = xy[4], y2 = xy[5];
    const double d = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    float* m = fill->textureMatrix;
    for (int k = 0; k < 3; ++k) {
        const double f0 = f[k], f1 = f[3 + k], f2 = f[6 + k];
        // A triangle without area covers nothing: its value stays f0.
        const double ax = d != 0 ? ((y2 - y0) * (f1 - f0) - (y1 - y0) * (f2 - f0)) / d : 0;
        const double ay = d != 0 ? ((x1 - x0) * (f2 - f0) - (x2 - x0) * (f1 - f0)) / d : 0;
        m[k] = float(ax);
        m[4 + k] = float(ay);
        m[8 + k] = 0;
        m[12 + k] = float(f0 - x0 * ax - y0 * ay);
    }
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    return fill;
}

// ---- Conversion state

GraphicsGpu::GraphicsGpu(const GraphicsCommandList& list, GpuPathSink& sink, MeshBuilder* meshes)
    : list_(list), store_(list.pathData()), sink_(sink), meshes_(meshes) {
    fills_.reserve(128);
    lineStyles_.reserve(128);
}

GraphicsGpu::~GraphicsGpu() {
    for (GPUFill* f : fills_) delete f;
    for (GPULineStyle* s : lineStyles_) delete s;
}

int32_t GraphicsGpu::appendFill(GPUFill* fill) {
    fills_.push_back(fill);
    return int32_t(fills_.size());
}

void GraphicsGpu::applyFill() {
    if (!fillRecord_) return;
    sink_.setFill(appendFill(makeFill(GraphicsRecord(fillRecord_))), evenOdd_);
}

void GraphicsGpu::applyLineStyle() {
    if (!lineRecord_) return;
    const GraphicsRecord lineFill(lineFillRecord_);
    lineStyles_.push_back(makeLineStyle(GraphicsRecord(lineRecord_), lineFillRecord_ ? &lineFill : nullptr));
    sink_.setLineStyle(int32_t(lineStyles_.size()));
}

void GraphicsGpu::closeSubpath() {
    if (fillRecord_ && current_ != start_) {
        sink_.lineTo(start_.x, start_.y);
        current_ = start_;
    }
}

void GraphicsGpu::flushGroup() {
    closeSubpath();
    GpuTessellation* result = sink_.takeResult();
    if (!result || result->isEmpty()) {
        if (result) result->release();
        for (GPUFill* f : fills_) delete f;
        for (GPULineStyle* s : lineStyles_) delete s;
    } else {
        for (size_t i = 0; i < fills_.size(); ++i) result->attachFill(int32_t(i + 1), fills_[i]);
        for (size_t i = 0; i < lineStyles_.size(); ++i)
            result->attachLineStyle(int32_t(i + 1), lineStyles_[i]);
        shape_->addResult(result);
    }
    fills_.clear();
    lineStyles_.clear();
}

void GraphicsGpu::leavePathMode() {
    if (pathMode_ == 2) {
        flushGroup();
        sink_.beginGroup(1, 1);
        applyFill();
        applyLineStyle();
    }
    pathMode_ = 1;
}

void GraphicsGpu::endFill() {
    if (fillRecord_) {
        if (current_ != start_) sink_.lineTo(start_.x, start_.y);
        sink_.setFill(0, 1);
        fillEnded_ = 1;
        fillRecord_ = nullptr;
    }
    sink_.moveTo(current_.x, current_.y);
    evenOdd_ = 1;
}

void GraphicsGpu::startFill(const GraphicsRecord& r) {
    if (fillRecord_ || fillEnded_ || lineRecord_ || !lineStyles_.empty()) {
        fillEnded_ = 0;
        // A group draws its fills under its strokes: a fill after a stroke
        // (even one whose line style has ended) starts a group of its own.
        if (lineRecord_ || !lineStyles_.empty() || subpathCount_ > kGroupSubpaths - 1) {
            flushGroup();
            sink_.beginGroup(1, 1);
            applyFill();
            subpathCount_ = 0;
        } else {
            closeSubpath();
            ++subpathCount_;
        }
    }
    sink_.moveTo(start_.x, start_.y);
    sink_.setFill(appendFill(makeFill(r)), evenOdd_);
    fillRecord_ = r.words();
    applyLineStyle();
}

// ---- Records

void GraphicsGpu::emitCubic(SPOINT start, const GraphicsRecord& r, GpuPathSink& sink) {
    const FPOINT p[4] = {{float(start.x), float(start.y)},
                         {float(r.i32(4)), float(r.i32(8))},
                         {float(r.i32(12)), float(r.i32(16))},
                         {float(r.i32(20)), float(r.i32(24))}};
    sendCubicQuads(p, sink);
}

void GraphicsGpu::convert(const GraphicsRecord& r) {
    const uint8_t opcode = r.opcode();
    switch (opcode) {
    case GraphicsRecord::kMoveTo: {
        leavePathMode();
        closeSubpath();
        if (r.u8(2)) break;
        if (lineRecord_ && !fillRecord_) {
            if (subpathCount_ > kGroupSubpaths) {
                flushGroup();
                sink_.beginGroup(1, 1);
                subpathCount_ = 0;
            } else {
                ++subpathCount_;
            }
            applyFill();
            applyLineStyle();
        }
        applyLineStyle();
        const SPOINT to{r.i32(4), r.i32(8)};
        sink_.moveTo(to.x, to.y);
        start_ = current_ = to;
        break;
    }
    case GraphicsRecord::kLineTo:
        leavePathMode();
        current_ = SPOINT{r.i32(4), r.i32(8)};
        sink_.lineTo(current_.x, current_.y);
        break;
    case GraphicsRecord::kCurveTo:
        leavePathMode();
        sink_.curveTo(r.i32(4), r.i32(8), r.i32(12), r.i32(16));
        current_ = SPOINT{r.i32(12), r.i32(16)};
        break;
    case GraphicsRecord::kCubicTo:
        leavePathMode();
        emitCubic(current_, r, sink_);
        current_ = SPOINT{r.i32(20), r.i32(24)};
        break;
    case GraphicsRecord::kLineStyle:
        if (lineRecord_) {
            sink_.setLineStyle(0);
            lineRecord_ = lineFillRecord_ = nullptr;
        }
        if (!r.u8(2)) {
            lineRecord_ = r.words();
            lineFillRecord_ = nullptr;
            applyLineStyle();
        }
        break;
    case GraphicsRecord::kEndFill:
        endFill();
        break;
    case GraphicsRecord::kSolidFill:
    case GraphicsRecord::kGradientFill:
    case GraphicsRecord::kBitmapFill:
    case GraphicsRecord::kShaderFill:
        if (r.u8(5)) {
            if (lineRecord_) {
                lineFillRecord_ = r.words();
                applyLineStyle();
            }
        } else if ((opcode == GraphicsRecord::kSolidFill || opcode == GraphicsRecord::kGradientFill) &&
                   r.u8(4)) {
            endFill();
        } else {
            startFill(r);
        }
        break;
    case GraphicsRecord::kPath: {
        evenOdd_ = r.i32(20) == 2 ? 0 : 1;
        if (!(r.i32(24) && pathMode_ == 2)) {
            flushGroup();
            sink_.beginGroup(1, 1);
            sink_.moveTo(current_.x, current_.y);
            applyFill();
            applyLineStyle();
            subpathCount_ = 0;
        }
        emitPath(r, fillRecord_ ? int32_t(fills_.size()) : 0, evenOdd_,
                 lineRecord_ ? int32_t(lineStyles_.size()) : 0, current_);
        start_ = current_;
        evenOdd_ = 1;
        pathMode_ = 2;
        break;
    }
    case GraphicsRecord::kTriangles: {
        if (!fillRecord_ && !lineRecord_) break;
        flushGroup();
        sink_.beginGroup(1, 1);
        if (lineRecord_) applyLineStyle();
        const GPUBitmapFill* bitmapFill = nullptr;
        if (fillRecord_) {
            GPUFill* fill = makeFill(GraphicsRecord(fillRecord_));
            sink_.setFill(appendFill(fill), evenOdd_);
            if (fill->kind == GPUFill::kBitmap) bitmapFill = static_cast<const GPUBitmapFill*>(fill);
        }
        if (bitmapFill && !lineRecord_) {
            shape_->addMesh(buildTriangleMesh(r, *bitmapFill));
        } else {
            emitTriangles(r, bitmapFill);
        }
        start_ = current_;
        pathMode_ = 2;
        subpathCount_ = 0;
        break;
    }
    default:
        break;
    }
}

void GraphicsGpu::emitPath(const GraphicsRecord& r, int32_t fillIndex, int32_t evenOdd, int32_t lineIndex,
                           SPOINT& current) {
    if (!store_) return;
    const int32_t* commands = store_->commands.data();
    const float* data = store_->coordinates.data();
    const int32_t commandEnd = std::min<int32_t>(r.i32(8), int32_t(store_->commands.length()));
    const int32_t coordEnd = std::min<int32_t>(r.i32(16), int32_t(store_->coordinates.length()));
    int32_t read = r.i32(12);
    bool subpathFilled = false, fillOn = fillIndex != 0, stroke = false;
    SPOINT point = current, fillStart = current;
    auto moveTo = [&](SPOINT to) {
        if (subpathFilled && point != fillStart) {
            // The closing edge of a fill is not part of the stroke.
            if (stroke) sink_.setLineStyle(0);
            sink_.lineTo(fillStart.x, fillStart.y);
            if (stroke) sink_.setLineStyle(lineIndex);
        }
        sink_.moveTo(to.x, to.y);
        point = fillStart = to;
    };
    for (int32_t i = std::max(r.i32(4), 0); i < commandEnd; ++i) {
        const int32_t command = commands[i];
        if (command < 0 || command > GraphicsCommandList::kCubicCurveToCommand) {
            moveTo(point);
            break;
        }
        const int32_t floats = 2 * GraphicsCommandList::kCommandPoints[command];
        if (read < 0 || read + floats > coordEnd) {
            moveTo(point);
            break;
        }
        const float* q = data + read;
        read += floats;
        current = point;
        if (command == GraphicsCommandList::kNoOpCommand) continue;
        if (command == GraphicsCommandList::kMoveToCommand) {
            moveTo(roundedPoint(q[0], q[1]));
            continue;
        }
        if (command == GraphicsCommandList::kWideMoveToCommand) {
            moveTo(roundedPoint(q[2], q[3]));
            continue;
        }
        if (fillIndex && !subpathFilled && i + 1 < commandEnd && isPathDrawing(commands[i + 1])) {
            subpathFilled = true;
            fillStart = point;
        }
        if (subpathFilled && !fillOn) {
            sink_.setFill(fillIndex, evenOdd);
            fillOn = true;
        } else if (!subpathFilled && fillOn) {
            sink_.setFill(0, 1);
            fillOn = false;
        }
        if (lineIndex) stroke = true;
        const bool send = subpathFilled || stroke;
        switch (command) {
        case GraphicsCommandList::kLineToCommand:
        case GraphicsCommandList::kWideLineToCommand: {
            const int32_t k = command == GraphicsCommandList::kLineToCommand ? 0 : 2;
            const SPOINT to = roundedPoint(q[k], q[k + 1]);
            if (send) sink_.lineTo(to.x, to.y);
            point = to;
            break;
        }
        case GraphicsCommandList::kCurveToCommand: {
            const SPOINT c = roundedPoint(q[0], q[1]), to = roundedPoint(q[2], q[3]);
            if (send) sink_.curveTo(c.x, c.y, to.x, to.y);
            point = to;
            break;
        }
        default: {
            const FPOINT p[4] = {{float(point.x), float(point.y)}, {q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}};
            if (send) sendCubicQuads(p, sink_);
            point = roundedPoint(q[4], q[5]);
            break;
        }
        }
    }
    if (subpathFilled && !fillOn)
        sink_.setFill(fillIndex, evenOdd);
    else if (!subpathFilled && fillOn)
        sink_.setFill(0, 1);
}

void GraphicsGpu::emitTriangles(const GraphicsRecord& r, const GPUBitmapFill* bitmapFill) {
    if (!store_) return;
    const int32_t v0 = std::max(r.i32(4), 0),
                  v1 = std::min<int32_t>(r.i32(8), int32_t(store_->coordinates.length()));
    const int32_t i0 = std::max(r.i32(12), 0),
                  i1 = std::min<int32_t>(r.i32(16), int32_t(store_->commands.length()));
    const int32_t u0 = std::max(r.i32(20), 0),
                  u1 = std::min<int32_t>(r.i32(24), int32_t(store_->uvt.length()));
    const int32_t culling = r.i32(28);
    if (v1 <= v0) return;
    const int32_t vertices = (v1 - v0) / 2;
    const int32_t uvtCount = std::max(u1 - u0, 0);
    int32_t perVertex = 0;
    if (fillRecord_ && uvtCount > 0) {
        if (!bitmapFill) return;
        perVertex = uvtCount == 3 * vertices ? 3 : uvtCount == 2 * vertices ? 2 : 0;
    }
    const float* xy = store_->coordinates.data() + v0;
    const float* uvt = store_->uvt.data() + u0;
    const int32_t* indices = store_->commands.data() + i0;
    const bool indexed = i1 > i0;
    const int32_t triangles = indexed ? (i1 - i0) / 3 : vertices / 3;
    for (int32_t t = 0; t < triangles; ++t) {
        int32_t index[3];
        for (int k = 0; k < 3; ++k) {
            index[k] = indexed ? indices[3 * t + k] : 3 * t + k;
            if (index[k] < 0 || index[k] >= vertices) return;
        }
        const float p[6] = {xy[2 * index[0]],     xy[2 * index[0] + 1], xy[2 * index[1]],
                            xy[2 * index[1] + 1], xy[2 * index[2]],     xy[2 * index[2] + 1]};
        const double area =
            (double(p[2]) - p[0]) * (double(p[5]) - p[1]) - (double(p[4]) - p[0]) * (double(p[3]) - p[1]);
        if (culling != 0 && !(culling * area < 0)) continue;
        if (perVertex) {
            float values[9];
            for (int k = 0; k < 3; ++k) {
                const float* v = uvt + perVertex * index[k];
                const float w = perVertex == 3 ? v[2] : 1.0f;
                values[3 * k] = v[0] * w;
                values[3 * k + 1] = v[1] * w;
                values[3 * k + 2] = w;
            }
            sink_.setFill(appendFill(triangleBitmapFill(*bitmapFill, p, values)), evenOdd_);
        }
        const SPOINT a = roundedPoint(p[0], p[1]), b = roundedPoint(p[2], p[3]), c = roundedPoint(p[4], p[5]);
        sink_.moveTo(a.x, a.y);
        sink_.lineTo(b.x, b.y);
        sink_.lineTo(c.x, c.y);
        sink_.lineTo(a.x, a.y);
    }
}

GpuMesh* GraphicsGpu::buildTriangleMesh(const GraphicsRecord& r, const GPUBitmapFill& fill) {
    if (!meshes_ || !store_) return nullptr;
    const int32_t v0 = std::max(r.i32(4), 0),
                  v1 = std::min<int32_t>(r.i32(8), int32_t(store_->coordinates.length()));
    const int32_t i0 = std::max(r.i32(12), 0),
                  i1 = std::min<int32_t>(r.i32(16), int32_t(store_->commands.length()));
    const int32_t u0 = std::max(r.i32(20), 0),
                  u1 = std::min<int32_t>(r.i32(24), int32_t(store_->uvt.length()));
    const int32_t vertices = (v1 - v0) / 2;
    if (vertices < 1) return nullptr;
    const int32_t uvtCount = std::max(u1 - u0, 0);
    const int32_t stride = uvtCount == 3 * vertices ? 3 : uvtCount == 2 * vertices ? 2 : 0;
    const int32_t indexCount = std::max(i1 - i0, 0);
    return meshes_->buildTriangles(store_->coordinates.data() + v0, vertices,
                                   indexCount ? store_->commands.data() + i0 : nullptr, indexCount,
                                   stride ? store_->uvt.data() + u0 : nullptr, stride, r.i32(28), fill);
}

// ---- The whole list

GpuShape* GraphicsGpu::buildShape(const GraphicsCommandList& list, GpuPathSink& sink, MeshBuilder* meshes) {
    GraphicsGpu g(list, sink, meshes);
    g.shape_ = new GpuShape();
    sink.beginGroup(1, 1);
    if (list.recordCount() > 0) {
        GraphicsRecord r = list.firstRecord();
        for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next())
            if (r.opcode() < GraphicsRecord::kNoOp) g.convert(r);
    }
    g.flushGroup();
    return g.shape_;
}

} // namespace player
