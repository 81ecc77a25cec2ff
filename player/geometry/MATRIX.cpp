#include "player/geometry/MATRIX.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "player/foundation/PlayerMath.h"
#include "player/geometry/GeometryMath.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace player {

namespace {

constexpr double kFixedToDouble = 1.0 / 65536.0;
constexpr float kFixedToFloat = 1.0f / 65536.0f;

// Wrapping 32-bit sums, as the fixed-point paths keep the low 32 bits.
inline int32_t wrapAdd(int32_t p, int32_t q) {
    return int32_t(uint32_t(p) + uint32_t(q));
}
inline int32_t wrapAdd(int32_t p, int32_t q, int32_t r) {
    return int32_t(uint32_t(p) + uint32_t(q) + uint32_t(r));
}
inline int32_t wrapNeg(int32_t p) {
    return int32_t(0u - uint32_t(p));
}

inline bool floatZeroBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits == 0;
}

inline bool hasExponent(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x7F800000u) != 0;
}

inline int32_t toFixedRounded(float f) {
    return roundToInt32(double(f) * 65536.0);
}

// One rounding of a 128-bit sum of products, as fixedMul rounds one product.
inline int64_t roundSum(__int128 sum) {
    return int64_t((sum >> 16) + ((sum >> 15) & 1));
}

// The linear part of m1 followed by m2, {a, b, c, d}: each element one
// product pair and one sum, in single precision (paired vector multiplies
// give the same bits as the scalar formulas).
inline MATRIX::Float linearProduct(const MATRIX::Float& p, const MATRIX::Float& q) {
#if defined(__SSE2__)
    __m128 left1 = _mm_set_ps(p.c, p.c, p.a, p.a), right1 = _mm_set_ps(q.b, q.a, q.b, q.a);
    __m128 left2 = _mm_set_ps(p.d, p.d, p.b, p.b), right2 = _mm_set_ps(q.d, q.c, q.d, q.c);
    __m128 sum = _mm_add_ps(_mm_mul_ps(left1, right1), _mm_mul_ps(left2, right2));
    MATRIX::Float r;
    _mm_storeu_ps(&r.a, sum);
    return r;
#else
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
#endif
}

// {d, -b, -c, a} / det, elementwise.
inline MATRIX::Float adjugateOver(const MATRIX::Float& m, float det) {
#if defined(__SSE2__)
    __m128 q = _mm_div_ps(_mm_set_ps(m.a, -m.c, -m.b, m.d), _mm_set1_ps(det));
    MATRIX::Float r;
    _mm_storeu_ps(&r.a, q);
    return r;
#else
    return {m.d / det, -m.b / det, -m.c / det, m.a / det};
#endif
}

} // namespace

std::atomic<bool> gUseVectorKernels{false};

void setUseVectorKernels(bool on) {
    gUseVectorKernels.store(on, std::memory_order_relaxed);
}

// ---- FMATRIX

FMATRIX* FMATRIX::invert(const FMATRIX& m, FMATRIX& out) {
    FMATRIX r;
    if (m.b == 0 && m.c == 0) {
        // A zero scale is singular like a zero determinant, not infinite.
        if (m.a == 0 || m.d == 0) {
            out = FMATRIX{};
            return nullptr;
        }
        r.a = 1.0f / m.a;
        r.d = 1.0f / m.d;
        r.b = r.c = 0;
        r.tx = -(r.a * m.tx);
        r.ty = -(r.d * m.ty);
        out = r;
        return &out;
    }
    float det = m.a * m.d - m.b * m.c;
    if (det == 0) {
        out = FMATRIX{};
        return nullptr;
    }
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    out = r;
    return &out;
}

void FMATRIX::concat(FMATRIX& out, const FMATRIX& m1, const FMATRIX& m2) {
    FMATRIX r;
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = m1.a * m2.a;
        r.b = r.c = 0;
        r.d = m1.d * m2.d;
        r.tx = m2.a * m1.tx + m2.tx;
        r.ty = m2.d * m1.ty + m2.ty;
    } else {
        r.a = m1.a * m2.a + m1.b * m2.c;
        r.b = m1.a * m2.b + m1.b * m2.d;
        r.c = m1.c * m2.a + m1.d * m2.c;
        r.d = m1.c * m2.b + m1.d * m2.d;
        r.tx = m2.a * m1.tx + m2.c * m1.ty + m2.tx;
        r.ty = m2.b * m1.tx + m2.d * m1.ty + m2.ty;
    }
    out = r;
}

