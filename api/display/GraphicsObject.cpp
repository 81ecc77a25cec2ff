#include "api/display/GraphicsObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "api/geom/TransformConversions.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTracing.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/vector/EdgeChainer.h"
#include "player/render/soft/vector/GraphicsReadback.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

using player::GraphicsCommandList;

// Style words of a line style record.
constexpr uint16_t kPixelHinting = 0x1;
constexpr uint16_t kScaleVertical = 0x2;
constexpr uint16_t kScaleHorizontal = 0x4;
constexpr uint16_t kScaleNone = 0x6;
constexpr uint16_t kJointBevel = 0x10;
constexpr uint16_t kJointMiter = 0x20;
constexpr uint16_t kCapsNone = 0x140;
constexpr uint16_t kCapsSquare = 0x280;
constexpr int32_t kDefaultMiter = 768;
// Gradient flags and kinds.
constexpr uint32_t kLinearRgb = 0x200;
constexpr uint32_t kSpreadReflect = 0x800;
constexpr uint32_t kSpreadRepeat = 0x1000;
constexpr int32_t kRadialKind = 0;
constexpr int32_t kLinearKind = 1;
// The gradient square of 32768 twips mapped onto 2000 twips.
constexpr double kDefaultGradientScale = 2000.0 / 16384.0;

bool graphicsTextIs(String* text, const char* name) {
    if (!text) return false;
    const size_t length = std::strlen(name);
    return size_t(text->length()) == length && text->matchesLatin1(name, int32_t(length));
}

// Round to nearest, ties to even, held to the twips range (NaN 0).
int32_t graphicsRound(double v) {
    if (v != v) return 0;
    const double limit = GraphicsObject::kMaxTwips;
    return player::roundToInt32(std::clamp(v, -limit, limit));
}

// Pixels to twips: × 20, a NaN product 0, then rounded.
int32_t graphicsTwips(double pixels) {
    return graphicsRound(pixels * 20);
}

// Pixels × 20 in doubles for the rectangle methods; NaN 0 where asked.
double graphicsScaled(double pixels) {
    const double v = pixels * 20;
    return v != v ? 0 : v;
}

// Script alpha as percent in single precision; NaN 0.
double graphicsPercent(double alpha) {
    const float p = float(alpha) * 100.0f;
    return p != p ? 0 : double(p);
}

// A vector argument arrives as its object atom (null the null object).
ScriptObject* graphicsVectorOf(Atom v) {
    return QvmCore::atomToScriptObject(v);
}

// The security context of the running script; null outside player code.
player::SecurityContext* graphicsCaller(Toplevel* toplevel) {
    auto* context = dynamic_cast<player::PlayerCodeContext*>(toplevel->core()->currentCodeContext());
    return context ? context->securityContext : nullptr;
}

} // namespace

// ---- Making

GraphicsClass::GraphicsClass(VTable* cvtable)
    : ClassClosure(cvtable, [](ClassClosure* cls) -> ScriptObject* {
          Traits* t = cls->itraits();
          cls->toplevel()->raiseArgumentError1(errorids::kCannotInstantiateClassError,
                                               t && t->name ? t->name.get() : nullptr);
      }) {}

GraphicsObject::~GraphicsObject() {
    owner_.clear();
    node_ = nullptr;
    ownNode_.reset();
}

bool GraphicsObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) owner_.trace(gc);
    return more;
}

GraphicsObject* GraphicsObject::createFor(Toplevel* toplevel, ScriptObject* owner,
                                          player::GraphicsNode* node) {
    if (!node) return createDetached(toplevel);
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.display:Graphics");
    if (!cls) toplevel->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    auto* g = new (allocate(cls->ivtable(), sizeof(GraphicsObject)))
        GraphicsObject(cls->ivtable(), cls->prototype());
    g->owner_ = owner;
    g->node_ = node;
    return g;
}

GraphicsObject* GraphicsObject::createDetached(Toplevel* toplevel,
                                               std::unique_ptr<player::GraphicsNode> node) {
    if (!node) node = std::make_unique<player::DetachedGraphicsNode>(graphicsCaller(toplevel));
    GraphicsObject* g = createFor(toplevel, nullptr, node.get());
    g->ownNode_ = std::move(node);
    return g;
}

// ---- The Graphics of a display object

