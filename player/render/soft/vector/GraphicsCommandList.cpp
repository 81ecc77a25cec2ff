#include "player/render/soft/vector/GraphicsCommandList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gc/GC.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/CurveSegment.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsEdges.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {

namespace {

constexpr int8_t kPtr = GraphicsRecord::kPointerWords;
constexpr uint32_t kChangedFlag = 1;
constexpr uint32_t kThreeDChanged = 0x20;
constexpr int32_t kVersionPathCubics = 13;

// Offsets of the fields that are not pointers and follow them.
constexpr int32_t kGradientFlagsOffset = GraphicsRecord::kThirdPointer;

// SRECT::unionOf(target, target, r), kept here so that the bounds of each
// recorded segment cost no call.
void uniteInto(SRECT& target, const SRECT& r) {
    if (r.isEmpty()) return;
    if (target.isEmpty()) {
        target = r;
        return;
    }
    target.xmin = std::min(target.xmin, r.xmin);
    target.xmax = std::max(target.xmax, r.xmax);
    target.ymin = std::min(target.ymin, r.ymin);
    target.ymax = std::max(target.ymax, r.ymax);
}

SRECT boxOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return SRECT{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

} // namespace

const int8_t GraphicsRecord::kLengths[kOpcodes] = {
    3, int8_t(4 + 2 * kPtr), 3, 3, 5, 7, 4, 1, int8_t(2 + 2 * kPtr), int8_t(2 + 3 * kPtr), 7, 8, 1};

const int32_t GraphicsCommandList::kCommandPoints[7] = {0, 1, 1, 2, 2, 2, 3};

GraphicsCommandList::~GraphicsCommandList() {
    freeRecordContents();
    for (CachedGpuShape*& shape : gpuShape_) {
        if (shape) shape->release();
        shape = nullptr;
    }
    std::free(records_);
    delete pathData_;
}

int32_t GraphicsCommandList::versionOf(const CommandListOwner* owner) {
    return owner ? owner->contentVersion() : 22;
}

// ---- The append step

GraphicsRecord GraphicsCommandList::append(uint8_t opcode) {
    const int32_t length = opcode < GraphicsRecord::kOpcodes ? GraphicsRecord::kLengths[opcode] : 1;
    uint32_t* at = lastRecord_ ? lastRecord_ + GraphicsRecord(lastRecord_).length() : records_;
    if (!at || at + length > recordsEnd_) {
        const uint64_t oldWords = uint64_t(recordsEnd_ - records_);
        const uint64_t used = uint64_t(at ? at - records_ : 0);
        uint64_t words = oldWords * 4 < 4 ? kInitialWords : oldWords * 3 / 2;
        while (words < used + uint64_t(length)) words = words * 3 / 2;
        if (words * 4 > 0x7FFFFFFFu) HXgc::GC::abortObjectTooLarge();
        auto* buffer = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
        if (!buffer) HXgc::GC::abortObjectTooLarge();
        if (records_) std::memcpy(buffer, records_, size_t(oldWords) * 4);
        if (lastRecord_) lastRecord_ = buffer + (lastRecord_ - records_);
        std::free(records_);
        records_ = buffer;
        recordsEnd_ = buffer + words;
        at = buffer + used;
    }
    std::memset(at, 0, size_t(length) * 4);
    GraphicsRecord record(at);
    record.setU8(0, opcode);
    record.setU8(1, uint8_t(length));
    lastRecord_ = at;
    return record;
}

void GraphicsCommandList::finishRecord(CommandListOwner* owner) {
    ++recordCount_;
    if (invalidateOnRecord_ && owner) {
        owner->invalidate(kChangedFlag);
        owner->freeContent();
        if (owner->uses3DPath()) owner->markThreeDChanged(kThreeDChanged);
    }
    // Old content keeps one bounds (asked only when they differ).
    if (!(shapeBounds_ == strokeBounds_) && versionOf(owner) <= 7) shapeBounds_ = strokeBounds_;
    if (maxMiterLimit_ > 0) boundsInexact_ = true;
}

// ---- Bounds

int32_t GraphicsCommandList::strokeMargin() const {
    const int64_t t = lineThickness_, m = miterLimit_;
    int64_t margin = (t + 1) / 2;
    if (m > 0) margin = std::max(margin, (m + 256) * t / 512);
    return saturateToInt32(margin);
}

void GraphicsCommandList::addBounds(const SRECT& r, int32_t margin) {
    if (r.isEmpty()) return;
    uniteInto(shapeBounds_, r);
    // SRECT::inflate(margin) without the call: r is not empty.
    const int64_t x0 = int64_t(r.xmin) - margin, x1 = int64_t(r.xmax) + margin, y0 = int64_t(r.ymin) - margin,
                  y1 = int64_t(r.ymax) + margin;
    if (x1 < x0 || y1 < y0) return;
    uniteInto(strokeBounds_,
              SRECT{saturateToInt32(x0), saturateToInt32(x1), saturateToInt32(y0), saturateToInt32(y1)});
}

void cubicTightBounds(const FPOINT p[4], float& xmin, float& xmax, float& ymin, float& ymax) {
    xmin = std::min(p[0].x, p[3].x), xmax = std::max(p[0].x, p[3].x);
    ymin = std::min(p[0].y, p[3].y), ymax = std::max(p[0].y, p[3].y);
    auto at = [&](float t, bool x) {
        const float u = 1 - t;
        const float a = x ? p[0].x : p[0].y, b = x ? p[1].x : p[1].y, c = x ? p[2].x : p[2].y,
                    d = x ? p[3].x : p[3].y;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    for (bool x : {true, false}) {
        const float p0 = x ? p[0].x : p[0].y, p1 = x ? p[1].x : p[1].y, p2 = x ? p[2].x : p[2].y,
                    p3 = x ? p[3].x : p[3].y;
        const float a = 3 * (-p0 + 3 * p1 - 3 * p2 + p3), b = 6 * (p0 - 2 * p1 + p2), c = 3 * (p1 - p0);
        float roots[2];
        int n = 0;
        if (a != 0) {
            const float disc = b * b - 4 * a * c;
            if (disc >= 0) {
                const float r = std::sqrt(disc);
                roots[n++] = (-b + r) / (2 * a);
                roots[n++] = (-b - r) / (2 * a);
            }
        } else if (b != 0) {
            roots[n++] = -c / b;
        }
        for (int i = 0; i < n; ++i) {
            if (!(roots[i] > 0 && roots[i] < 1)) continue;
            const float v = at(roots[i], x);
            float& lo = x ? xmin : ymin;
            float& hi = x ? xmax : ymax;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

namespace {

SRECT roundedCubicBounds(const FPOINT p[4]) {
    float xmin, xmax, ymin, ymax;
    cubicTightBounds(p, xmin, xmax, ymin, ymax);
    return SRECT{roundToInt32(xmin), roundToInt32(xmax), roundToInt32(ymin), roundToInt32(ymax)};
}

FPOINT toFloat(SPOINT p) {
    return FPOINT{float(p.x), float(p.y)};
}

} // namespace

void GraphicsCommandList::walkPathBounds(CommandListOwner* owner, const GraphicsRecord& path) {
    if (!pathData_) return;
    const int32_t margin = strokeMargin();
    const int32_t version = versionOf(owner);
    const int32_t* commands = pathData_->commands.data();
    const float* data = pathData_->coordinates.data();
    const int32_t commandEnd = std::min<int32_t>(path.i32(8), int32_t(pathData_->commands.length()));
    const int32_t coordEnd = std::min<int32_t>(path.i32(16), int32_t(pathData_->coordinates.length()));
    int32_t read = path.i32(12);
    FPOINT current = toFloat(pen_);
    for (int32_t i = path.i32(4); i < commandEnd && read < coordEnd; ++i) {
        const int32_t command = commands[i];
        if (command < 0 || command > kCubicCurveToCommand) break;
        const int32_t floats = 2 * kCommandPoints[command];
        if (command == kCubicCurveToCommand && version < kVersionPathCubics) continue;
        if (read + floats > coordEnd) break;
        const float* q = data + read;
        read += floats;
        switch (command) {
        case kMoveToCommand:
            current = FPOINT{q[0], q[1]};
            break;
        case kWideMoveToCommand:
            current = FPOINT{q[2], q[3]};
            break;
        case kLineToCommand:
        case kWideLineToCommand: {
            const FPOINT target = command == kLineToCommand ? FPOINT{q[0], q[1]} : FPOINT{q[2], q[3]};
            addBounds(boxOf(roundToInt32(current.x), roundToInt32(current.y), roundToInt32(target.x),
                            roundToInt32(target.y)),
                      margin);
            current = target;
            break;
        }
        case kCurveToCommand: {
            SCURVE segment;
            segment.set(SPOINT{roundToInt32(current.x), roundToInt32(current.y)},
                        SPOINT{roundToInt32(q[0]), roundToInt32(q[1])},
                        SPOINT{roundToInt32(q[2]), roundToInt32(q[3])});
            SRECT r;
            addBounds(segment.bounds(r), margin);
            current = FPOINT{q[2], q[3]};
            break;
        }
        case kCubicCurveToCommand: {
            const FPOINT p[4] = {current, {q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}};
            addBounds(roundedCubicBounds(p), margin);
            current = p[3];
            break;
        }
        default:
            break;
        }
    }
    pen_ = SPOINT{roundToInt32(current.x), roundToInt32(current.y)};
}

void GraphicsCommandList::applyRecord(CommandListOwner* owner, const GraphicsRecord& r) {
    const int32_t version = versionOf(owner);
    switch (r.opcode()) {
    case GraphicsRecord::kMoveTo:
        if (!r.u8(2)) pen_ = SPOINT{r.i32(4), r.i32(8)};
        break;
    case GraphicsRecord::kLineTo: {
        const SPOINT to{r.i32(4), r.i32(8)};
        // A line's control bounds: the box of its two ends.
        SRECT box = boxOf(pen_.x, pen_.y, to.x, to.y);
        if (version < contentversion::kStrokeMarginBounds) {
            box.inflate(lineThickness_);
            uniteInto(strokeBounds_, box);
        } else {
            addBounds(box, strokeMargin());
        }
        pen_ = to;
        break;
    }
    case GraphicsRecord::kCurveTo: {
        SCURVE segment;
        segment.set(pen_, SPOINT{r.i32(4), r.i32(8)}, SPOINT{r.i32(12), r.i32(16)});
        SRECT box;
        if (version >= contentversion::kStrokeMarginBounds) {
            addBounds(segment.bounds(box), strokeMargin());
        } else {
            segment.controlBounds(box);
            box.inflate(lineThickness_);
            uniteInto(strokeBounds_, box);
        }
        pen_ = segment.anchor2;
        break;
    }
    case GraphicsRecord::kCubicTo: {
        const FPOINT p[4] = {toFloat(pen_), toFloat(SPOINT{r.i32(4), r.i32(8)}),
                             toFloat(SPOINT{r.i32(12), r.i32(16)}), toFloat(SPOINT{r.i32(20), r.i32(24)})};
        addBounds(roundedCubicBounds(p), strokeMargin());
        pen_ = SPOINT{r.i32(20), r.i32(24)};
        break;
    }
    case GraphicsRecord::kLineStyle: {
        lineThickness_ = r.u16(8);
        miterLimit_ = r.u16(4);
        const int32_t mode = r.u16(6) & 6;
        if (mode == 0 || mode == 2 || mode == 4) hasScalingStroke_ = true;
        if (mode == 6 || mode == 2 || mode == 4) hasNonScalingStroke_ = true;
        break;
    }
    case GraphicsRecord::kPath:
        walkPathBounds(owner, r);
        break;
    case GraphicsRecord::kTriangles: {
        if (!pathData_) break;
        const float* data = pathData_->coordinates.data();
        const int32_t end = std::min<int32_t>(r.i32(8), int32_t(pathData_->coordinates.length()));
        SRECT box;
        for (int32_t i = r.i32(4); i + 1 < end; i += 2)
            box.unionPoint(SPOINT{roundToInt32(data[i]), roundToInt32(data[i + 1])});
        addBounds(box, strokeMargin());
        break;
    }
    default:
        break;
    }
}

// ---- Recording

void GraphicsCommandList::beginFill(CommandListOwner* owner, uint32_t colour, double alpha, bool noFill) {
    int32_t stored = 0;
    if (alpha > 100)
        stored = kMaxAlpha;
    else if (alpha > 0)
        stored = int32_t(alpha * 255.0);
    GraphicsRecord r = append(GraphicsRecord::kSolidFill);
    r.setU8(4, noFill ? 1 : 0);
    r.write<uint16_t>(6, uint16_t(stored));
    r.write<uint32_t>(8, colour);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::beginGradientFill(CommandListOwner* owner, int32_t type, int32_t count,
                                            const uint32_t* colours, float* alphas, const int32_t* ratios,
                                            const MATRIX& matrix, bool noFill, uint32_t gradientFlags,
                                            bool lineFill) {
    if (count > GradientRecord::kMaxStops || count < 0) return;
    for (int32_t i = 0; i < count; ++i) {
        if (alphas[i] < 0) alphas[i] = 0;
        if (alphas[i] > 100) alphas[i] = 100;
    }
    uint8_t stopRatios[GradientRecord::kMaxStops] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (ratios[i] > 255) return;
        stopRatios[i] = uint8_t(std::max(ratios[i], 0));
    }
    auto* block = new MATRIX(matrix);
    auto* stops = new GradientRecord();
    makeGradientRecord(*stops, count, stopRatios, colours, alphas);
    GraphicsRecord r = append(GraphicsRecord::kGradientFill);
    r.setU8(4, noFill ? 1 : 0);
    r.setU8(5, lineFill ? 1 : 0);
    r.write<uint16_t>(6, uint16_t(type));
    r.write<MATRIX*>(GraphicsRecord::kFirstPointer, block);
    r.write<GradientRecord*>(GraphicsRecord::kSecondPointer, stops);
    r.write<uint32_t>(kGradientFlagsOffset, gradientFlags);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::beginBitmapFill(CommandListOwner* owner, BitmapFillRef* ref, const MATRIX& matrix,
                                          bool clamp, bool smooth, bool lineFill) {
    GraphicsRecord r = append(GraphicsRecord::kBitmapFill);
    r.setU8(4, 1);
    r.setU8(5, lineFill ? 1 : 0);
    r.setU8(6, clamp ? 1 : 0);
    r.setU8(7, smooth ? 1 : 0);
    r.write<MATRIX*>(GraphicsRecord::kFirstPointer, new MATRIX(matrix));
    r.write<BitmapFillRef*>(GraphicsRecord::kSecondPointer, ref);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::beginShaderFill(CommandListOwner* owner, const MATRIX& matrix,
                                          GraphicsShader* shader, ShaderParameters* parameters,
                                          bool lineFill) {
    if (shader) shader->retain();
    GraphicsRecord r = append(GraphicsRecord::kShaderFill);
    r.setU8(4, 1);
    r.setU8(5, lineFill ? 1 : 0);
    r.write<MATRIX*>(GraphicsRecord::kFirstPointer, new MATRIX(matrix));
    r.write<GraphicsShader*>(GraphicsRecord::kSecondPointer, shader);
    r.write<ShaderParameters*>(GraphicsRecord::kThirdPointer, parameters);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::lineStyle(CommandListOwner* owner, double thickness, uint32_t colour, double alpha,
                                    bool noLine, uint16_t lineFlags, int32_t miterLimit) {
    int32_t miter = 0;
    if ((lineFlags & 0x30) == 0x20) miter = std::clamp(miterLimit, 256, 65535);
    maxMiterLimit_ = std::max(maxMiterLimit_, miter);
    int32_t storedAlpha = 0;
    if (alpha > 100)
        storedAlpha = kMaxAlpha;
    else if (alpha > 0)
        storedAlpha = int32_t(float(alpha) * 255.0f);
    int32_t twips = 0;
    if (thickness > 255)
        twips = kMaxThickness;
    else if (thickness > 0)
        twips = int32_t(thickness * 20);
    GraphicsRecord r = append(GraphicsRecord::kLineStyle);
    r.setU8(2, noLine ? 1 : 0);
    r.write<uint16_t>(4, uint16_t(miter));
    r.write<uint16_t>(6, lineFlags);
    r.write<uint16_t>(8, uint16_t(twips));
    r.write<uint16_t>(10, uint16_t(storedAlpha));
    r.write<uint32_t>(12, colour);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::endFill(CommandListOwner* owner) {
    append(GraphicsRecord::kEndFill);
    finishRecord(owner);
}

void GraphicsCommandList::moveTo(CommandListOwner* owner, int32_t x, int32_t y, bool keepPen) {
    GraphicsRecord r = append(GraphicsRecord::kMoveTo);
    r.setU8(2, keepPen ? 1 : 0);
    r.write<int32_t>(4, x);
    r.write<int32_t>(8, y);
    applyRecord(owner, r);
    finishRecord(owner);
}

void GraphicsCommandList::lineTo(CommandListOwner* owner, int32_t x, int32_t y, bool advance) {
    GraphicsRecord r = append(GraphicsRecord::kLineTo);
    r.setU8(3, advance ? 1 : 0);
    r.write<int32_t>(4, x);
    r.write<int32_t>(8, y);
    applyRecord(owner, r);
    finishRecord(owner);
    dropGpuCache(owner);
}

void GraphicsCommandList::curveTo(CommandListOwner* owner, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    GraphicsRecord r = append(GraphicsRecord::kCurveTo);
    r.write<int32_t>(4, cx);
    r.write<int32_t>(8, cy);
    r.write<int32_t>(12, ax);
    r.write<int32_t>(16, ay);
    applyRecord(owner, r);
    finishRecord(owner);
    dropGpuCache(owner);
}

void GraphicsCommandList::cubicCurveTo(CommandListOwner* owner, int32_t c1x, int32_t c1y, int32_t c2x,
                                       int32_t c2y, int32_t ax, int32_t ay) {
    GraphicsRecord r = append(GraphicsRecord::kCubicTo);
    const int32_t values[6] = {c1x, c1y, c2x, c2y, ax, ay};
    for (int i = 0; i < 6; ++i) r.write<int32_t>(4 + 4 * i, values[i]);
    applyRecord(owner, r);
    finishRecord(owner);
    dropGpuCache(owner);
}

void GraphicsCommandList::ensurePathData(CommandListOwner* owner) {
    if (!pathData_) pathData_ = new GraphicsPathData(owner ? owner->collector() : nullptr);
}

namespace {

// Script pixels as twips in the float path store.
void storeTwips(PathVector<float>& out, const double* values, int32_t count, double scale) {
    float* to = out.extend(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) to[i] = float(values[i] * scale);
}

} // namespace

void GraphicsCommandList::drawPath(CommandListOwner* owner, const int32_t* commands, int32_t commandCount,
                                   const double* data, int32_t dataCount, int32_t winding) {
    if (commandCount < 1 || dataCount < 2) return;
    ensurePathData(owner);
    const int32_t firstCommand = int32_t(pathData_->commands.append(commands, uint32_t(commandCount)));
    const int32_t move = kMoveToCommand;
    pathData_->commands.append(&move, 1);
    const int32_t firstCoordinate = int32_t(pathData_->coordinates.length());
    storeTwips(pathData_->coordinates, data, dataCount, 20.0);
    const float zeros[2] = {0, 0};
    pathData_->coordinates.append(zeros, 2);
    const bool continues = lastRecord_ && GraphicsRecord(lastRecord_).opcode() == GraphicsRecord::kPath &&
                           GraphicsRecord(lastRecord_).i32(20) == winding;
    if (!continues) moveTo(owner, 0, 0, true);
    GraphicsRecord r = append(GraphicsRecord::kPath);
    r.write<int32_t>(4, firstCommand);
    r.write<int32_t>(8, int32_t(pathData_->commands.length()));
    r.write<int32_t>(12, firstCoordinate);
    r.write<int32_t>(16, int32_t(pathData_->coordinates.length()));
    r.write<int32_t>(20, winding);
    r.write<int32_t>(24, continues ? 1 : 0);
    applyRecord(owner, r);
    finishRecord(owner);
    dropGpuCache(owner);
}

void GraphicsCommandList::drawTriangles(CommandListOwner* owner, const double* vertices, int32_t vertexCount,
                                        const int32_t* indices, int32_t indexCount, const double* uvt,
                                        int32_t uvtCount, int32_t culling) {
    ensurePathData(owner);
    const int32_t firstVertex = int32_t(pathData_->coordinates.length());
    storeTwips(pathData_->coordinates, vertices, std::max(vertexCount, 0), 20.0);
    const int32_t firstIndex = int32_t(pathData_->commands.length());
    if (indices && indexCount > 0) pathData_->commands.append(indices, uint32_t(indexCount));
    const int32_t firstUvt = int32_t(pathData_->uvt.length());
    if (uvt && uvtCount > 0) storeTwips(pathData_->uvt, uvt, uvtCount, 1.0);
    moveTo(owner, 0, 0, true);
    GraphicsRecord r = append(GraphicsRecord::kTriangles);
    r.write<int32_t>(4, firstVertex);
    r.write<int32_t>(8, int32_t(pathData_->coordinates.length()));
    r.write<int32_t>(12, firstIndex);
    r.write<int32_t>(16, int32_t(pathData_->commands.length()));
    r.write<int32_t>(20, firstUvt);
    r.write<int32_t>(24, int32_t(pathData_->uvt.length()));
    r.write<int32_t>(28, culling);
    applyRecord(owner, r);
    finishRecord(owner);
    dropGpuCache(owner);
}

// ---- Copies

void GraphicsCommandList::copyRecord(CommandListOwner* owner, const GraphicsRecord& source) {
    const uint8_t opcode = source.opcode();
    if (opcode == GraphicsRecord::kGradientFill) {
        const auto* matrix = source.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
        const auto* stops = source.pointer<GradientRecord>(GraphicsRecord::kSecondPointer);
        if (!matrix || !stops) return;
    }
    GraphicsRecord r = append(opcode);
    std::memcpy(r.words(), source.words(), size_t(r.length()) * 4);
    switch (opcode) {
    case GraphicsRecord::kGradientFill:
        r.write<MATRIX*>(GraphicsRecord::kFirstPointer,
                         new MATRIX(*source.pointer<MATRIX>(GraphicsRecord::kFirstPointer)));
        r.write<GradientRecord*>(
            GraphicsRecord::kSecondPointer,
            new GradientRecord(*source.pointer<GradientRecord>(GraphicsRecord::kSecondPointer)));
        break;
    case GraphicsRecord::kBitmapFill: {
        const auto* matrix = source.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
        r.write<MATRIX*>(GraphicsRecord::kFirstPointer, matrix ? new MATRIX(*matrix) : nullptr);
        const auto* ref = source.pointer<BitmapFillRef>(GraphicsRecord::kSecondPointer);
        BitmapFillRef* copy = nullptr;
        if (ref) {
            copy = new BitmapFillRef();
            BitmapFillRef::init(*copy, ref->bitmap, owner ? owner->bitmapObserver() : nullptr);
        }
        r.write<BitmapFillRef*>(GraphicsRecord::kSecondPointer, copy);
        break;
    }
    case GraphicsRecord::kShaderFill: {
        const auto* matrix = source.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
        r.write<MATRIX*>(GraphicsRecord::kFirstPointer, matrix ? new MATRIX(*matrix) : nullptr);
        if (auto* shader = source.pointer<GraphicsShader>(GraphicsRecord::kSecondPointer)) shader->retain();
        r.write<ShaderParameters*>(GraphicsRecord::kThirdPointer, nullptr);
        break;
    }
    case GraphicsRecord::kPath:
        r.write<int32_t>(24, 0);
        break;
    default:
        break;
    }
    applyRecord(owner, r);
    finishRecord(owner);
}

GraphicsCommandList* GraphicsCommandList::copy(const GraphicsCommandList& source, CommandListOwner* owner) {
    auto* list = new GraphicsCommandList();
    list->invalidateOnRecord_ = true;
    list->clear(owner);
    if (source.pathData_) {
        list->ensurePathData(owner);
        const GraphicsPathData& from = *source.pathData_;
        list->pathData_->commands.append(from.commands.data(), from.commands.length());
        list->pathData_->coordinates.append(from.coordinates.data(), from.coordinates.length());
        list->pathData_->uvt.append(from.uvt.data(), from.uvt.length());
    }
    GraphicsRecord r = source.firstRecord();
    for (uint32_t i = 0; i < source.recordCount_; ++i, r = r.next()) list->copyRecord(owner, r);
    return list;
}

// ---- List operations

void GraphicsCommandList::freeRecordContents() {
    if (!records_ || !lastRecord_) return;
    GraphicsRecord r(records_);
    for (uint32_t i = 0; i < recordCount_; ++i, r = r.next()) {
        switch (r.opcode()) {
        case GraphicsRecord::kGradientFill:
            delete r.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
            delete r.pointer<GradientRecord>(GraphicsRecord::kSecondPointer);
            break;
        case GraphicsRecord::kBitmapFill:
            delete r.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
            if (auto* ref = r.pointer<BitmapFillRef>(GraphicsRecord::kSecondPointer)) {
                BitmapFillRef::release(*ref);
                delete ref;
            }
            break;
        case GraphicsRecord::kShaderFill:
            delete r.pointer<MATRIX>(GraphicsRecord::kFirstPointer);
            if (auto* shader = r.pointer<GraphicsShader>(GraphicsRecord::kSecondPointer)) shader->release();
            delete r.pointer<ShaderParameters>(GraphicsRecord::kThirdPointer);
            break;
        default:
            break;
        }
    }
}

void GraphicsCommandList::clear(CommandListOwner* owner) {
    freeRecordContents();
    recordCount_ = 0;
    lastRecord_ = nullptr;
    if (pathData_) pathData_->clear();
    strokeBounds_.setEmpty();
    shapeBounds_.setEmpty();
    boundsInexact_ = hasNonScalingStroke_ = hasScalingStroke_ = false;
    pen_ = SPOINT{0, 0};
    lineThickness_ = miterLimit_ = maxMiterLimit_ = 0;
    if (owner) {
        owner->invalidate(kChangedFlag);
        owner->freeContent();
        if (owner->uses3DPath()) owner->markThreeDChanged(kThreeDChanged);
    }
    dropGpuCache(owner);
}

void GraphicsCommandList::dropGpuCache(CommandListOwner* owner) {
    if (!gpuCacheValid_) return;
    if (owner) owner->gpuCacheDropped();
    for (CachedGpuShape*& shape : gpuShape_) {
        CachedGpuShape* s = shape;
        shape = nullptr;
        if (s) s->release();
    }
    gpuCacheValid_ = false;
}

void GraphicsCommandList::forgetGpuShape(CachedGpuShape* shape) {
    for (CachedGpuShape*& slot : gpuShape_)
        if (slot == shape) slot = nullptr;
}

void GraphicsCommandList::forgetGpuShape(void* list, CachedGpuShape* shape) {
    if (list) static_cast<GraphicsCommandList*>(list)->forgetGpuShape(shape);
}

void GraphicsCommandList::setGpuShape(int32_t mode, CachedGpuShape* shape) {
    if (mode < 0 || mode > 1) return;
    gpuShape_[mode] = shape;
    gpuCacheValid_ = true;
}

void GraphicsCommandList::computeExactBounds(CommandListOwner* owner) {
    if (!boundsInexact_) return;
    boundsInexact_ = false;
    SRECT exact;
    if (owner && owner->contentVersion() >= contentversion::kExactFillBounds)
        exact = owner->graphicsFillBounds();
    else
        legacyExactBounds(*this, owner, MATRIX::identity(false), exact);
    if (!exact.isEmpty()) strokeBounds_ = exact;
}

} // namespace player