// ---- Construction and access

MATRIX MATRIX::fixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
    MATRIX m;
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.isFloat = 0;
    return m;
}

MATRIX MATRIX::floating(float a, float b, float c, float d, int32_t tx, int32_t ty) {
    MATRIX m;
    m._fp = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.isFloat = 1;
    return m;
}

void MATRIX::setIdentity(bool usesFloatMatrices) {
    if (usesFloatMatrices) {
        _fp = {1.0f, 0.0f, 0.0f, 1.0f};
        isFloat = 1;
    } else {
        _fixed = {kFixedOne, 0, 0, kFixedOne};
        isFloat = 0;
    }
    tx = ty = 0;
}

void MATRIX::setTranslation(int32_t x, int32_t y, bool usesFloatMatrices) {
    setIdentity(usesFloatMatrices);
    tx = x;
    ty = y;
}

void MATRIX::setScale(int32_t a, int32_t d) {
    _fixed = {a, 0, 0, d};
    tx = ty = 0;
    isFloat = 0;
}

void MATRIX::setScaleFloat(float a, float d) {
    _fp = {a, 0.0f, 0.0f, d};
    tx = ty = 0;
    isFloat = 1;
}

void MATRIX::setRotation(int32_t degrees) {
    int32_t cosine = fixedCosDegrees(degrees, 16, 16);
    int32_t sine = fixedSinDegrees(degrees, 16, 16);
    _fixed = {cosine, sine, wrapNeg(sine), cosine};
    tx = ty = 0;
    isFloat = 0;
}

void MATRIX::set(double a, double b, double c, double d, int32_t x, int32_t y) {
    if (floatForm()) {
        _fp = {float(a), float(b), float(c), float(d)};
    } else {
        _fixed = {truncToInt32(a * 65536.0), truncToInt32(b * 65536.0), truncToInt32(c * 65536.0),
                  truncToInt32(d * 65536.0)};
    }
    tx = x;
    ty = y;
}

double MATRIX::getA() const {
    return floatForm() ? double(_fp.a) : _fixed.a * kFixedToDouble;
}
double MATRIX::getB() const {
    return floatForm() ? double(_fp.b) : _fixed.b * kFixedToDouble;
}
double MATRIX::getC() const {
    return floatForm() ? double(_fp.c) : _fixed.c * kFixedToDouble;
}
double MATRIX::getD() const {
    return floatForm() ? double(_fp.d) : _fixed.d * kFixedToDouble;
}

#define NIMBRA_MATRIX_SETTER(NAME, FIELD)                                                                    \
    void MATRIX::NAME(double v) {                                                                            \
        float f = float(v);                                                                                  \
        if (floatForm())                                                                                     \
            _fp.FIELD = f;                                                                                   \
        else                                                                                                 \
            _fixed.FIELD = toFixedRounded(f);                                                                \
    }
NIMBRA_MATRIX_SETTER(setA, a)
NIMBRA_MATRIX_SETTER(setB, b)
NIMBRA_MATRIX_SETTER(setC, c)
NIMBRA_MATRIX_SETTER(setD, d)
#undef NIMBRA_MATRIX_SETTER

void MATRIX::toFloatInPlace() {
    if (floatForm()) return;
    Fixed f = _fixed;
    _fp = {float(f.a) * kFixedToFloat, float(f.b) * kFixedToFloat, float(f.c) * kFixedToFloat,
           float(f.d) * kFixedToFloat};
    isFloat = 1;
}

void MATRIX::toFixedInPlace() {
    if (!floatForm()) {
        isFloat = 0;
        return;
    }
    Float f = _fp;
    _fixed = {toFixedRounded(f.a), toFixedRounded(f.b), toFixedRounded(f.c), toFixedRounded(f.d)};
    isFloat = 0;
}