GraphicsObject* DisplayGraphics::get(DisplayObject* owner) {
    if (graphics_) return graphics_.get();
    Toplevel* t = owner->toplevel();
    if (player::SObject* n = owner->node()) {
        auto adapter = std::make_unique<player::SObjectGraphicsNode>(n, owner->creatorContext(), true);
        graphics_ = GraphicsObject::createFor(t, owner, adapter.get());
        node_ = std::move(adapter);
    } else {
        // An object whose construction failed draws where nothing shows.
        graphics_ = GraphicsObject::createDetached(t);
    }
    return graphics_.get();
}

void DisplayGraphics::clear() {
    graphics_.clear();
    node_.reset();
}

GraphicsCommandList* GraphicsObject::list() {
    GraphicsCommandList* l = node_ ? node_->ensureGraphicsList() : nullptr;
    if (!l) toplevel()->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    return l;
}

void GraphicsObject::raiseInvalidParameter() {
    toplevel()->raiseArgumentError(errorids::kInvalidParameterError);
}

// ---- Styles

void GraphicsObject::clear() {
    list()->clear(listOwner());
}

void GraphicsObject::endFill() {
    list()->endFill(listOwner());
}

void GraphicsObject::beginFill(uint32_t color, double alpha) {
    GraphicsCommandList* l = list();
    const bool noColour = color == 0xFFFFFFFFu;
    l->beginFill(listOwner(), noColour ? 0xFFFFFFu : color, graphicsPercent(alpha), noColour);
}

void GraphicsObject::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting,
                               String* scaleMode, String* caps, String* joints, double miterLimit) {
    GraphicsCommandList* l = list();
    const bool noLine = thickness != thickness;
    // Whole pixels; the list holds them to 0..255 and stores twips.
    const double pixels = noLine ? 0 : std::nearbyint(thickness);
    uint16_t flags = pixelHinting ? kPixelHinting : 0;
    if (graphicsTextIs(scaleMode, "vertical"))
        flags |= kScaleVertical;
    else if (graphicsTextIs(scaleMode, "horizontal"))
        flags |= kScaleHorizontal;
    else if (graphicsTextIs(scaleMode, "none"))
        flags |= kScaleNone;
    const bool miter = graphicsTextIs(joints, "miter");
    if (graphicsTextIs(joints, "bevel"))
        flags |= kJointBevel;
    else if (miter)
        flags |= kJointMiter;
    if (graphicsTextIs(caps, "none"))
        flags |= kCapsNone;
    else if (graphicsTextIs(caps, "square"))
        flags |= kCapsSquare;
    const int32_t miterWord = miter ? player::truncToInt32(miterLimit * 256) : kDefaultMiter;
    l->lineStyle(listOwner(), pixels, color, graphicsPercent(alpha), noLine, flags, miterWord);
}

void GraphicsObject::beginGradientFill(String* type, ScriptObject* colors, ScriptObject* alphas,
                                       ScriptObject* ratios, ScriptObject* matrix, String* spreadMethod,
                                       String* interpolationMethod, double focalPointRatio) {
    gradientFill(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio,
                 false);
}

void GraphicsObject::lineGradientStyle(String* type, ScriptObject* colors, ScriptObject* alphas,
                                       ScriptObject* ratios, ScriptObject* matrix, String* spreadMethod,
                                       String* interpolationMethod, double focalPointRatio) {
    gradientFill(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio,
                 true);
}

