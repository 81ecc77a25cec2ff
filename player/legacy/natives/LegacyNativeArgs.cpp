#include "player/legacy/natives/LegacyNativeArgs.h"

#include <cstring>
#include <string>

#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/render/soft/raster/BlendKinds.h"

namespace player {

namespace {

LegacyBitmapPixelsRoutine bitmapPixelsRoutine = nullptr;
LegacyBitmapUsableRoutine bitmapUsableRoutine = nullptr;

int16_t colorField(double value) {
    return int16_t(doubleToInt32(value));
}

} // namespace

const char* blendModeName(int32_t mode) {
    return mode >= 0 && mode < kBlendShader ? kBlendKindNames[mode] : nullptr;
}

bool parseBlendModeArg(LegacyPlayer& player, ScriptAtom value, uint8_t* mode) {
    const ScriptAtom v = value.unboxed();
    switch (v.kind()) {
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        *mode = 1;
        return true;
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber: {
        const uint32_t n = uint32_t(doubleToInt32(v.toNumberFast()));
        if (n == 0 || n > kBlendShader) return false;
        *mode = uint8_t(n);
        return true;
    }
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        const std::string text = player.atomToText(v);
        for (int32_t i = 0; i < kBlendShader; ++i) {
            if (text != kBlendKindNames[i]) continue;
            *mode = uint8_t(i);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

SObject* legacyDisplayNodeArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value) {
    LegacyDisplayView* view = player.displayView();
    if (!view) return nullptr;
    const ScriptAtom v = value.unboxed();
    ScriptThread* timeline = nullptr;
    if (ScriptObjectHandle* handle = v.asHandle()) {
        ScriptObject* object = handle->resolve(&player);
        timeline = object && player.canScriptAccess(object) ? object->displayTimeline() : nullptr;
    } else if (v.kind() == ScriptAtom::kString || v.kind() == ScriptAtom::kName) {
        const std::string path = player.atomToText(v);
        timeline = player.resolveTargetChecked(call.caller, path.c_str(), 0, player.currentSecurityContext());
    }
    return timeline ? view->nodeOf(timeline) : nullptr;
}

BitmapDataCore* legacyBitmapArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value,
                                bool materialise) {
    const ScriptAtom v = value.unboxed();
    BitmapDataCore* bitmap = nullptr;
    if (!v.isObject()) {
        SObject* node = legacyDisplayNodeArg(player, call, v);
        if (node && node->character && node->character->kind == kScriptBitmapChar)
            bitmap = static_cast<BitmapDataCore*>(node->character->bitmap);
    } else {
        bitmap = legacyBitmapDataOf(player, v);
    }
    if (bitmap && materialise && bitmapPixelsRoutine) bitmapPixelsRoutine(bitmap);
    return bitmap;
}

BitmapDataCore* legacyBitmapDataOf(LegacyPlayer& player, ScriptAtom value) {
    ScriptObject* object = value.unboxed().isObject() ? player.atomToObject(value.unboxed()) : nullptr;
    if (!object || object->kind() != kLegacyBitmapDataKind) return nullptr;
    return reinterpret_cast<BitmapDataCore*>(object->nativeData());
}

void legacyPointToInts(LegacyPlayer& player, ScriptAtom value, int32_t& x, int32_t& y) {
    SPOINT point{x, y};
    objectToPoint(player, value, &point);
    x = point.x;
    y = point.y;
}

int32_t legacyNumbersToFloats(LegacyPlayer& player, ScriptAtom value, float* out, int32_t count) {
    ScriptObject* array = value.unboxed().asObject();
    if (!array || array->kind() != kArrayKind) return 0;
    const int32_t length = array->arrayLength();
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        if (i < length) array->getElement(i, &element);
        out[i] = i < length ? float(player.atomToNumber(element, false)) : 0.0f;
    }
    return 1;
}

void setLegacyBitmapPixelsRoutine(LegacyBitmapPixelsRoutine routine) {
    bitmapPixelsRoutine = routine;
}

void setLegacyBitmapUsableRoutine(LegacyBitmapUsableRoutine routine) {
    bitmapUsableRoutine = routine;
}

int32_t bitmapRectPointArgs(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore** bitmap,
                            SRECT* rect, SPOINT* point) {
    *bitmap = legacyBitmapArg(player, call, call.argument(0), true);
    if (!*bitmap) return -2;
    if (bitmapUsableRoutine && !bitmapUsableRoutine(*bitmap)) return -3;
    if (!objectToRect(player, call.argument(1), rect)) return -4;
    if (!objectToPoint(player, call.argument(2), point)) *point = SPOINT{0, 0};
    return 0;
}

void newLegacyBitmapData(ScriptAtom* result, LegacyNativeCall& call, LegacyPlayer& player,
                         BitmapDataCore* bitmap) {
    LegacyNativeCall construct = call;
    construct.result = ScriptAtom::undefined();
    const double size[] = {1, 1};
    constructClassValue(construct, player, "vantel.display.BitmapData", size, 2);
    ScriptObject* object = construct.result.asObject();
    if (!object) {
        ScriptAtom::release(&construct.result);
        return;
    }
    // The 1 by 1 bitmap goes through the object's own release routine;
    // the given bitmap is released by it in turn.
    NativeBlock* block = object->hasSharedNativeBlock() ? nullptr : object->makePrivate();
    if (block && block->releaseRoutine && block->nativeData) block->releaseRoutine(object, block->nativeData);
    object->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    ScriptAtom::assignCounted(result, construct.result);
    ScriptAtom::release(&construct.result);
}

void colorTransformFromDoubles(ColorTransform& out, const double values[8]) {
    out.rMul = colorField(values[0] * 256);
    out.rAdd = colorField(values[1]);
    out.gMul = colorField(values[2] * 256);
    out.gAdd = colorField(values[3]);
    out.bMul = colorField(values[4] * 256);
    out.bAdd = colorField(values[5]);
    out.aMul = colorField(values[6] * 256);
    out.aAdd = colorField(values[7]);
    out.updateFlags();
}

} // namespace player