void MATRIX::toFloat(FMATRIX& out) const {
    if (floatForm()) {
        out.a = _fp.a;
        out.b = _fp.b;
        out.c = _fp.c;
        out.d = _fp.d;
    } else {
        out.a = float(_fixed.a) * kFixedToFloat;
        out.b = float(_fixed.b) * kFixedToFloat;
        out.c = float(_fixed.c) * kFixedToFloat;
        out.d = float(_fixed.d) * kFixedToFloat;
    }
    out.tx = float(tx);
    out.ty = float(ty);
}

// ---- Mapping

void MATRIX::transformPoint(SPOINT in, SPOINT& out) const {
    if (floatForm()) {
        float x = float(in.x), y = float(in.y);
        if (hasNoRotationBits()) {
            out.x = wrapAdd(tx, roundToInt32(_fp.a * x));
            out.y = wrapAdd(ty, roundToInt32(_fp.d * y));
        } else {
            out.x = wrapAdd(tx, roundToInt32(_fp.a * x + _fp.c * y));
            out.y = wrapAdd(ty, roundToInt32(_fp.b * x + _fp.d * y));
        }
        return;
    }
    if (hasNoRotationBits()) {
        out.x = wrapAdd(fixedMul(_fixed.a, in.x), tx);
        out.y = wrapAdd(fixedMul(_fixed.d, in.y), ty);
    } else {
        int32_t x = wrapAdd(fixedMul(_fixed.a, in.x), fixedMul(_fixed.c, in.y), tx);
        int32_t y = wrapAdd(fixedMul(_fixed.d, in.y), fixedMul(_fixed.b, in.x), ty);
        out.x = x;
        out.y = y;
    }
}

void MATRIX::deltaTransformPoint(SPOINT in, SPOINT& out) const {
    if (floatForm()) {
        float x = float(in.x), y = float(in.y);
        out.x = _fixed.c == 0 ? roundToInt32(_fp.a * x) : roundToInt32(_fp.a * x + _fp.c * y);
        out.y = _fixed.b == 0 ? roundToInt32(_fp.d * y) : roundToInt32(_fp.b * x + _fp.d * y);
        return;
    }
    int32_t x = fixedMul(_fixed.a, in.x);
    if (_fixed.c != 0) x = wrapAdd(x, fixedMul(_fixed.c, in.y));
    int32_t y = fixedMul(_fixed.d, in.y);
    if (_fixed.b != 0) y = wrapAdd(y, fixedMul(_fixed.b, in.x));
    out.x = x;
    out.y = y;
}

void MATRIX::transformPointF(FPOINT in, FPOINT& out) const {
    float ftx = float(tx), fty = float(ty);
    if (hasNoRotationBits()) {
        out.x = _fp.a * in.x + ftx;
        out.y = _fp.d * in.y + fty;
    } else {
        float x = (_fp.c * in.y + _fp.a * in.x) + ftx;
        float y = (_fp.b * in.x + _fp.d * in.y) + fty;
        out.x = x;
        out.y = y;
    }
}

void MATRIX::transformRect(const SRECT& in, SRECT& out) const {
    if (in.isEmpty()) {
        out.setEmpty();
        return;
    }
    SRECT r;
    if (!hasNoRotationBits() && floatForm()) {
        // The four corners' box, as four transformPoint and unionPoint calls
        // would give it.
        const Float m = _fp;
        const float x0 = float(in.xmin), x1 = float(in.xmax), y0 = float(in.ymin), y1 = float(in.ymax);
        const float ax0 = m.a * x0, ax1 = m.a * x1, cy0 = m.c * y0, cy1 = m.c * y1;
        const float bx0 = m.b * x0, bx1 = m.b * x1, dy0 = m.d * y0, dy1 = m.d * y1;
        int32_t px[4] = {wrapAdd(tx, roundToInt32(ax0 + cy1)), wrapAdd(tx, roundToInt32(ax1 + cy1)),
                         wrapAdd(tx, roundToInt32(ax1 + cy0)), wrapAdd(tx, roundToInt32(ax0 + cy0))};
        int32_t py[4] = {wrapAdd(ty, roundToInt32(bx0 + dy1)), wrapAdd(ty, roundToInt32(bx1 + dy1)),
                         wrapAdd(ty, roundToInt32(bx1 + dy0)), wrapAdd(ty, roundToInt32(bx0 + dy0))};
        r.xmin = std::min(std::min(px[0], px[1]), std::min(px[2], px[3]));
        r.xmax = std::max(std::max(px[0], px[1]), std::max(px[2], px[3]));
        r.ymin = std::min(std::min(py[0], py[1]), std::min(py[2], py[3]));
        r.ymax = std::max(std::max(py[0], py[1]), std::max(py[2], py[3]));
    } else if (!hasNoRotationBits()) {
        for (int i = 0; i < 4; ++i) {
            SPOINT p;
            transformPoint(in.corner(i), p);
            r.unionPoint(p);
        }
    } else {
        int32_t x0, x1, y0, y1;
        if (floatForm()) {
            x0 = roundToInt32(float(in.xmin) * _fp.a);
            x1 = roundToInt32(float(in.xmax) * _fp.a);
            y0 = roundToInt32(float(in.ymin) * _fp.d);
            y1 = roundToInt32(float(in.ymax) * _fp.d);
        } else {
            x0 = fixedMul(in.xmin, _fixed.a);
            x1 = fixedMul(in.xmax, _fixed.a);
            y0 = fixedMul(in.ymin, _fixed.d);
            y1 = fixedMul(in.ymax, _fixed.d);
        }
        r.xmin = wrapAdd(x0 < x1 ? x0 : x1, tx);
        r.xmax = wrapAdd(x0 < x1 ? x1 : x0, tx);
        r.ymin = wrapAdd(y0 < y1 ? y0 : y1, ty);
        r.ymax = wrapAdd(y0 < y1 ? y1 : y0, ty);
    }
    if (r.xmax < r.xmin || r.ymax < r.ymin) r.setEmpty();
    out = r;
}