void GraphicsObject::gradientFill(String* type, ScriptObject* colors, ScriptObject* alphas,
                                  ScriptObject* ratios, ScriptObject* matrix, String* spreadMethod,
                                  String* interpolationMethod, double focalPointRatio, bool lineFill) {
    Toplevel* t = toplevel();
    QvmCore* c = core();
    player::checkNullArgumentForObject(this, type, "type");
    player::checkNullArgumentForObject(this, colors, "colors");
    uint32_t flags = 0;
    if (graphicsTextIs(spreadMethod, "reflect"))
        flags |= kSpreadReflect;
    else if (graphicsTextIs(spreadMethod, "repeat"))
        flags |= kSpreadRepeat;
    if (graphicsTextIs(interpolationMethod, "linearRGB")) flags |= kLinearRgb;
    int32_t kind;
    if (graphicsTextIs(type, "radial")) {
        kind = kRadialKind;
        const int32_t focal = std::clamp(graphicsRound(focalPointRatio * 255), -255, 255);
        flags |= uint32_t(focal) & 0x1FF;
    } else if (graphicsTextIs(type, "linear")) {
        kind = kLinearKind;
    } else {
        t->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
    }
    const uint32_t n = colors->getLength();
    if (alphas && alphas->getLength() != n) return;
    if (ratios && ratios->getLength() != n) return;
    const int32_t m = int32_t(std::min<uint32_t>(n, player::GradientRecord::kMaxStops));
    player::MATRIX gradientMatrix = player::MATRIX::identity(node_->usesFloatMatrices());
    if (matrix)
        gradientMatrix = TransformConversions::matrixFromScript(t, matrix, node_->usesFloatMatrices());
    else
        gradientMatrix.set(kDefaultGradientScale, 0, 0, kDefaultGradientScale, 0, 0);
    uint32_t stopColours[player::GradientRecord::kMaxStops];
    float stopAlphas[player::GradientRecord::kMaxStops];
    int32_t stopRatios[player::GradientRecord::kMaxStops];
    bool dropped = false;
    for (int32_t i = 0; i < m; ++i) {
        stopColours[i] = uint32_t(c->atomToInt32(ArrayObject::getIntProperty(colors, i)));
        if (alphas) {
            const float p = float(c->atomToNumber(ArrayObject::getIntProperty(alphas, i))) * 100.0f;
            stopAlphas[i] = p != p ? 0.0f : p;
        } else {
            stopAlphas[i] = 100.0f;
        }
        stopRatios[i] =
            ratios ? c->atomToInt32(ArrayObject::getIntProperty(ratios, i)) : i * 255 / std::max(m - 1, 1);
        // Taken as unsigned: negative ratios are out of range as well.
        if (uint32_t(stopRatios[i]) > 255) dropped = true;
    }
    GraphicsCommandList* l = list();
    if (dropped) return;
    l->beginGradientFill(listOwner(), kind, m, stopColours, stopAlphas, stopRatios, gradientMatrix, false,
                         flags, lineFill);
}

void GraphicsObject::beginBitmapFill(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat,
                                     bool smooth) {
    bitmapFill(bitmap, matrix, repeat, smooth, false);
}

void GraphicsObject::lineBitmapStyle(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat,
                                     bool smooth) {
    bitmapFill(bitmap, matrix, repeat, smooth, true);
}

void GraphicsObject::bitmapFill(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth,
                                bool lineFill) {
    Toplevel* t = toplevel();
    player::checkNullArgumentForObject(this, bitmap, "bitmap");
    // 2015 for a disposed bitmap; one sharing an embedded image is drawn.
    bitmap->checkValid(false);
    player::MATRIX m = player::MATRIX::identity(node_->usesFloatMatrices());
    if (matrix) {
        QvmCore* c = core();
        auto field = [&](const char* name) {
            return c->atomToNumber(t->getPublicProperty(matrix->atom(), c->internStaticLatin1(name)));
        };
        // NaN scales are 0 in both matrix forms.
        m.set(graphicsScaled(field("a")), graphicsScaled(field("b")), graphicsScaled(field("c")),
              graphicsScaled(field("d")), player::truncToInt32(field("tx") * 20),
              player::truncToInt32(field("ty") * 20));
    } else {
        m.set(20, 0, 0, 20, 0, 0);
    }
    GraphicsCommandList* l = list();
    auto* ref = new player::BitmapFillRef();
    player::BitmapFillRef::init(*ref, bitmap->core(), listOwner()->bitmapObserver());
    l->beginBitmapFill(listOwner(), ref, m, !repeat, smooth, lineFill);
}

// ---- Paths

void GraphicsObject::moveTo(double x, double y) {
    list()->moveTo(listOwner(), graphicsTwips(x), graphicsTwips(y));
}

void GraphicsObject::lineTo(double x, double y) {
    list()->lineTo(listOwner(), graphicsTwips(x), graphicsTwips(y));
}

void GraphicsObject::curveTo(double controlX, double controlY, double anchorX, double anchorY) {
    list()->curveTo(listOwner(), graphicsTwips(controlX), graphicsTwips(controlY), graphicsTwips(anchorX),
                    graphicsTwips(anchorY));
}

