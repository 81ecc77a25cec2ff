#include "vm/classes/MathClass.h"

#include <cmath>

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

MathClass::MathClass(VTable* cvtable) : ClassClosure(cvtable) {
    generator_.seedFromClock();
}

Atom MathClass::call(int32_t, Atom*) {
    toplevel()->raiseTypeError(kMathNotFunctionError);
}

Atom MathClass::construct(int32_t, Atom*) {
    toplevel()->raiseTypeError(kMathNotConstructorError);
}

double MathClass::abs(double x) {
    return std::fabs(x);
}
double MathClass::acos(double x) {
    return std::acos(x);
}
double MathClass::asin(double x) {
    return std::asin(x);
}
double MathClass::atan(double x) {
    return std::atan(x);
}
double MathClass::ceil(double x) {
    return std::ceil(x);
}
double MathClass::cos(double x) {
    return std::cos(x);
}
double MathClass::exp(double x) {
    return std::exp(x);
}
double MathClass::floor(double x) {
    return std::floor(x);
}
double MathClass::log(double x) {
    return std::log(x);
}
double MathClass::round(double x) {
    // floor(x + 0.5) computed exactly: the sum itself may round up (for
    // 0.49999999999999994, or odd integers above 2^52). Adding +0 makes the
    // zero of [-0.5, 0) positive, as the sum would.
    const double f = std::floor(x);
    return (x - f >= 0.5 ? f + 1 : f) + 0.0;
}
double MathClass::sin(double x) {
    return std::sin(x);
}
double MathClass::sqrt(double x) {
    return std::sqrt(x);
}
double MathClass::tan(double x) {
    return std::tan(x);
}
double MathClass::atan2(double y, double x) {
    return std::atan2(y, x);
}
double MathClass::pow(double base, double exponent) {
    // Two cases the core's power function gets wrong: a NaN base with an
    // infinite exponent is NaN, and -Infinity to a negative odd integer
    // beyond 32 bits is -0.
    if (NumberUtils::isNaN(base) && exponent != 0) return base;
    if (NumberUtils::isInfinite(base) < 0 && exponent < 0 && std::fabs(exponent) < 9007199254740992.0 &&
        std::fmod(exponent, 2) == -1)
        return -0.0;
    return NumberUtils::pow(base, exponent);
}

bool MathClass::firstZeroWins() {
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    const uint32_t bits = flags ? flags->bits : CompatibilityFlags::kAllBits;
    return (bits & kZeroOrderBit) != 0;
}

double MathClass::max2(double x, double y) {
    if (NumberUtils::isNaN(x)) return x;
    if (NumberUtils::isNaN(y)) return y;
    if (x > y) return x;
    if (x == 0 && y == 0 && !std::signbit(x)) return firstZeroWins() ? x : y;
    return y;
}

double MathClass::min2(double x, double y) {
    if (NumberUtils::isNaN(x)) return x;
    if (NumberUtils::isNaN(y)) return y;
    if (x < y) return x;
    if (x == 0 && y == 0 && std::signbit(x)) return firstZeroWins() ? x : y;
    return y;
}

double MathClass::max(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray) {
    return maxOf(core(), x, y, rest, restCount);
}

double MathClass::min(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray) {
    return minOf(core(), x, y, rest, restCount);
}

double MathClass::maxOf(QvmCore* core, double x, double y, const Atom* rest, int32_t restCount) {
    if (NumberUtils::isNaN(x) || NumberUtils::isNaN(y)) return NAN;
    double result = x;
    if (result < y || (y == 0 && result == 0 && !std::signbit(y))) result = y;
    for (int32_t i = 0; i < restCount; i++) {
        const double d = core->atomToNumber(rest[i]);
        if (NumberUtils::isNaN(d)) return d;
        if (result < d || (d == 0 && result == 0 && !std::signbit(d))) result = d;
    }
    return result;
}

double MathClass::minOf(QvmCore* core, double x, double y, const Atom* rest, int32_t restCount) {
    if (NumberUtils::isNaN(x) || NumberUtils::isNaN(y)) return NAN;
    double result = x;
    if (result > y || (y == 0 && result == 0 && std::signbit(y))) result = y;
    for (int32_t i = 0; i < restCount; i++) {
        const double d = core->atomToNumber(rest[i]);
        if (NumberUtils::isNaN(d)) return d;
        if (result > d || (d == 0 && result == 0 && std::signbit(d))) result = d;
    }
    return result;
}

} // namespace qvmplus