int32_t MATRIX::transformWidth(int32_t width) const {
    SPOINT v;
    deltaTransformPoint({width, width}, v);
    // The length of the image divided by the square root of 2, rounded to
    // the nearest unit: through a plain scale s the width is w × s itself
    // (a truncated length would make a 12-pixel line 11 pixels wide).
    const double x = double(v.x), y = double(v.y);
    int32_t w = roundToInt32(std::sqrt(x * x + y * y) * M_SQRT1_2);
    if (width >= 1 && w < 1) w = 1;
    return w;
}

// ---- Concatenation

namespace {

// The float path of concat; both operands in float form.
inline __attribute__((always_inline)) void concatFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out) {
    const MATRIX::Float p = m1._fp, q = m2._fp;
    const float t1x = float(m1.tx), t1y = float(m1.ty);
    const int32_t t2x = m2.tx, t2y = m2.ty;
    MATRIX::Float linear;
    int32_t x, y;
    if (m1.hasNoRotationBits() && m2.hasNoRotationBits()) {
        linear = {p.a * q.a, 0.0f, 0.0f, p.d * q.d};
        x = wrapAdd(t2x, roundToInt32(q.a * t1x));
        y = wrapAdd(t2y, roundToInt32(q.d * t1y));
    } else {
        linear = linearProduct(p, q);
        x = wrapAdd(t2x, roundToInt32(q.a * t1x + q.c * t1y));
        y = wrapAdd(t2y, roundToInt32(q.b * t1x + q.d * t1y));
    }
    out._fp = linear;
    out.tx = x;
    out.ty = y;
    out.isFloat = 1;
}

__attribute__((noinline)) void concatFixed(const MATRIX& m1, const MATRIX& m2, MATRIX& out) {
    const MATRIX::Fixed p = m1._fixed, q = m2._fixed;
    MATRIX r;
    r.isFloat = 0;
    if (m1.hasNoRotationBits() && m2.hasNoRotationBits()) {
        r._fixed = {fixedMul(p.a, q.a), 0, 0, fixedMul(p.d, q.d)};
        r.tx = wrapAdd(fixedMul(m1.tx, q.a), m2.tx);
        r.ty = wrapAdd(fixedMul(m1.ty, q.d), m2.ty);
    } else {
        r._fixed = {
            wrapAdd(fixedMul(p.a, q.a), fixedMul(p.b, q.c)), wrapAdd(fixedMul(p.a, q.b), fixedMul(p.b, q.d)),
            wrapAdd(fixedMul(p.c, q.a), fixedMul(p.d, q.c)), wrapAdd(fixedMul(p.c, q.b), fixedMul(p.d, q.d))};
        r.tx = wrapAdd(fixedMul(m1.ty, q.c), fixedMul(m1.tx, q.a), m2.tx);
        r.ty = wrapAdd(fixedMul(m1.tx, q.b), fixedMul(m1.ty, q.d), m2.ty);
    }
    out = r;
}

} // namespace