void GraphicsObject::cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2,
                                  double anchorX, double anchorY) {
    list()->cubicCurveTo(listOwner(), graphicsTwips(controlX1), graphicsTwips(controlY1),
                         graphicsTwips(controlX2), graphicsTwips(controlY2), graphicsTwips(anchorX),
                         graphicsTwips(anchorY));
}

void GraphicsObject::drawRect(double x, double y, double width, double height) {
    const double X = graphicsScaled(x), Y = graphicsScaled(y), W = width * 20, H = height * 20;
    if (W != W || H != H) raiseInvalidParameter();
    GraphicsCommandList* l = list();
    player::CommandListOwner* o = listOwner();
    const int32_t x0 = graphicsRound(X), y0 = graphicsRound(Y), x1 = graphicsRound(X + W),
                  y1 = graphicsRound(Y + H);
    l->moveTo(o, x0, y0);
    l->lineTo(o, x1, y0);
    l->lineTo(o, x1, y1);
    l->lineTo(o, x0, y1);
    l->lineTo(o, x0, y0);
}

namespace {

// cos and sin of k × 22.5° for k = 0 … 15, from the constants the rounded
// corners are drawn with, so that the quarters meet exactly.
struct CornerDirection {
    double cos, sin;
};

CornerDirection cornerDirection(int32_t k) {
    constexpr double c22 = 0.923879532511, s22 = 0.382683432365, c45 = 0.707106781187;
    static const CornerDirection quarter[4] = {{1, 0}, {c22, s22}, {c45, c45}, {s22, c22}};
    const CornerDirection d = quarter[k & 3];
    switch ((k >> 2) & 3) {
    case 0:
        return d;
    case 1:
        return {-d.sin, d.cos};
    case 2:
        return {-d.cos, -d.sin};
    default:
        return {d.sin, -d.cos};
    }
}

// A quarter of the ellipse (rx, ry) around (cx, cy), from angle
// quarter × 90° on (y down), as two quadratic curves.
void graphicsEllipseQuarter(GraphicsCommandList* l, player::CommandListOwner* o, double cx, double cy,
                            double rx, double ry, int32_t quarter) {
    constexpr double c22 = 0.923879532511;
    for (int32_t half = 0; half < 2; ++half) {
        const CornerDirection control = cornerDirection(4 * quarter + 2 * half + 1);
        const CornerDirection anchor = cornerDirection(4 * quarter + 2 * half + 2);
        l->curveTo(o, graphicsRound(cx + rx * control.cos / c22), graphicsRound(cy + ry * control.sin / c22),
                   graphicsRound(cx + rx * anchor.cos), graphicsRound(cy + ry * anchor.sin));
    }
}

} // namespace

void GraphicsObject::drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                                   double ellipseHeight) {
    const double X = graphicsScaled(x), Y = graphicsScaled(y), W = width * 20, H = height * 20,
                 EW = ellipseWidth * 20;
    double EH = ellipseHeight * 20;
    if (W != W || H != H || EW != EW) raiseInvalidParameter();
    if (EH != EH) EH = EW;
    const double ew = std::min(W, EW), eh = std::min(H, EH);
    GraphicsCommandList* l = list();
    player::CommandListOwner* o = listOwner();
    auto move = [&](double px, double py) { l->moveTo(o, graphicsRound(px), graphicsRound(py)); };
    auto line = [&](double px, double py) { l->lineTo(o, graphicsRound(px), graphicsRound(py)); };
    if (ew == 0 || eh == 0) {
        move(X + W, Y + H);
        line(X, Y + H);
        line(X, Y);
        line(X + W, Y);
        line(X + W, Y + H);
        return;
    }
    const double rx = ew / 2, ry = eh / 2;
    move(X + W, Y + H - ry);
    graphicsEllipseQuarter(l, o, X + W - rx, Y + H - ry, rx, ry, 0);
    line(X + rx, Y + H);
    graphicsEllipseQuarter(l, o, X + rx, Y + H - ry, rx, ry, 1);
    line(X, Y + ry);
    graphicsEllipseQuarter(l, o, X + rx, Y + ry, rx, ry, 2);
    line(X + W - rx, Y);
    graphicsEllipseQuarter(l, o, X + W - rx, Y + ry, rx, ry, 3);
    line(X + W, Y + H - ry);
}

