// The legacy movie clip's drawing interface (class id 901): fills, lines,
// curves, gradients and bitmap fills turned into commands of the clip's
// drawing-command list, pixels into twips; the empty-clip maker and the
// scale-nine grid. Everything past the argument rules is the list's.
#include <cmath>
#include <cstdint>
#include <string>

#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/MATRIX.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/natives/LegacyNodeGeometry.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

namespace legacydrawing {

constexpr uint32_t kDrawingClass = 901;
constexpr int32_t kMaxStops = 16;

// Pixels to twips, truncated; NaN is 0.
int32_t twips(CorePlayer& player, ScriptAtom value) {
    const double v = player.legacy().atomToNumber(value, false) * 20;
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The clip's command list, made empty on first use.
GraphicsCommandList* commandsOf(SObject* node) {
    if (GraphicsCommandList* list = node->graphicsList()) return list;
    auto* list = new GraphicsCommandList();
    list->setInvalidateOnRecord(true);
    if (!node->setGraphics(list)) {
        delete list;
        return nullptr;
    }
    list->clear(node);
    return list;
}

bool numberNamed(CorePlayer& player, ScriptObject* object, const char* name, double* out) {
    ScriptVariable* slot = object->findVariableNamed(name);
    if (!slot) return false;
    *out = player.legacy().atomToNumber(slot->value, false);
    return true;
}

// A legacy gradient matrix: a matrix object, a box ("matrixType" "box"
// with x, y, w, h, r) or the 3 x 3 form (a, b, d, e, g, h). False when the
// object is none of them.
bool gradientMatrix(CorePlayer& player, ScriptAtom value, MATRIX* out) {
    const bool floats = player.displayHost().usesFloatMatrices();
    out->setIdentity(floats);
    if (atomToMatrix(player.legacy(), value, out, floats)) return true;
    ScriptObject* object = value.unboxed().asObject();
    if (!object) return false;
    const double scale = 20.0 / 32768.0;
    auto linear = [&](double a, double b, double c, double d) {
        return floats ? MATRIX::floating(float(a), float(b), float(c), float(d))
                      : MATRIX::fixed(int32_t(a * 65536), int32_t(b * 65536), int32_t(c * 65536),
                                      int32_t(d * 65536));
    };
    if (ScriptVariable* type = object->findVariableNamed("matrixType")) {
        double x = 0, y = 0, w = 0, h = 0, r = 0;
        if (player.legacy().atomToText(type->value) != "box" || !numberNamed(player, object, "x", &x) ||
            !numberNamed(player, object, "y", &y) || !numberNamed(player, object, "w", &w) ||
            !numberNamed(player, object, "h", &h) || !numberNamed(player, object, "r", &r))
            return false;
        MATRIX rotation = linear(std::cos(r), std::sin(r), -std::sin(r), std::cos(r));
        MATRIX scaling = linear(w * scale, 0, 0, h * scale);
        MATRIX::concat(rotation, scaling, *out);
        out->tx = int32_t((x + w * 0.5) * 20);
        out->ty = int32_t((y + h * 0.5) * 20);
        return true;
    }
    double a = 0, b = 0, d = 0, e = 0, g = 0, h = 0;
    if (!numberNamed(player, object, "a", &a) || !numberNamed(player, object, "b", &b) ||
        !numberNamed(player, object, "d", &d) || !numberNamed(player, object, "e", &e) ||
        !numberNamed(player, object, "g", &g) || !numberNamed(player, object, "h", &h))
        return false;
    *out = linear(a * scale, b * scale, d * scale, e * scale);
    out->tx = int32_t(g * 20);
    out->ty = int32_t(h * 20);
    return true;
}

// beginGradientFill (2) and lineGradientStyle (9).
void gradientFill(CorePlayer& player, LegacyNativeCall& call, GraphicsCommandList& list, SObject* node,
                  bool line) {
    const int32_t version = player.rootContentVersion();
    if (call.argumentCount == 0 || call.argument(0).unboxed().isUndefined()) {
        MATRIX none = MATRIX::identity(player.displayHost().usesFloatMatrices());
        list.beginGradientFill(node, 1, 0, nullptr, nullptr, nullptr, none, true, 0, line);
        return;
    }
    if (call.argumentCount < 5 || call.argumentCount > 8 ||
        (version < contentversion::kGradientArguments && call.argumentCount != 5))
        return;
    const std::string type = player.legacy().atomToText(call.argument(0));
    uint32_t options = 0;
    if (call.argumentCount >= 6) {
        const std::string spread = player.legacy().atomToText(call.argument(5));
        if (spread == "reflect")
            options |= 0x800;
        else if (spread == "repeat")
            options |= 0x1000;
    }
    if (call.argumentCount >= 7 && player.legacy().atomToText(call.argument(6)) == "linearRGB")
        options |= 0x200;
    if (type == "radial" && call.argumentCount == 8) {
        const double scaled = player.legacy().atomToNumber(call.argument(7), false) * 255;
        const int32_t f = scaled == scaled ? int32_t(std::fmax(std::fmin(scaled, 1e9), -1e9)) : 0;
        options |= f < -255 ? 257u : f > 255 ? 255u : uint32_t(f) & 0x1FF;
    }
    if (type != "linear" && type != "radial") return;
    ScriptObject* colours = call.argument(1).unboxed().asObject();
    ScriptObject* alphas = call.argument(2).unboxed().asObject();
    ScriptObject* ratios = call.argument(3).unboxed().asObject();
    if (!colours || !alphas || !ratios) return;
    const int32_t length = colours->arrayLength();
    if (alphas->arrayLength() != length || ratios->arrayLength() != length) return;
    const int32_t count =
        std::max(0, std::min(length, version < contentversion::kGradientArguments ? 8 : kMaxStops));
    if (!call.argument(4).unboxed().asObject()) return;
    uint32_t stopColours[kMaxStops] = {};
    float stopAlphas[kMaxStops] = {};
    int32_t stopRatios[kMaxStops] = {};
    auto integral = [&](ScriptAtom v) {
        const ScriptAtom plain = v.unboxed();
        if (plain.kind() != ScriptAtom::kInteger && plain.kind() != ScriptAtom::kNumber) return 0.0;
        const double d = plain.toNumberFast();
        return d == d ? std::trunc(d) : 0.0;
    };
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom c = ScriptAtom::undefined(), a = ScriptAtom::undefined(), r = ScriptAtom::undefined();
        colours->getElement(i, &c);
        alphas->getElement(i, &a);
        ratios->getElement(i, &r);
        if (version < contentversion::kGradientArguments) {
            stopColours[i] = uint32_t(int64_t(integral(c)));
            stopAlphas[i] = float(integral(a));
            stopRatios[i] = int32_t(integral(r));
        } else {
            stopColours[i] = uint32_t(player.legacy().atomToInt32(c));
            stopAlphas[i] = float(player.legacy().atomToNumber(a, false));
            stopRatios[i] = player.legacy().atomToInt32(r);
        }
        ScriptAtom::release(&c);
        ScriptAtom::release(&a);
        ScriptAtom::release(&r);
    }
    MATRIX matrix;
    if (!gradientMatrix(player, call.argument(4), &matrix)) return;
    list.beginGradientFill(node, type == "linear" ? 1 : 0, count, stopColours, stopAlphas, stopRatios, matrix,
                           false, options, line);
}

void lineStyle(CorePlayer& player, LegacyNativeCall& call, GraphicsCommandList& list, SObject* node) {
    const int32_t version = player.rootContentVersion();
    const int32_t n = call.argumentCount;
    bool none = false;
    double thickness = 1;
    if (n == 0 || call.argument(0).unboxed().isUndefined()) {
        none = true;
    } else {
        const double t = player.legacy().atomToNumber(call.argument(0), false);
        thickness = t == t ? std::trunc(std::fmax(std::fmin(t, 1e9), -1e9)) : 0;
    }
    const uint32_t colour = n >= 2 ? uint32_t(player.legacy().atomToInt32(call.argument(1))) : 0;
    double alpha = 100;
    if (n >= 3)
        alpha = version < contentversion::kFractionalLineAlpha
                    ? double(player.legacy().atomToInt32(call.argument(2)))
                    : player.legacy().atomToNumber(call.argument(2), false);
    uint16_t flags = 0;
    int32_t miter = 0;
    if (version >= contentversion::kGradientArguments && n >= 4) {
        flags = player.legacy().atomToBoolean(call.argument(3)) ? 1 : 0;
        if (n >= 5) {
            const std::string scale = player.legacy().atomToText(call.argument(4));
            if (scale == "vertical")
                flags |= 2;
            else if (scale == "horizontal")
                flags |= 4;
            else if (scale == "none")
                flags |= 6;
        }
        if (n >= 6) {
            const std::string caps = player.legacy().atomToText(call.argument(5));
            if (caps == "none")
                flags |= 0x140;
            else if (caps == "square")
                flags |= 0x280;
        }
        if (n >= 7) {
            const std::string joints = player.legacy().atomToText(call.argument(6));
            if (joints == "bevel") {
                flags |= 0x10;
            } else if (joints == "miter") {
                flags |= 0x20;
                miter = 768;
            }
        }
        if (n >= 8) {
            const double limit = player.legacy().atomToNumber(call.argument(7), false) * 256;
            miter = limit == limit ? int32_t(std::fmax(std::fmin(limit, 2147483647.0), -2147483648.0)) : 0;
        }
    }
    list.lineStyle(node, thickness, colour, float(alpha), none, flags, miter);
}

void bitmapFill(CorePlayer& player, LegacyNativeCall& call, GraphicsCommandList& list, SObject* node) {
    if (call.argumentCount < 1) return;
    BitmapDataCore* bitmap = legacyBitmapArg(player.legacy(), call, call.argument(0), false);
    if (!bitmap) return;
    MATRIX fill = MATRIX::identity(player.displayHost().usesFloatMatrices());
    MATRIX read = fill;
    if (call.argumentCount >= 2 &&
        objectToMatrix(player.legacy(), call.argument(1), &read, player.displayHost().usesFloatMatrices()))
        fill.set(read.getA() * 20, read.getB() * 20, read.getC() * 20, read.getD() * 20, read.tx, read.ty);
    else
        fill.set(20, 0, 0, 20, 0, 0);
    const bool clamp = call.argumentCount >= 3 ? !player.legacy().atomToBoolean(call.argument(2)) : false;
    const bool smooth = call.argumentCount >= 4 ? player.legacy().atomToBoolean(call.argument(3)) : false;
    auto* ref = new BitmapFillRef();
    BitmapFillRef::init(*ref, bitmap, node->bitmapObserver());
    list.beginBitmapFill(node, ref, fill, clamp, smooth, false);
}

void legacyDrawingNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
    if (!player) return;
    const uintptr_t index = call.nativeData;
    SObject* node = ScriptAtom::toDisplayNode(call.thisAtom, &player->legacy());
    LegacyDisplayView* view = player->legacy().displayView();
    ScriptThread* timeline = node && view ? view->timelineOf(node) : nullptr;
    if (!timeline || timeline->node() != node) return;
    if (index == 0) {
        attachOrCreateClip(*player, call, timeline, false);
        return;
    }
    if (index == 12) {
        const SObjectAuxiliaryData* aux = node->auxRead();
        if (!aux || aux->scale9Grid.xmin == kRectEmpty) return;
        const SRECT grid = aux->scale9Grid;
        newLegacyRectangle(call, player->legacy(), grid.xmin / 20, grid.ymin / 20,
                           (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
        return;
    }
    if (index == 13) {
        setLegacyScale9Grid(node, call, player->legacy());
        return;
    }
    if (index < 1 || index > 11) return;
    GraphicsCommandList* list = commandsOf(node);
    if (!list) return;
    switch (index) {
    case 1: {
        bool none = call.argumentCount == 0;
        uint32_t colour = 0xFFFFFF;
        if (!none) {
            if (call.argument(0).unboxed().isUndefined())
                none = true;
            else
                colour = uint32_t(player->legacy().atomToInt32(call.argument(0)));
        }
        double alpha = 100;
        if (call.argumentCount >= 2)
            alpha = player->rootContentVersion() < contentversion::kFractionalLineAlpha
                        ? double(player->legacy().atomToInt32(call.argument(1)))
                        : player->legacy().atomToNumber(call.argument(1), false);
        list->beginFill(node, colour, float(alpha), none);
        return;
    }
    case 2:
    case 9:
        gradientFill(*player, call, *list, node, index == 9);
        return;
    case 3:
        if (call.argumentCount >= 2)
            list->moveTo(node, twips(*player, call.argument(0)), twips(*player, call.argument(1)));
        return;
    case 4:
        if (call.argumentCount >= 2)
            list->lineTo(node, twips(*player, call.argument(0)), twips(*player, call.argument(1)));
        return;
    case 5:
        if (call.argumentCount >= 4)
            list->curveTo(node, twips(*player, call.argument(0)), twips(*player, call.argument(1)),
                          twips(*player, call.argument(2)), twips(*player, call.argument(3)));
        return;
    case 6:
        lineStyle(*player, call, *list, node);
        return;
    case 7:
        list->endFill(node);
        return;
    case 8:
        list->clear(node);
        return;
    case 11:
        bitmapFill(*player, call, *list, node);
        return;
    default:
        return;
    }
}

} // namespace legacydrawing

bool legacyDrawingNativesRegistered() {
    return registerLegacyNativeHandler(legacydrawing::kDrawingClass, legacydrawing::legacyDrawingNatives);
}

} // namespace player