void MATRIX::concat(MATRIX& m1, MATRIX& m2, MATRIX& out) {
    if (useVectorKernels()) [[unlikely]] {
        concatVector(m1, m2, out);
        return;
    }
    if (m1.isFloat == 1 && m2.isFloat == 1) [[likely]] {
        concatFloat(m1, m2, out);
        return;
    }
    if (m1.floatForm() || m2.floatForm()) {
        // A fixed operand becomes float in place.
        m1.toFloatInPlace();
        m2.toFloatInPlace();
        concatFloat(m1, m2, out);
        return;
    }
    concatFixed(m1, m2, out);
}

int MATRIX::concatVector(MATRIX& m1, MATRIX& m2, MATRIX& out) {
    if (m1.floatForm() || m2.floatForm()) {
        // Copies are converted: band threads may share an operand.
        MATRIX f1 = m1, f2 = m2;
        f1.toFloatInPlace();
        f2.toFloatInPlace();
        const Float p = f1._fp, q = f2._fp;
        const float t1x = float(f1.tx), t1y = float(f1.ty);
        MATRIX r;
        r.isFloat = 1;
        r._fp = linearProduct(p, q);
        r.tx = wrapAdd(m2.tx, roundToInt32(q.a * t1x + q.c * t1y));
        r.ty = wrapAdd(m2.ty, roundToInt32(q.b * t1x + q.d * t1y));
        out = r;
        return 1;
    }
    const Fixed p = m1._fixed, q = m2._fixed;
    if (p.b == 0 && p.c == 0 && q.b == 0 && q.c == 0) [[likely]] {
        // Scales and translations only: every sum below has one non-zero
        // product, which fits 64 bits and rounds the same.
        auto one = [](int32_t x, int32_t y) {
            const int64_t v = int64_t(x) * y;
            return (v >> 16) + ((v >> 15) & 1);
        };
        MATRIX r;
        r.isFloat = 0;
        r._fixed = {int32_t(uint32_t(one(p.a, q.a))), 0, 0, int32_t(uint32_t(one(p.d, q.d)))};
        r.tx = saturateToInt32(one(m1.tx, q.a) + m2.tx);
        r.ty = saturateToInt32(one(m1.ty, q.d) + m2.ty);
        out = r;
        return 0;
    }
    auto sum = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return __int128(int64_t(x1) * y1) + __int128(int64_t(x2) * y2);
    };
    MATRIX r;
    r.isFloat = 0;
    r._fixed = {int32_t(uint32_t(roundSum(sum(p.a, q.a, p.b, q.c)))),
                int32_t(uint32_t(roundSum(sum(p.a, q.b, p.b, q.d)))),
                int32_t(uint32_t(roundSum(sum(p.c, q.a, p.d, q.c)))),
                int32_t(uint32_t(roundSum(sum(p.c, q.b, p.d, q.d))))};
    r.tx = saturateToInt32(roundSum(sum(m1.tx, q.a, m1.ty, q.c)) + m2.tx);
    r.ty = saturateToInt32(roundSum(sum(m1.tx, q.b, m1.ty, q.d)) + m2.ty);
    out = r;
    return 0;
}