void GraphicsObject::drawRoundRectComplex(double x, double y, double width, double height,
                                          double topLeftRadius, double topRightRadius,
                                          double bottomLeftRadius, double bottomRightRadius) {
    const double X = graphicsScaled(x), Y = graphicsScaled(y), W = width * 20, H = height * 20;
    double tl = topLeftRadius * 20, tr = topRightRadius * 20, bl = bottomLeftRadius * 20,
           br = bottomRightRadius * 20;
    for (double v : {W, H, tl, tr, bl, br})
        if (v != v) raiseInvalidParameter();
    if (W < tl + tr) tl = tr = W / 2;
    if (W < bl + br) bl = br = W / 2;
    if (H < tl + bl) tl = bl = H / 2;
    if (H < tr + br) tr = br = H / 2;
    GraphicsCommandList* l = list();
    player::CommandListOwner* o = listOwner();
    constexpr double k1 = 0.585786437626905, k2 = 0.292893218813453;
    const double R = X + W, B = Y + H;
    auto r = [](double v) { return graphicsRound(v); };
    auto curve = [&](double cx, double cy, double ax, double ay) {
        l->curveTo(o, r(cx), r(cy), r(ax), r(ay));
    };
    l->moveTo(o, r(R), r(B - br));
    if (br != 0) {
        curve(R, B - br * k1, R - br * k2, B - br * k2);
        curve(R - br * k1, B, R - br, B);
    }
    if (r(R - br) != r(X + bl)) l->lineTo(o, r(X + bl), r(B));
    if (bl != 0) {
        curve(X + bl * k1, B, X + bl * k2, B - bl * k2);
        curve(X, B - bl * k1, X, B - bl);
    }
    if (r(B - bl) != r(Y + tl)) l->lineTo(o, r(X), r(Y + tl));
    if (tl != 0) {
        curve(X, Y + tl * k1, X + tl * k2, Y + tl * k2);
        curve(X + tl * k1, Y, X + tl, Y);
    }
    if (r(X + tl) != r(R - tr)) l->lineTo(o, r(R - tr), r(Y));
    if (tr != 0) {
        curve(R - tr * k1, Y, R - tr * k2, Y + tr * k2);
        curve(R, Y + tr * k1, R, Y + tr);
    }
    if (r(Y + tr) != r(B - br)) l->lineTo(o, r(R), r(B - br));
}

namespace {

std::vector<double> graphicsNumbers(DoubleVectorObject* v) {
    std::vector<double> out(v ? v->getVectorLength() : 0);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = v->getUnchecked(i);
    return out;
}

std::vector<int32_t> graphicsIntegers(IntVectorObject* v) {
    std::vector<int32_t> out(v ? v->getVectorLength() : 0);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = v->getUnchecked(i);
    return out;
}

} // namespace

void GraphicsObject::drawPath(Atom commandsValue, Atom dataValue, String* winding) {
    GraphicsCommandList* l = list();
    auto* commandVector = dynamic_cast<IntVectorObject*>(graphicsVectorOf(commandsValue));
    auto* dataVector = dynamic_cast<DoubleVectorObject*>(graphicsVectorOf(dataValue));
    if (!commandVector || !dataVector || commandVector->getVectorLength() == 0 ||
        dataVector->getVectorLength() == 0)
        return;
    if (dataVector->getVectorLength() % 2) raiseInvalidParameter();
    int32_t code = 1;
    if (graphicsTextIs(winding, "nonZero"))
        code = 2;
    else if (winding && !graphicsTextIs(winding, "evenOdd"))
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "winding");
    std::vector<int32_t> commands = graphicsIntegers(commandVector);
    const std::vector<double> data = graphicsNumbers(dataVector);
    // The path ends at the first command whose data runs short, so that
    // nothing reads past the data. The drawing stops by itself at a command
    // it does not know, so the walk stops there too and keeps the rest.
    size_t used = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const int32_t command = commands[i];
        if (command < 0 || command > GraphicsCommandList::kCubicCurveToCommand) break;
        const size_t numbers = 2 * size_t(GraphicsCommandList::kCommandPoints[command]);
        if (used + numbers > data.size()) {
            commands.resize(i);
            break;
        }
        used += numbers;
    }
    if (commands.empty()) return;
    l->drawPath(listOwner(), commands.data(), int32_t(commands.size()), data.data(), int32_t(data.size()),
                code);
}

