#include "player/legacy/natives/LegacyGeometryValues.h"

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

namespace {

// A number variable of an object, or false when it is missing.
bool numberOf(LegacyPlayer& player, ScriptObject* object, const char* name, double& out) {
    ScriptVariable* slot = object->findVariableNamed(name);
    if (!slot) return false;
    out = player.atomToNumber(slot->value.unboxed(), false);
    return true;
}

} // namespace

bool objectToRect(LegacyPlayer& player, ScriptAtom value, SRECT* out) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object) return false;
    double x, y, width, height;
    if (!numberOf(player, object, "x", x)) return false;
    out->xmin = doubleToInt32(x);
    if (!numberOf(player, object, "y", y)) return false;
    out->ymin = doubleToInt32(y);
    if (!numberOf(player, object, "width", width)) return false;
    out->xmax = doubleToInt32(x + width);
    if (!numberOf(player, object, "height", height)) return false;
    out->ymax = doubleToInt32(y + height);
    return true;
}

bool objectToPoint(LegacyPlayer& player, ScriptAtom value, SPOINT* out) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object) return false;
    double x, y;
    if (!numberOf(player, object, "x", x)) return false;
    out->x = doubleToInt32(x);
    if (!numberOf(player, object, "y", y)) return false;
    out->y = doubleToInt32(y);
    return true;
}

bool objectToMatrix(LegacyPlayer& player, ScriptAtom value, MATRIX* out, bool floatMatrices) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object) return false;
    out->setIdentity(floatMatrices);
    const char* const names[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        double v;
        if (!numberOf(player, object, names[i], v)) return false;
        if (out->floatForm()) {
            float* terms[4] = {&out->_fp.a, &out->_fp.b, &out->_fp.c, &out->_fp.d};
            *terms[i] = float(v);
        } else {
            int32_t* terms[4] = {&out->_fixed.a, &out->_fixed.b, &out->_fixed.c, &out->_fixed.d};
            *terms[i] = doubleToInt32(v * 65536.0);
        }
    }
    double tx, ty;
    if (!numberOf(player, object, "tx", tx)) return false;
    out->tx = doubleToInt32(tx * 20);
    if (!numberOf(player, object, "ty", ty)) return false;
    out->ty = doubleToInt32(ty * 20);
    return true;
}

bool objectToColorTransformValues(LegacyPlayer&, ScriptAtom value, double out[8]) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object || object->kind() != kColorTransformKind || !object->nativeData()) return false;
    const auto* values = reinterpret_cast<const double*>(object->nativeData());
    for (int i = 0; i < 8; ++i) out[i] = values[i];
    return true;
}

bool atomToMatrix(LegacyPlayer& player, ScriptAtom value, MATRIX* out, bool floatMatrices) {
    MATRIX read;
    if (!objectToMatrix(player, value, &read, floatMatrices)) return false;
    *out = read;
    return true;
}

void newLegacyRectangle(LegacyNativeCall& call, LegacyPlayer& player, double x, double y, double width,
                        double height) {
    const double arguments[] = {x, y, width, height};
    constructClassValue(call, player, "vantel.geom.Rectangle", arguments, 4);
}

void newLegacyMatrix(LegacyNativeCall& call, LegacyPlayer& player, const MATRIX& m) {
    const bool f = m.floatForm();
    const double arguments[] = {
        f ? double(m._fp.a) : m._fixed.a / 65536.0,
        f ? double(m._fp.b) : m._fixed.b / 65536.0,
        f ? double(m._fp.c) : m._fixed.c / 65536.0,
        f ? double(m._fp.d) : m._fixed.d / 65536.0,
        m.tx / 20.0,
        m.ty / 20.0,
    };
    constructClassValue(call, player, "vantel.geom.Matrix", arguments, 6);
}

void newLegacyColorTransform(LegacyNativeCall& call, LegacyPlayer& player, const ColorTransform& t) {
    const double arguments[] = {
        t.rMul / 256.0, t.gMul / 256.0, t.bMul / 256.0, t.aMul / 256.0,
        double(t.rAdd), double(t.gAdd), double(t.bAdd), double(t.aAdd),
    };
    constructClassValue(call, player, "vantel.geom.ColorTransform", arguments, 8);
}

} // namespace player
