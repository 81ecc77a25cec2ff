// The class objects of Number, int and uint, and the statics of Number:
// the radix and precision conversions with their range checks and the
// smallest positive Number. Numbers are never boxed: calling or constructing
// these classes gives a number atom.
#pragma once

#include <cstdint>

#include "vm/classes/MathClass.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace qvmplus {

class String;

class NumberClass : public ClassClosure {
public:
    // The conversion modes of convert, as the script half names them.
    static constexpr int32_t DTOSTR_FIXED = 1;
    static constexpr int32_t DTOSTR_PRECISION = 2;
    static constexpr int32_t DTOSTR_EXPONENTIAL = 3;

    explicit NumberClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    // The Number value of the first argument (integral values that fit as
    // integer atoms); 0 without one.
    Atom construct(int32_t argc, Atom* argv) override;

    // n in radix 2..36 (integer part only); decimal text for radix 10 and for
    // NaN and the infinities. RangeError 1003 for another radix.
    String* numberToString(double n, int32_t radix);
    // toFixed (mode 1), toPrecision (2) and toExponential (3): precision 1..21
    // in mode 2, 0..20 otherwise; RangeError 1002 outside.
    String* convert(double n, int32_t precision, int32_t mode);
    // The smallest positive double, or the smallest normal one where the
    // floating-point unit flushes subnormals to zero.
    static double minValue();

    // The script half's names of the three above.
    String* _numberToString(double n, int32_t radix) { return numberToString(n, radix); }
    String* _convert(double n, int32_t precision, int32_t mode) { return convert(n, precision, mode); }
    static double _minValue() { return minValue(); }

    // Number's copies of Math's functions.
    static double abs(double x) { return MathClass::abs(x); }
    static double acos(double x) { return MathClass::acos(x); }
    static double asin(double x) { return MathClass::asin(x); }
    static double atan(double x) { return MathClass::atan(x); }
    static double ceil(double x) { return MathClass::ceil(x); }
    static double cos(double x) { return MathClass::cos(x); }
    static double exp(double x) { return MathClass::exp(x); }
    static double floor(double x) { return MathClass::floor(x); }
    static double log(double x) { return MathClass::log(x); }
    static double round(double x) { return MathClass::round(x); }
    static double sin(double x) { return MathClass::sin(x); }
    static double sqrt(double x) { return MathClass::sqrt(x); }
    static double tan(double x) { return MathClass::tan(x); }
    static double atan2(double y, double x) { return MathClass::atan2(y, x); }
    static double pow(double base, double exponent) { return MathClass::pow(base, exponent); }
    double max(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray = {}) {
        return MathClass::maxOf(core(), x, y, rest, restCount);
    }
    double min(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray = {}) {
        return MathClass::minOf(core(), x, y, rest, restCount);
    }
    // The next value of the generator of this Toplevel's Math class.
    double random();
};

class IntClass : public ClassClosure {
public:
    explicit IntClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    // ToInt32 of the first argument; 0 without one.
    Atom construct(int32_t argc, Atom* argv) override;
};

class UIntClass : public ClassClosure {
public:
    explicit UIntClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    // ToUint32 of the first argument; 0 without one.
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace qvmplus
