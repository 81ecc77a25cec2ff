// The legacy geometry classes: ColorTransform (class id 1105), a value
// object of eight numbers; Transform (1106), a weak view of a clip's
// matrix and colour transform; and the plain Rectangle, Point and Matrix
// constructors that keep their arguments as the variables script reads.
#include <cstring>

#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"

namespace player {

namespace {

// The eight values of a ColorTransform, in their stored order: multiplier
// and offset of red, green, blue, then alpha.
enum ColorValue { kRedMul, kRedAdd, kGreenMul, kGreenAdd, kBlueMul, kBlueAdd, kAlphaMul, kAlphaAdd };

double* colorValuesOf(ScriptObject* object) {
    return object && object->kind() == kColorTransformKind ? reinterpret_cast<double*>(object->nativeData())
                                                           : nullptr;
}

void constructColorTransform(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self) return;
    double values[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    if (call.argumentCount >= 8) {
        for (int32_t c = 0; c < 4; ++c) {
            values[2 * c] = player.atomToNumber(call.argument(c), false);
            values[2 * c + 1] = player.atomToNumber(call.argument(4 + c), false);
        }
    } else if (call.argumentCount == 1) {
        objectToColorTransformValues(player, call.argument(0), values);
    }
    auto* block = new uint8_t[sizeof values];
    std::memcpy(block, values, sizeof values);
    if (const uintptr_t old = self->kind() == kColorTransformKind ? self->nativeData() : 0)
        freeNativeData(self, old);
    self->setNativeData(reinterpret_cast<uintptr_t>(block));
    self->setNativeFinalizer(freeNativeData);
    self->setKind(kColorTransformKind);
}

void colorTransformNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uint32_t index = uint32_t(call.nativeData);
    if (index == 0) {
        if (call.construct) constructColorTransform(player, call);
        return;
    }
    double* values = colorValuesOf(call.thisAtom.unboxed().asObject());
    if (!values) return;
    if (index == 1) {
        double other[8];
        if (call.argumentCount < 1 || !objectToColorTransformValues(player, call.argument(0), other)) return;
        for (int32_t c = 0; c < 4; ++c) {
            values[2 * c + 1] += values[2 * c] * other[2 * c + 1];
            values[2 * c] *= other[2 * c];
        }
        return;
    }
    // Getters at odd indexes, setters at the even index after each.
    static constexpr ColorValue kProperties[] = {kAlphaMul, kRedMul, kGreenMul, kBlueMul,
                                                 kAlphaAdd, kRedAdd, kGreenAdd, kBlueAdd};
    if (index >= 101 && index <= 116) {
        double& value = values[kProperties[(index - 101) / 2]];
        if (index % 2 == 1)
            ScriptAtom::assignCounted(&call.result, ScriptAtom::fromNumber(value, player.collector()));
        else if (call.argumentCount >= 1)
            value = player.atomToNumber(call.argument(0), false);
        return;
    }
    if (index == 117) {
        const int32_t rgb =
            int32_t(values[kRedAdd]) << 16 | int32_t(values[kGreenAdd]) << 8 | int32_t(values[kBlueAdd]);
        ScriptAtom::assignCounted(&call.result, ScriptAtom::fromNumber(rgb, player.collector()));
    } else if (index == 118 && call.argumentCount >= 1) {
        const int32_t c = player.atomToInt32(call.argument(0));
        values[kRedMul] = values[kGreenMul] = values[kBlueMul] = 0;
        values[kRedAdd] = (c >> 16) & 0xFF;
        values[kGreenAdd] = (c >> 8) & 0xFF;
        values[kBlueAdd] = c & 0xFF;
    }
}

// The clip a Transform watches, while it is still in the tree.
SObject* transformTarget(LegacyPlayer& player, ScriptObject* self, ScriptThread** timelineOut) {
    auto* handle = reinterpret_cast<ScriptObjectHandle*>(self->nativeData());
    ScriptObject* object = handle ? handle->resolve(&player) : nullptr;
    ScriptThread* timeline = object ? object->displayTimeline() : nullptr;
    LegacyDisplayView* view = player.displayView();
    if (!timeline || !view) return nullptr;
    *timelineOut = timeline;
    return view->nodeOf(timeline);
}

void constructTransform(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    ScriptObjectHandle* handle = call.argumentCount == 1 ? call.argument(0).unboxed().asHandle() : nullptr;
    if (!self || !handle) {
        call.thisAtom = ScriptAtom::undefined();
        return;
    }
    ScriptObject* clip = handle->resolve(&player);
    if (!clip || !clip->displayTimeline()) {
        self->setNativeData(0);
        return;
    }
    self->setKind(kLegacyTransformKind);
    self->setNativeDataManaged(clip->handle(&player));
    self->setNativeFinalizer(keepNativeData);
}

// After a change a script made: redrawn, and from version 9 marked as
// changed by script.
void transformChanged(LegacyPlayer& player, ScriptThread* timeline, SObject* node) {
    node->invalidate(kNodeChanged);
    if (player.displayView()->contentVersion(timeline) > 8) node->flags |= kScriptTouched;
}

void transformNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uint32_t index = uint32_t(call.nativeData);
    if (index == 0) {
        if (call.construct) constructTransform(player, call);
        return;
    }
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    ScriptThread* timeline = nullptr;
    SObject* node =
        self && self->kind() == kLegacyTransformKind ? transformTarget(player, self, &timeline) : nullptr;
    if (!node) return;
    const SObjectAuxiliaryData* aux = node->auxRead();
    switch (index) {
    case 101:
        newLegacyMatrix(call, player, node->matrix);
        return;
    case 102: {
        MATRIX matrix = node->matrix;
        if (call.argumentCount < 1 ||
            !objectToMatrix(player, call.argument(0), &matrix, player.usesFloatMatrices()))
            return;
        node->setMatrix(matrix);
        transformChanged(player, timeline, node);
        return;
    }
    case 103: {
        PixelMatrix m;
        node->concatenatedMatrix(m, false);
        const double arguments[] = {m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0};
        constructClassValue(call, player, "vantel.geom.Matrix", arguments, 6);
        return;
    }
    case 105:
        newLegacyColorTransform(call, player, aux ? aux->colorTransform : ColorTransform());
        return;
    case 106: {
        double values[8];
        if (call.argumentCount < 1 || !objectToColorTransformValues(player, call.argument(0), values)) return;
        ColorTransform transform;
        colorTransformFromDoubles(transform, values);
        node->setColorTransform(transform);
        transformChanged(player, timeline, node);
        return;
    }
    case 107:
        newLegacyColorTransform(call, player, node->concatenatedColorTransform());
        return;
    case 109: {
        const SRECT r = node->pixelBounds();
        newLegacyRectangle(call, player, r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
        return;
    }
    default:
        return;
    }
}

// Rectangle, Point and Matrix keep their arguments; missing ones are 0
// (for a Matrix, the identity's).
void keepNumbers(LegacyPlayer& player, LegacyNativeCall& call, const char* const* names,
                 const double* defaults, int32_t count) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self || !call.construct) return;
    for (int32_t i = 0; i < count; ++i)
        self->setNumberVariable(
            names[i], i < call.argumentCount ? player.atomToNumber(call.argument(i), false) : defaults[i]);
}

} // namespace

void legacyColorTransformNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    colorTransformNatives(player, call);
}

void legacyTransformNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    transformNatives(player, call);
}

void legacyRectangleConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    static const char* const kNames[] = {"x", "y", "width", "height"};
    static constexpr double kDefaults[] = {0, 0, 0, 0};
    keepNumbers(player, call, kNames, kDefaults, 4);
}

void legacyPointConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    static const char* const kNames[] = {"x", "y"};
    static constexpr double kDefaults[] = {0, 0};
    keepNumbers(player, call, kNames, kDefaults, 2);
}

void legacyMatrixConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    static const char* const kNames[] = {"a", "b", "c", "d", "tx", "ty"};
    static constexpr double kDefaults[] = {1, 0, 0, 1, 0, 0};
    keepNumbers(player, call, kNames, kDefaults, 6);
}

} // namespace player