void GraphicsObject::drawTriangles(Atom verticesValue, Atom indicesValue, Atom uvtValue, String* culling) {
    GraphicsCommandList* l = list();
    auto* vertexVector = dynamic_cast<DoubleVectorObject*>(graphicsVectorOf(verticesValue));
    if (!vertexVector || vertexVector->getVectorLength() == 0) return;
    auto* indexVector = dynamic_cast<IntVectorObject*>(graphicsVectorOf(indicesValue));
    auto* uvtVector = dynamic_cast<DoubleVectorObject*>(graphicsVectorOf(uvtValue));
    const uint32_t numbers = vertexVector->getVectorLength();
    if (indexVector ? indexVector->getVectorLength() % 3 != 0 : numbers % 6 != 0) raiseInvalidParameter();
    const uint32_t vertexCount = numbers / 2;
    if (uvtVector) {
        const uint32_t n = uvtVector->getVectorLength();
        if (n != 2 * vertexCount && n != 3 * vertexCount) raiseInvalidParameter();
    }
    int32_t code = 0;
    if (graphicsTextIs(culling, "positive"))
        code = 1;
    else if (graphicsTextIs(culling, "negative"))
        code = -1;
    else if (culling && !graphicsTextIs(culling, "none"))
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "culling");
    const std::vector<double> vertices = graphicsNumbers(vertexVector);
    const std::vector<double> uvt = graphicsNumbers(uvtVector);
    std::vector<int32_t> indices;
    if (indexVector) {
        // A triangle naming a vertex that is not there is dropped.
        const std::vector<int32_t> given = graphicsIntegers(indexVector);
        indices.reserve(given.size());
        for (size_t t = 0; t + 2 < given.size(); t += 3) {
            bool inside = true;
            for (size_t k = 0; k < 3; ++k)
                inside = inside && given[t + k] >= 0 && uint32_t(given[t + k]) < vertexCount;
            if (inside)
                indices.insert(indices.end(), given.begin() + ptrdiff_t(t), given.begin() + ptrdiff_t(t + 3));
        }
        // Without any index left the list would draw the vertices in order.
        if (indices.empty() && !given.empty()) return;
    }
    l->drawTriangles(listOwner(), vertices.data(), int32_t(vertices.size()),
                     indexVector ? indices.data() : nullptr, int32_t(indices.size()),
                     uvtVector ? uvt.data() : nullptr, int32_t(uvt.size()), code);
}

void GraphicsObject::copyFrom(GraphicsObject* sourceGraphics) {
    if (node_->graphicsList()) node_->replaceGraphicsList(nullptr);
    player::GraphicsNode* source = sourceGraphics ? sourceGraphics->node_ : nullptr;
    GraphicsCommandList* from = source ? source->graphicsList() : nullptr;
    node_->replaceGraphicsList(from ? GraphicsCommandList::copy(*from, listOwner()) : nullptr);
}

// ---- Readback

namespace {

// Builds the graphics data objects of a readback through the script
// constructors of the player library.
class GraphicsDataMaker {
public:
    GraphicsDataMaker(Toplevel* toplevel, ObjectVectorObject* out)
        : t_(toplevel), c_(toplevel->core()), core_(static_cast<player::PlayerQvmCore*>(toplevel->core())),
          out_(out) {}

    Atom make(const char* className, int32_t argc = 0, const Atom* args = nullptr) {
        ClassClosure* cls = core_->playerClass(t_, className);
        if (!cls) t_->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
        Atom argv[9] = {nullObjectAtom};
        for (int32_t i = 0; i < argc; ++i) argv[i + 1] = args[i];
        return cls->construct(argc, argv);
    }
    Atom number(double v) { return c_->doubleToAtom(v); }
    Atom text(const char* v) { return c_->internStaticLatin1(v)->atom(); }
    void set(Atom object, const char* name, Atom value) {
        t_->setPublicProperty(object, c_->internStaticLatin1(name), value);
    }
    void append(Atom item) { out_->setAt(out_->getVectorLength(), item); }
    Atom matrix(double a, double b, double c, double d, double tx, double ty) {
        const Atom args[6] = {number(a), number(b), number(c), number(d), number(tx), number(ty)};
        return make("vantel.geom:Matrix", 6, args);
    }
    // The vector class of a builtin element type.
    Atom newVector(int32_t classIndex) {
        auto* cls = static_cast<TypedVectorClassBase*>(t_->builtinClasses()->classAt(uint32_t(classIndex)));
        return static_cast<ScriptObject*>(cls->newEmptyVector())->atom();
    }

