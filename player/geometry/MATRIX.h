// The affine matrix of the player, mapping (x, y) to (a·x + c·y + tx,
// b·x + d·y + ty). The linear part is either 16.16 fixed point or float
// (isFloat 1); the translation is integer twips in both forms. Functions
// that create a matrix from nothing take usesFloatMatrices, the player's
// choice of form (content of version 8 and later uses float matrices).
//
// Concatenation is written "m1 followed by m2": a point goes through m1
// first. Three operations change the form of their inputs (concat of mixed
// forms, nearlyEqual, linearPartEqual and interpolate); callers that must
// keep an operand's form pass a copy.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

// Six floats with the same mapping as MATRIX and a float translation.
struct FMATRIX {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // The inverse, or null with out set to the identity when singular (a
    // zero determinant, or a zero scale without rotation).
    static FMATRIX* invert(const FMATRIX& m, FMATRIX& out);
    // out = m1 followed by m2; out may alias either.
    static void concat(FMATRIX& out, const FMATRIX& m1, const FMATRIX& m2);
};

struct MATRIX {
    struct Fixed {
        int32_t a, b, c, d;
    };
    struct Float {
        float a, b, c, d;
    };
    union {
        Fixed _fixed{0x10000, 0, 0, 0x10000};
        Float _fp;
    };
    int32_t tx = 0;
    int32_t ty = 0;
    // 1: the float view is valid; any other value: the fixed view.
    uint32_t isFloat = 0;

    bool floatForm() const { return isFloat == 1; }
    // Equal elements in the same form, bit for bit (the two views share
    // their bits).
    bool sameBits(const MATRIX& o) const {
        return floatForm() == o.floatForm() && _fixed.a == o._fixed.a && _fixed.b == o._fixed.b &&
               _fixed.c == o._fixed.c && _fixed.d == o._fixed.d && tx == o.tx && ty == o.ty;
    }
    // Both rotation/skew terms have all-zero bit patterns (either form).
    bool hasNoRotationBits() const { return _fixed.b == 0 && _fixed.c == 0; }

    static MATRIX identity(bool usesFloatMatrices = false) {
        MATRIX m;
        m.setIdentity(usesFloatMatrices);
        return m;
    }
    static MATRIX fixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0);
    static MATRIX floating(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0);

    void setIdentity(bool usesFloatMatrices);
    void setTranslation(int32_t x, int32_t y, bool usesFloatMatrices);
    void setScale(int32_t a, int32_t d);
    void setScaleFloat(float a, float d);
    // Degrees in 16.16; fixed form.
    void setRotation(int32_t degrees);
    // Keeps the form; fixed values are truncated after × 65536.
    void set(double a, double b, double c, double d, int32_t tx, int32_t ty);

    double getA() const;
    double getB() const;
    double getC() const;
    double getD() const;
    void setA(double v);
    void setB(double v);
    void setC(double v);
    void setD(double v);

    void toFloatInPlace();
    void toFixedInPlace();
    void toFloat(FMATRIX& out) const;

    void transformPoint(SPOINT in, SPOINT& out) const;
    void deltaTransformPoint(SPOINT in, SPOINT& out) const;
    // The matrix must be in float form; the form word is not consulted.
    void transformPointF(FPOINT in, FPOINT& out) const;
    void transformRect(const SRECT& in, SRECT& out) const;
    // The length of (w, w) mapped without translation over √2; at least 1
    // for a positive width.
    int32_t transformWidth(int32_t width) const;

    // out = m1 followed by m2; out may be either input. A fixed operand
    // becomes float in place when the other is float.
    static void concat(MATRIX& m1, MATRIX& m2, MATRIX& out);
    // The vector kernels' concatenation: fixed sums of two products are
    // rounded once and the translation saturates; a fixed operand is
    // converted in a copy, so the inputs keep their form. Returns 1 for a
    // float result, 0 for a fixed one.
    static int concatVector(MATRIX& m1, MATRIX& m2, MATRIX& out);
    // Float-form product of unchanged inputs; snapMode 1 rounds the
    // translation as floor(v + 0.5), any other value to nearest even.
    static void concatToFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, int snapMode);

    // 1 on success; a singular matrix gives the identity of the player's
    // form and 0. out may be this matrix.
    int invert(MATRIX& out, bool usesFloatMatrices) const;
    // The fixed-form path of invert.
    int invertFixed(MATRIX& out, bool usesFloatMatrices) const;

    bool isIdentity() const;
    bool isUprightScale() const;
    bool hasUnitLinearPart() const;
    // False when rectangles stay axis-aligned (b = c = 0 or a = d = 0).
    bool isOffAxis() const;
    bool isRotatedOrSkewed() const { return isOffAxis(); }

    static bool nearlyEqualFixed(const MATRIX& m, const MATRIX& n, int32_t tol);
    static bool nearlyEqualFloat(const MATRIX& m, const MATRIX& n, float tol);
    // Converts n to m's form in place; tol in 16.16 units.
    static bool nearlyEqual(const MATRIX& m, MATRIX& n, int32_t tol);
    // Converts both to the player's form in place and compares a..d.
    static bool linearPartEqual(MATRIX& m, MATRIX& n, double tol, bool usesFloatMatrices);

    // The scale-and-translate matrix mapping src onto dst.
    static void mapRect(const SRECT& src, const SRECT& dst, MATRIX& out, bool usesFloatMatrices);
    // The float matrix mapping one triangle onto another.
    static void mapTriangle(const SPOINT src[3], const SPOINT dst[3], MATRIX& out);

    // Scales (16.16), angle (16.16 degrees) and, when skew is given, whether
    // scale and rotation cannot express the matrix.
    void decompose(SPOINT& scales, int32_t& angle, bool* skew) const;
    // Converts both inputs to the player's form in place; ratio is 16.16.
    static void interpolate(MATRIX& m1, MATRIX& m2, int32_t ratio, MATRIX& out, bool usesFloatMatrices);
};

// The rasterizer's global set-up switches concat to the vector kernels; it
// is set once before any concurrent use and never cleared.
void setUseVectorKernels(bool on);
extern std::atomic<bool> gUseVectorKernels;
inline bool useVectorKernels() {
    return gUseVectorKernels.load(std::memory_order_relaxed);
}

// The scale-and-offset matrix mapping one rectangle onto another.
inline void rectToRectMatrix(const SRECT& from, const SRECT& to, MATRIX& out, bool usesFloatMatrices) {
    MATRIX::mapRect(from, to, out, usesFloatMatrices);
}

} // namespace player
