#include "player/render/gl/compositing/MatrixForms.h"

#include <cstdint>

namespace player {

namespace {

// Truncated toward zero; beyond the 32-bit range it stops at the limit, and
// not a number is 0.
int32_t toSixteenDotSixteen(double v) {
    double scaled = v * 65536.0;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return int32_t(scaled);
}

} // namespace

FixedMatrix toFixedMatrix(const MATRIX& m) {
    FixedMatrix out;
    if (m.floatForm()) {
        out.a = toSixteenDotSixteen(m.getA());
        out.b = toSixteenDotSixteen(m.getB());
        out.c = toSixteenDotSixteen(m.getC());
        out.d = toSixteenDotSixteen(m.getD());
    } else {
        out.a = m._fixed.a;
        out.b = m._fixed.b;
        out.c = m._fixed.c;
        out.d = m._fixed.d;
    }
    out.tx = m.tx;
    out.ty = m.ty;
    return out;
}

FloatMatrix toFloatMatrix(const MATRIX& m) {
    FloatMatrix out;
    if (m.floatForm()) {
        out.a = m._fp.a;
        out.b = m._fp.b;
        out.c = m._fp.c;
        out.d = m._fp.d;
    } else {
        constexpr float kUnit = 1.0f / 65536.0f;
        out.a = float(m._fixed.a) * kUnit;
        out.b = float(m._fixed.b) * kUnit;
        out.c = float(m._fixed.c) * kUnit;
        out.d = float(m._fixed.d) * kUnit;
    }
    out.tx = float(m.tx);
    out.ty = float(m.ty);
    return out;
}

void FloatMatrix::invert() {
    if (b != 0 || c != 0) {
        float det = a * d - b * c;
        if (det != 0) {
            float r = 1.0f / det;
            FloatMatrix m = *this;
            a = m.d * r;
            b = -m.b * r;
            c = -m.c * r;
            d = m.a * r;
            tx = (m.c * m.ty - m.d * m.tx) * r;
            ty = (m.b * m.tx - m.a * m.ty) * r;
            return;
        }
    } else if (a != 0 && d != 0) {
        tx = -tx / a;
        ty = -ty / d;
        a = 1.0f / a;
        d = 1.0f / d;
        return;
    }
    *this = FloatMatrix{};
}

} // namespace player