void MATRIX::concatToFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, int snapMode) {
    FMATRIX p, q;
    m1.toFloat(p);
    m2.toFloat(q);
    MATRIX r;
    r.isFloat = 1;
    if (m1.hasNoRotationBits() && m2.hasNoRotationBits())
        r._fp = {p.a * q.a, 0.0f, 0.0f, p.d * q.d};
    else
        r._fp = {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
    float x = (q.tx + p.tx * q.a) + p.ty * q.c;
    float y = (q.ty + p.ty * q.d) + p.tx * q.b;
    if (snapMode == 1) {
        r.tx = roundHalfUpToInt32(double(x));
        r.ty = roundHalfUpToInt32(double(y));
    } else {
        r.tx = roundToInt32(x);
        r.ty = roundToInt32(y);
    }
    out = r;
}

// ---- Inversion

int MATRIX::invert(MATRIX& out, bool usesFloatMatrices) const {
    if (floatForm()) [[likely]] {
        const Float m = _fp;
        const float ftx = float(tx), fty = float(ty);
        Float linear;
        int32_t x, y;
        if (m.b == 0.0f && m.c == 0.0f) {
            if (!hasExponent(m.a) || !hasExponent(m.d)) {
                out.setIdentity(usesFloatMatrices);
                return 0;
            }
            float a = 1.0f / m.a, d = 1.0f / m.d;
            linear = {a, 0.0f, 0.0f, d};
            x = wrapNeg(roundToInt32(a * ftx));
            y = wrapNeg(roundToInt32(d * fty));
        } else {
            float det = m.a * m.d - m.b * m.c;
            if (det == 0.0f) {
                out.setIdentity(usesFloatMatrices);
                return 0;
            }
            linear = adjugateOver(m, det);
            x = wrapNeg(roundToInt32(linear.a * ftx + linear.c * fty));
            y = wrapNeg(roundToInt32(linear.b * ftx + linear.d * fty));
        }
        out._fp = linear;
        out.tx = x;
        out.ty = y;
        out.isFloat = 1;
        return 1;
    }
    return invertFixed(out, usesFloatMatrices);
}

int MATRIX::invertFixed(MATRIX& out, bool usesFloatMatrices) const {
    MATRIX r;
    {
        const Fixed m = _fixed;
        r.isFloat = 0;
        if (m.b == 0 && m.c == 0) {
            if (m.a == 0 || m.d == 0) goto fail;
            int32_t a = fixedDiv(kFixedOne, m.a), d = fixedDiv(kFixedOne, m.d);
            r._fixed = {a, 0, 0, d};
            r.tx = wrapNeg(fixedMul(a, tx));
            r.ty = wrapNeg(fixedMul(d, ty));
            out = r;
            return 1;
        }
        auto magnitude = [](int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); };
        uint32_t e = magnitude(m.a) | magnitude(m.b) | magnitude(m.c) | magnitude(m.d);
        if (e == 0) goto fail;
        int f = 0;
        while (e < (1u << 24)) {
            f += 6;
            e <<= 6;
        }
        while (e < (1u << 29)) {
            f += 1;
            e <<= 1;
        }
        int h = 32 - 2 * f;
        int32_t det;
        if (h > 0) {
            int64_t half = int64_t(1) << (h - 1);
            int64_t ad = (int64_t(m.a) * m.d + half) >> h;
            int64_t bc = (int64_t(m.b) * m.c + half) >> h;
            det = int32_t(uint32_t(uint64_t(ad) - uint64_t(bc)));
        } else {
            h = 0;
            det = int32_t(uint32_t(m.a) * uint32_t(m.d) - uint32_t(m.b) * uint32_t(m.c));
        }
        if (det == 0) goto fail;
        int s = 16 - h;
        auto scaled = [s](int32_t v) {
            return s >= 0 ? int32_t(uint32_t(uint64_t(int64_t(v)) << s)) : int32_t(int64_t(v) >> -s);
        };
        r._fixed = {fixedDiv(scaled(m.d), det), wrapNeg(fixedDiv(scaled(m.b), det)),
                    wrapNeg(fixedDiv(scaled(m.c), det)), fixedDiv(scaled(m.a), det)};
        SPOINT t;
        r.tx = r.ty = 0;
        r.deltaTransformPoint({tx, ty}, t);
        r.tx = wrapNeg(t.x);
        r.ty = wrapNeg(t.y);
        out = r;
        return 1;
    }
fail:
    out.setIdentity(usesFloatMatrices);
    return 0;
}

// ---- Predicates

bool MATRIX::isIdentity() const {
    if (tx != 0 || ty != 0) return false;
    if (floatForm()) return _fp.a == 1.0f && _fp.b == 0.0f && _fp.c == 0.0f && _fp.d == 1.0f;
    return _fixed.a == kFixedOne && _fixed.b == 0 && _fixed.c == 0 && _fixed.d == kFixedOne;
}

bool MATRIX::isUprightScale() const {
    if (floatForm()) {
        const float eps = 1.0f / 4096.0f;
        return std::fabs(_fp.b) <= eps && std::fabs(_fp.c) <= eps && _fp.a > 0 && _fp.d > 0;
    }
    return std::abs(int64_t(_fixed.b)) <= 16 && std::abs(int64_t(_fixed.c)) <= 16 && _fixed.a > 0 &&
           _fixed.d > 0;
}