    // The fill object of a collected style, or undefined for none.
    Atom fillOf(player::RColor* fill, const player::MATRIX& collection);

private:
    Toplevel* t_;
    QvmCore* c_;
    player::PlayerQvmCore* core_;
    ObjectVectorObject* out_;
};

Atom GraphicsDataMaker::fillOf(player::RColor* fill, const player::MATRIX& collection) {
    if (!fill) return undefinedAtom;
    if (fill->kind == player::RColor::kSolid) {
        const player::WidePixel& p = fill->color;
        const uint32_t word =
            player::unpremultiplyPixel(uint32_t(p.a & 0xFF) << 24 | uint32_t(p.r & 0xFF) << 16 |
                                       uint32_t(p.g & 0xFF) << 8 | uint32_t(p.b & 0xFF));
        const Atom args[2] = {c_->uintToAtom(word & 0xFFFFFF), number((word >> 24) / 255.0)};
        return make("vantel.display:GraphicsSolidFill", 2, args);
    }
    if (const player::GradientFillData* g = fill->gradient()) {
        const int32_t count = g->record.count;
        auto* arrays = static_cast<ArrayClass*>(t_->arrayClass());
        const Atom colours = arrays->newArray()->atom(), alphas = arrays->newArray()->atom(),
                   ratios = arrays->newArray()->atom();
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t word = g->record.colors[i];
            ArrayObject::setIntProperty(QvmCore::atomToScriptObject(colours), i, c_->uintToAtom(word));
            ArrayObject::setIntProperty(QvmCore::atomToScriptObject(alphas), i, number((word >> 24) / 255.0));
            ArrayObject::setIntProperty(QvmCore::atomToScriptObject(ratios), i,
                                        c_->intToAtom(g->record.ratios[i]));
        }
        player::MATRIX own = g->matrix, parent = collection, m;
        player::MATRIX::concat(own, parent, m);
        const int32_t spread = g->spread();
        const Atom args[8] = {text(g->type == player::GradientFillData::kLinear ? "linear" : "radial"),
                              colours,
                              alphas,
                              ratios,
                              matrix(m.getA(), m.getB(), m.getC(), m.getD(), m.tx / 20, m.ty / 20),
                              text(spread == 1   ? "reflect"
                                   : spread == 2 ? "repeat"
                                                 : "pad"),
                              text(g->spreadInterp & 3 ? "linearRGB" : "rgb"),
                              number(g->focal / 255.0)};
        return make("vantel.display:GraphicsGradientFill", 8, args);
    }
    if (const player::BitmapFillData* b = fill->bitmapData()) {
        if (!b->bitmap) return undefinedAtom;
        // A bitmap drawn from the embedded image it shares is that image's
        // store: the new BitmapData shares it in turn.
        auto* store = dynamic_cast<player::BitmapDataCore*>(b->bitmap);
        BitmapDataObject* wrapped = nullptr;
        if (store) {
            wrapped = BitmapDataObject::wrapCore(t_, store);
        } else {
            player::BitmapDataCore* shared = player::BitmapDataCore::fromSymbol(
                BitmapDataObject::hostFor(t_), player::BitmapTagRecord{}, *b->bitmap);
            if (!shared) return undefinedAtom;
            wrapped = BitmapDataObject::wrapCore(t_, nullptr);
            wrapped->attachCore(shared);
        }
        player::MATRIX own = b->fillMatrix, parent = collection, placed;
        player::MATRIX::concat(own, parent, placed);
        // Twips back to pixels: a division by 20 in the matrix's own
        // precision (single for the float form, double for 16.16, whose
        // scale of 1/20 would lose a part in 4096), so that a fill drawn
        // with a matrix reads that matrix back; the translation rounded to
        // whole pixels.
        const bool single = placed.floatForm();
        auto toPixels = [single](double v) { return single ? double(float(v) / 20.0f) : v / 20; };
        const double tx = std::round(placed.tx / 20.0), ty = std::round(placed.ty / 20.0);
        const Atom args[2] = {wrapped->atom(),
                              matrix(toPixels(placed.getA()), toPixels(placed.getB()),
                                     toPixels(placed.getC()), toPixels(placed.getD()), tx, ty)};
        return make("vantel.display:GraphicsBitmapFill", 2, args);
    }
    return undefinedAtom;
}

