#include "api/geom/TransformConversions.h"

#include "player/geometry/GeometryMath.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

double numberField(Toplevel* toplevel, ScriptObject* value, const char* name) {
    QvmCore* core = toplevel->core();
    return core->atomToNumber(toplevel->getPublicProperty(value->atom(), core->internStaticLatin1(name)));
}

int32_t twipsOfPixels(double pixels) {
    return pixels != pixels ? 0 : player::truncToInt32(pixels * 20);
}

int16_t low16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v)));
}

// The node matrix in pixels: scaled, its translation × 0.05.
player::Matrix3D inPixels(const player::Matrix3D& node, float unitScale) {
    player::Matrix3D m = node;
    m.scaleMatrix(unitScale, unitScale, unitScale, player::Matrix3D::kAppend);
    for (int i = 12; i < 15; ++i) m.m[i] *= 0.05f;
    return m;
}

} // namespace

player::MATRIX TransformConversions::matrixFromScript(Toplevel* toplevel, ScriptObject* matrix,
                                                      bool usesFloatMatrices) {
    player::MATRIX out = player::MATRIX::identity(usesFloatMatrices);
    out.set(numberField(toplevel, matrix, "a"), numberField(toplevel, matrix, "b"),
            numberField(toplevel, matrix, "c"), numberField(toplevel, matrix, "d"),
            twipsOfPixels(numberField(toplevel, matrix, "tx")),
            twipsOfPixels(numberField(toplevel, matrix, "ty")));
    return out;
}

player::ColorTransform TransformConversions::colorTransformFromScript(Toplevel* toplevel,
                                                                      ScriptObject* colorTransform) {
    auto multiplier = [&](const char* name) {
        return low16(player::truncToInt32(numberField(toplevel, colorTransform, name) * 256));
    };
    auto offset = [&](const char* name) {
        return low16(player::truncToInt32(numberField(toplevel, colorTransform, name)));
    };
    player::ColorTransform out;
    out.aMul = multiplier("alphaMultiplier");
    out.aAdd = offset("alphaOffset");
    out.rMul = multiplier("redMultiplier");
    out.rAdd = offset("redOffset");
    out.gMul = multiplier("greenMultiplier");
    out.gAdd = offset("greenOffset");
    out.bMul = multiplier("blueMultiplier");
    out.bAdd = offset("blueOffset");
    out.updateFlags();
    return out;
}

bool TransformConversions::relativeMatrix3D(const player::Matrix3D& mine, const player::Matrix3D& other,
                                            float unitScale, player::Matrix3D& out) {
    player::Matrix3D inverse = inPixels(other, unitScale);
    if (!inverse.invert()) return false;
    const player::Matrix3D self = inPixels(mine, unitScale);
    player::Matrix3D::multiply(out, self, inverse); // inverse × self: mine as other sees it
    return true;
}

} // namespace qvmplus