bool MATRIX::hasUnitLinearPart() const {
    if (floatForm()) {
        const float eps = 1.0f / 4096.0f;
        return std::fabs(_fp.a - 1.0f) <= eps && std::fabs(_fp.b) <= eps && std::fabs(_fp.c) <= eps &&
               std::fabs(_fp.d - 1.0f) <= eps;
    }
    return std::abs(int64_t(_fixed.a) - kFixedOne) <= 16 && std::abs(int64_t(_fixed.b)) <= 16 &&
           std::abs(int64_t(_fixed.c)) <= 16 && std::abs(int64_t(_fixed.d) - kFixedOne) <= 16;
}

bool MATRIX::isOffAxis() const {
    if (floatForm()) {
        if (_fp.b == 0.0f && _fp.c == 0.0f) return false;
        return !(_fp.a == 0.0f && _fp.d == 0.0f);
    }
    if (_fixed.b == 0 && _fixed.c == 0) return false;
    return !(_fixed.a == 0 && _fixed.d == 0);
}

bool MATRIX::nearlyEqualFixed(const MATRIX& m, const MATRIX& n, int32_t tol) {
    auto near = [tol](int32_t p, int32_t q) { return std::abs(int64_t(p) - q) <= tol; };
    return near(m._fixed.a, n._fixed.a) && near(m._fixed.b, n._fixed.b) && near(m._fixed.c, n._fixed.c) &&
           near(m._fixed.d, n._fixed.d) && near(m.tx, n.tx) && near(m.ty, n.ty);
}

bool MATRIX::nearlyEqualFloat(const MATRIX& m, const MATRIX& n, float tol) {
    auto near = [tol](double p, double q) { return std::fabs(p - q) <= double(tol); };
    return near(m._fp.a, n._fp.a) && near(m._fp.b, n._fp.b) && near(m._fp.c, n._fp.c) &&
           near(m._fp.d, n._fp.d) && near(m.tx, n.tx) && near(m.ty, n.ty);
}

bool MATRIX::nearlyEqual(const MATRIX& m, MATRIX& n, int32_t tol) {
    if (m.floatForm()) {
        n.toFloatInPlace();
        return nearlyEqualFloat(m, n, float(tol) * kFixedToFloat);
    }
    n.toFixedInPlace();
    return nearlyEqualFixed(m, n, tol);
}

bool MATRIX::linearPartEqual(MATRIX& m, MATRIX& n, double tol, bool usesFloatMatrices) {
    if (usesFloatMatrices) {
        m.toFloatInPlace();
        n.toFloatInPlace();
        auto near = [tol](float p, float q) { return std::fabs(double(p) - double(q)) <= tol; };
        return near(m._fp.a, n._fp.a) && near(m._fp.b, n._fp.b) && near(m._fp.c, n._fp.c) &&
               near(m._fp.d, n._fp.d);
    }
    m.toFixedInPlace();
    n.toFixedInPlace();
    auto near = [tol](int32_t p, int32_t q) { return double(std::abs(int64_t(p) - q)) <= tol; };
    return near(m._fixed.a, n._fixed.a) && near(m._fixed.b, n._fixed.b) && near(m._fixed.c, n._fixed.c) &&
           near(m._fixed.d, n._fixed.d);
}

// ---- Construction from rectangles and triangles

void MATRIX::mapRect(const SRECT& src, const SRECT& dst, MATRIX& out, bool usesFloatMatrices) {
    int64_t w = int64_t(src.xmax) - src.xmin, h = int64_t(src.ymax) - src.ymin;
    int64_t dw = int64_t(dst.xmax) - dst.xmin, dh = int64_t(dst.ymax) - dst.ymin;
    MATRIX r;
    if (usesFloatMatrices) {
        float a = w < 2 ? 1.0f : float(dw) / float(w);
        float d = h < 2 ? 1.0f : float(dh) / float(h);
        r._fp = {a, 0.0f, 0.0f, d};
        r.isFloat = 1;
        r.tx = roundToInt32(float(dst.xmin) - a * float(src.xmin));
        r.ty = roundToInt32(float(dst.ymax) - d * float(src.ymax));
    } else {
        int32_t a = fixedDiv(saturateToInt32(dw), w <= 1 ? 1 : saturateToInt32(w));
        int32_t d = fixedDiv(saturateToInt32(dh), h <= 1 ? 1 : saturateToInt32(h));
        r._fixed = {a, 0, 0, d};
        r.isFloat = 0;
        r.tx = int32_t(uint32_t(dst.xmin) - uint32_t(fixedMul(src.xmin, a)));
        r.ty = int32_t(uint32_t(dst.ymax) - uint32_t(fixedMul(src.ymax, d)));
    }
    out = r;
}