// Clears the readback mode whatever leaves the native.
struct ReadbackRelease {
    player::ReadbackNode& node;
    bool recursive;
    ~ReadbackRelease() { player::GraphicsReadback::releaseNode(node, recursive); }
};

} // namespace

void GraphicsObject::nativeGetGraphicsData(Atom result, bool recurse) {
    auto* out = dynamic_cast<ObjectVectorObject*>(graphicsVectorOf(result));
    player::ReadbackNode* node = node_ ? node_->readbackNode() : nullptr;
    if (!out || !node) return;
    Toplevel* t = toplevel();
    player::CorePlayer* shownBy = static_cast<player::PlayerQvmCore*>(core())->player();
    player::TelemetrySpan span(shownBy ? tracingOf(*shownBy).telemetry() : nullptr, ".ql.readGraphicsData");
    player::ReadbackOutput collected;
    const player::MATRIX identity = player::MATRIX::identity(node_->usesFloatMatrices());
    if (!player::GraphicsReadback::collect(graphicsCaller(t), *node, collected, identity,
                                           player::ColorTransform{}, recurse))
        return;
    ReadbackRelease release{*node, recurse};
    GraphicsDataMaker maker(t, out);
    constexpr int32_t kSep = player::ReadbackOutput::kSeparator;
    const std::vector<int32_t>& points = collected.points;
    const std::vector<int32_t>& commands = collected.commands;
    size_t p = 0, c = 0;
    bool lastStroke = false, lastFill = false;
    for (size_t g = 0; g < collected.fills.size() && p + 4 <= points.size(); ++g) {
        if (g > 0) {
            if (lastStroke)
                maker.append(maker.make("vantel.display:GraphicsStroke"));
            else if (lastFill)
                maker.append(maker.make("vantel.display:GraphicsEndFill"));
        }
        const int32_t winding = points[p + 2], width = points[p + 3];
        p += 4;
        const player::MATRIX collection = g < collected.matrices.size() ? collected.matrices[g] : identity;
        const Atom fill = maker.fillOf(collected.fills[g], collection);
        lastStroke = width != 0;
        lastFill = fill != undefinedAtom;
        Atom path = undefinedAtom;
        IntVectorObject* pathCommands = nullptr;
        DoubleVectorObject* pathData = nullptr;
        if (lastFill) {
            if (width == 0) {
                maker.append(fill);
            } else {
                const Atom stroke = maker.make("vantel.display:GraphicsStroke");
                maker.set(stroke, "thickness", maker.number(width / 20.0));
                maker.set(stroke, "fill", fill);
                maker.append(stroke);
            }
            const Atom args[3] = {maker.newVector(Toplevel::kClassVectorInt),
                                  maker.newVector(Toplevel::kClassVectorDouble),
                                  maker.text(winding == 1 ? "evenOdd" : "nonZero")};
            path = maker.make("vantel.display:GraphicsPath", 3, args);
            pathCommands = dynamic_cast<IntVectorObject*>(QvmCore::atomToScriptObject(args[0]));
            pathData = dynamic_cast<DoubleVectorObject*>(QvmCore::atomToScriptObject(args[1]));
            maker.append(path);
        }
        // The group's commands run to the next separator.
        while (c < commands.size() && !(p < points.size() && points[p] == kSep)) {
            const int32_t command = commands[c++];
            const size_t numbers = command == player::ReadbackOutput::kCurve ? 4 : 2;
            if (p + numbers > points.size()) break;
            if (pathCommands) {
                pathCommands->setAt(pathCommands->getVectorLength(), command);
                for (size_t k = 0; k < numbers; ++k)
                    pathData->setAt(pathData->getVectorLength(), points[p + k] / 20.0);
            }
            p += numbers;
        }
    }
    if (lastStroke) maker.append(maker.make("vantel.display:GraphicsStroke"));
    if (lastFill) maker.append(maker.make("vantel.display:GraphicsEndFill"));
}

} // namespace qvmplus