void MATRIX::mapTriangle(const SPOINT src[3], const SPOINT dst[3], MATRIX& out) {
    auto frame = [](const SPOINT p[3]) {
        FMATRIX m;
        m.a = float(int64_t(p[1].x) - p[0].x);
        m.b = float(int64_t(p[1].y) - p[0].y);
        m.c = float(int64_t(p[2].x) - p[0].x);
        m.d = float(int64_t(p[2].y) - p[0].y);
        m.tx = float(p[0].x);
        m.ty = float(p[0].y);
        return m;
    };
    FMATRIX s = frame(src), d = frame(dst), inverse, product;
    FMATRIX::invert(s, inverse);
    FMATRIX::concat(product, inverse, d);
    out._fp = {product.a, product.b, product.c, product.d};
    out.tx = roundToInt32(product.tx);
    out.ty = roundToInt32(product.ty);
    out.isFloat = 1;
}

// ---- Decomposition and interpolation

void MATRIX::decompose(SPOINT& scales, int32_t& angle, bool* skew) const {
    int32_t a16 = roundToInt32(getA() * 65536.0), b16 = roundToInt32(getB() * 65536.0);
    int32_t c16 = roundToInt32(getC() * 65536.0), d16 = roundToInt32(getD() * 65536.0);
    auto length = [](int32_t p, int32_t q) {
        float x = float(p), y = float(q);
        return truncToInt32(double(std::sqrt(x * x + y * y)));
    };
    scales.x = length(a16, b16);
    scales.y = length(c16, d16);
    angle = fixedAtan2Degrees(b16, a16, 16, 16);
    if (!skew) return;
    MATRIX rotation, scale, product;
    rotation.setRotation(angle);
    scale.setScale(scales.x, scales.y);
    MATRIX::concat(scale, rotation, product);
    MATRIX copy = *this;
    copy.toFixedInPlace();
    copy.tx = copy.ty = 0;
    int32_t smaller = scales.x < scales.y ? scales.x : scales.y;
    int32_t tol = (smaller >> 8) > 16 ? smaller >> 8 : 16;
    *skew = !nearlyEqualFixed(product, copy, tol);
}

void MATRIX::interpolate(MATRIX& m1, MATRIX& m2, int32_t ratio, MATRIX& out, bool usesFloatMatrices) {
    auto lerpInt = [ratio](int32_t s, int32_t e) {
        __int128 product = __int128(ratio) * (int64_t(e) - s);
        return int32_t(uint32_t(s) + uint32_t(uint64_t(roundSum(product))));
    };
    MATRIX r;
    if (usesFloatMatrices) {
        m1.toFloatInPlace();
        m2.toFloatInPlace();
        const float fr = float(ratio);
        auto lerp = [fr](float s, float e) { return s + fr * (e - s) * kFixedToFloat; };
        r._fp = {lerp(m1._fp.a, m2._fp.a), lerp(m1._fp.b, m2._fp.b), lerp(m1._fp.c, m2._fp.c),
                 lerp(m1._fp.d, m2._fp.d)};
        r.isFloat = 1;
    } else {
        m1.toFixedInPlace();
        m2.toFixedInPlace();
        r._fixed = {lerpInt(m1._fixed.a, m2._fixed.a), lerpInt(m1._fixed.b, m2._fixed.b),
                    lerpInt(m1._fixed.c, m2._fixed.c), lerpInt(m1._fixed.d, m2._fixed.d)};
        r.isFloat = 0;
    }
    r.tx = lerpInt(m1.tx, m2.tx);
    r.ty = lerpInt(m1.ty, m2.ty);
    out = r;
}

} // namespace player
