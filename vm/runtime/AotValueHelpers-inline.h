// The value functions that need nothing but their operands, defined here so
// that compiled code inlines them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vm/core/Atom.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace aotdetail {
inline Atom objectAtom(const ScriptObject* o) {
    return o ? pointerAtom(o, kObjectType) : nullObjectAtom;
}

inline Atom stringAtom(const String* s) {
    return s ? pointerAtom(s, kStringType) : nullStringAtom;
}

// The out-of-line halves: the null receiver's error of a String, a Number
// box, and the conversions of values that are no numbers.
[[noreturn]] MethodEnv* aotThrowNullString(MethodEnv* env);
Atom boxDouble(MethodEnv* env, double d);
int32_t otherToInt(MethodEnv* env, Atom a);
int32_t numberToInt(double d);
double otherToNumber(MethodEnv* env, Atom a);

} // namespace aotdetail

// Numbers that fit an int atom are tagged here; the rest are boxed.
inline double aotVmNaN() {
    return std::bit_cast<double>(QvmCore::kVmNaNBits);
}

inline Atom aotIntToAtom(MethodEnv* env, int32_t v) {
    if (fitsIntAtom(v)) return intToAtom(v);
    return aotdetail::boxDouble(env, double(v));
}

inline Atom aotUintToAtom(MethodEnv* env, uint32_t v) {
    if (v <= uint32_t(kIntAtomMax)) return intToAtom(int32_t(v));
    return aotdetail::boxDouble(env, double(v));
}

inline Atom aotNumberToAtom(MethodEnv* env, double d) {
#if defined(__SSE2__)
    // The truncating conversion answers INT32_MIN for NaN and out of range,
    // so one conversion and the int range test decide.
    const int32_t i = _mm_cvttsd_si32(_mm_set_sd(d));
    if (i >= kIntAtomMin && i <= kIntAtomMax && double(i) == d && !(i == 0 && std::signbit(d)))
        return intToAtom(i);
#else
    if (d >= double(kIntAtomMin) && d <= double(kIntAtomMax)) {
        const int32_t i = int32_t(d);
        if (double(i) == d && !(i == 0 && std::signbit(d))) return intToAtom(i);
    }
#endif
    return aotdetail::boxDouble(env, d);
}

inline int32_t aotAtomToInt(MethodEnv* env, Atom a) {
    if (atomIsIntptr(a)) return atomGetInt(a);
    return aotdetail::otherToInt(env, a);
}

inline int32_t aotNumberToInt(MethodEnv*, double d) {
    // In range, ToInt32 truncates; NaN and the rest wrap out of line.
    if (d > -2147483649.0 && d < 2147483648.0) return int32_t(d);
    return aotdetail::numberToInt(d);
}

inline MethodEnv* aotCheckNotNull(MethodEnv* env, const void* p) {
    if (!p) [[unlikely]]
        aotThrowNullReference(env);
    return env;
}
inline MethodEnv* aotCheckStringNotNull(MethodEnv* env, String* s) {
    if (!s) [[unlikely]]
        aotdetail::aotThrowNullString(env);
    return env;
}
inline MethodEnv* aotCheckAtomNotNull(MethodEnv* env, Atom a) {
    if (a <= undefinedAtom) [[unlikely]]
        aotThrowNullOrUndefined(env, a);
    return env;
}

// ToInt32 of the Number product of two ints: the machine product's wrap
// while it is exact in a double (below 2^53), else the rounded product's.
inline int32_t aotIntProductToInt(MethodEnv* env, int32_t a, int32_t b) {
    const int64_t p = int64_t(a) * int64_t(b);
    constexpr int64_t kExact = int64_t(1) << 53;
    if (p >= -kExact && p <= kExact) return int32_t(uint32_t(uint64_t(p)));
    return aotNumberToInt(env, double(a) * double(b));
}

// The int that p + c (p - c when subtract) converts to, p being the exact
// product of two ints and d that product as a Number: in machine integers
// while p and the sum are exact in a Number, else as the Numbers add.
inline int32_t aotIntProductSumToInt(MethodEnv* env, int64_t p, double d, int32_t c, bool subtract) {
    constexpr int64_t kExact = int64_t(1) << 53;
    const int64_t s = subtract ? p - c : p + c;
    if (p > -kExact && p < kExact && s > -kExact && s < kExact) return int32_t(uint32_t(uint64_t(s)));
    return aotNumberToInt(env, subtract ? d - double(c) : d + double(c));
}

// The % of two Numbers: whole non-negative operands (the usual int
// arithmetic, which the language does in Number) by integer division, the
// rest as IEEE remainder.
inline double aotModulo(double a, double b) {
    // Below 2^32 the narrow division, several times cheaper than the wide one.
    if (a >= 0 && b > 0 && a < 4294967296.0 && b < 4294967296.0) {
        const auto x = uint32_t(a), y = uint32_t(b);
        if (double(x) == a && double(y) == b && !std::signbit(a)) return double(x % y);
    }
    if (!std::signbit(a) && b > 0 && a < 9007199254740992.0 && b < 9007199254740992.0) {
        const auto x = int64_t(a), y = int64_t(b);
        if (double(x) == a && double(y) == b) return double(x % y);
    }
    return std::fmod(a, b);
}

inline int32_t aotEqualsAtoms(MethodEnv* env, Atom a, Atom b) {
    if (atomsAreIntptr(a, b)) return a == b;
    return aotEqualsAtomAtom(env, a, b);
}

inline int32_t aotStrictEqualsAtoms(MethodEnv* env, Atom a, Atom b) {
    if (atomsAreIntptr(a, b)) return a == b;
    return aotStrictEqualsAtomAtom(env, a, b);
}

namespace aotdetail {
// Two int atoms whose sum is one too (as the core's own first test).
inline bool addIntAtoms(Atom a, Atom b, Atom& sum) {
    if (!atomsAreIntptr(a, b)) return false;
    int32_t s;
    if (__builtin_add_overflow(int32_t(uint32_t(a)) - int32_t(kIntptrType), int32_t(uint32_t(b)), &s))
        return false;
    sum = Atom(intptr_t(s));
    // Two int atoms' tags add up to the int tag again: said here so that the
    // compiler drops the tests of the sum's kind that follow.
    if (!atomIsIntptr(sum)) __builtin_unreachable();
    return true;
}
} // namespace aotdetail

inline Atom aotAddAtoms(QvmCore* core, Atom a, Atom b) {
    Atom sum;
    if (aotdetail::addIntAtoms(a, b, sum)) return sum;
    return core->addAtoms(a, b);
}

template <class... Runs>
inline Atom aotAddAtomsInRun(QvmCore* core, Atom a, Atom b, Runs&... runs) {
    Atom sum;
    if (aotdetail::addIntAtoms(a, b, sum)) return sum;
    // An object's valueOf or toString (the null object's kind too: no harm).
    if (atomKind(a) == kObjectType || atomKind(b) == kObjectType) ((runs = 0), ...);
    return core->addAtoms(a, b);
}

inline String* aotAtomToString(MethodEnv* env, Atom a) {
    if (a <= undefinedAtom) return nullptr;
    if (atomIsString(a)) return static_cast<String*>(atomPtr(a));
    return aotAtomToStringConvert(env, a);
}

inline double aotAtomToNumber(MethodEnv* env, Atom a) {
    // The int test first: a test of the same atom after it (a remainder by
    // an int, a compare) is then one branch with it.
    if (atomIsIntptr(a)) return double(atomGetInt(a));
    if (atomIsDouble(a)) return atomGetDouble(a);
    return aotdetail::otherToNumber(env, a);
}
inline Atom aotBooleanToAtom(MethodEnv*, int32_t b) {
    return b == 1 ? trueAtom : falseAtom;
}

inline Atom aotObjectToAtom(MethodEnv*, ScriptObject* o) {
    return aotdetail::objectAtom(o);
}

inline Atom aotStringToAtom(MethodEnv*, String* s) {
    return aotdetail::stringAtom(s);
}

inline Atom aotNamespaceToAtom(MethodEnv*, Namespace* ns) {
    return ns ? pointerAtom(ns, kNamespaceType) : nullNamespaceAtom;
}

inline ScriptObject* aotUntagObject(MethodEnv*, Atom a) {
    return static_cast<ScriptObject*>(atomPtr(a));
}

inline String* aotUntagString(MethodEnv*, Atom a) {
    return static_cast<String*>(atomPtr(a));
}

inline ScriptObject* aotObjectAsScriptObject(MethodEnv*, ScriptObject* o) {
    return static_cast<ScriptObject*>(atomPtr(aotdetail::objectAtom(o)));
}

inline Atom aotPassAtom(MethodEnv*, Atom a) {
    return a;
}

inline int32_t aotPassBoolean(MethodEnv*, int32_t b) {
    return b;
}

inline int32_t aotPassInt(MethodEnv*, int32_t v) {
    return v;
}

inline ScriptObject* aotPassObject(MethodEnv*, ScriptObject* o) {
    return o;
}

inline String* aotPassString(MethodEnv*, String* s) {
    return s;
}

inline double aotPassNumber(MethodEnv*, double d) {
    return d;
}

inline Atom aotUndefinedAtom(MethodEnv*) {
    return undefinedAtom;
}

inline void* aotNullValue(MethodEnv*, uintptr_t) {
    return nullptr;
}

inline ScriptObject* aotNullObject(MethodEnv*) {
    return nullptr;
}

inline int32_t aotFalse(MethodEnv*) {
    return 0;
}

inline int32_t aotTrue(MethodEnv*) {
    return 1;
}

// Undefined, and the word 0 of an untyped activation slot, become null.
inline Atom aotCoerceToObjectAtom(MethodEnv*, Atom a) {
    return a == undefinedAtom || a == kUnusedAtomTag ? nullObjectAtom : a;
}

inline int32_t aotBooleanAtomToBool(MethodEnv*, Atom a) {
    return a == trueAtom ? 1 : 0;
}

inline int32_t aotBoolNormalize(MethodEnv*, int32_t word) {
    return word != 0 ? 1 : 0;
}

inline int32_t aotNotBoolean(MethodEnv*, int32_t word) {
    return word == 0 ? 1 : 0;
}

inline int32_t aotIsNull(MethodEnv*, const void* p) {
    return p == nullptr ? 1 : 0;
}

inline int32_t aotTestBoolean(MethodEnv*, int32_t b) {
    return b == 1 ? 1 : 0;
}

inline int32_t aotNumberToBoolean(MethodEnv*, double d) {
    return (d < 0 || d > 0) ? 1 : 0;
}

// The conversion saturates explicitly: a plain cast of an out-of-range double
// is undefined, and the x86 instruction answers the minimum for NaN and for
// both overflows.
inline int32_t aotNumberAtomToInt(MethodEnv*, Atom a) {
    if (atomIsIntptr(a)) return atomGetInt(a);
    double d = atomGetDouble(a);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(d);
}

inline uint32_t aotNumberAtomToUint(MethodEnv*, Atom a) {
    if (atomIsIntptr(a)) return uint32_t(atomGetInt(a));
    double d = atomGetDouble(a);
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return uint32_t(d);
}

inline double aotIntToNumber(MethodEnv*, int32_t v) {
    return double(v);
}

inline double aotUintToNumber(MethodEnv*, uint32_t v) {
    return double(v);
}

inline int32_t aotDoubleToExactInt(double d, int32_t* out) {
    // The range test keeps the cast defined; NaN fails it.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
    int32_t i = int32_t(d);
    if (double(i) != d) return 0;
    *out = i;
    return 1;
}

inline int32_t aotAtomToExactInt(Atom a, int32_t* out) {
    if (atomIsIntptr(a)) {
        *out = atomGetInt(a);
        return 1;
    }
    if (atomIsDouble(a)) return aotDoubleToExactInt(atomGetDouble(a), out);
    return 0;
}

inline int32_t aotEqualsIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a == b;
}

inline int32_t aotEqualsUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a == b;
}

inline int32_t aotEqualsIntUint(MethodEnv*, int32_t a, uint32_t b) {
    return double(a) == double(b);
}

inline int32_t aotEqualsUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) == double(b);
}

inline int32_t aotEqualsNumberNumber(MethodEnv*, double a, double b) {
    return a == b;
}

inline int32_t aotEqualsNumberInt(MethodEnv*, double a, int32_t b) {
    return a == double(b);
}

inline int32_t aotEqualsIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) == b;
}

inline int32_t aotEqualsNumberUint(MethodEnv*, double a, uint32_t b) {
    return a == double(b);
}

inline int32_t aotEqualsUintNumber(MethodEnv*, uint32_t a, double b) {
    return double(a) == b;
}

inline int32_t aotLessIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a < b;
}

inline int32_t aotLessUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a < b;
}

inline int32_t aotLessIntUint(MethodEnv*, int32_t a, uint32_t b) {
    return double(a) < double(b);
}

inline int32_t aotLessNumberNumber(MethodEnv*, double a, double b) {
    return a < b;
}

inline int32_t aotLessNumberInt(MethodEnv*, double a, int32_t b) {
    return a < double(b);
}

inline int32_t aotLessNumberUint(MethodEnv*, double a, uint32_t b) {
    return a < double(b);
}

inline int32_t aotLessIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) < b;
}

inline int32_t aotGreaterIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a > b;
}

inline int32_t aotGreaterUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a > b;
}

inline int32_t aotGreaterUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) > double(b);
}

inline int32_t aotGreaterNumberNumber(MethodEnv*, double a, double b) {
    return a > b;
}

inline int32_t aotGreaterNumberInt(MethodEnv*, double a, int32_t b) {
    return a > double(b);
}

inline int32_t aotGreaterNumberUint(MethodEnv*, double a, uint32_t b) {
    return a > double(b);
}

inline int32_t aotGreaterUintNumber(MethodEnv*, uint32_t a, double b) {
    return double(a) > b;
}

inline int32_t aotGreaterIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) > b;
}

inline int32_t aotLessEqualIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a <= b;
}

inline int32_t aotLessEqualUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) <= double(b);
}

inline int32_t aotLessEqualNumberNumber(MethodEnv*, double a, double b) {
    return a <= b;
}

inline int32_t aotLessEqualNumberInt(MethodEnv*, double a, int32_t b) {
    return a <= double(b);
}

inline int32_t aotGreaterEqualIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a >= b;
}

inline int32_t aotGreaterEqualUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) >= double(b);
}

inline int32_t aotGreaterEqualNumberNumber(MethodEnv*, double a, double b) {
    return a >= b;
}

inline int32_t aotGreaterEqualNumberInt(MethodEnv*, double a, int32_t b) {
    return a >= double(b);
}

// int operations go through uint32_t so that overflow wraps instead of being
// undefined; every comparison reads NaN as unordered (0, also for ==).
inline int32_t aotAddInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t aotSubtractInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

inline int32_t aotMultiplyInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}

inline int32_t aotIncrementInt(MethodEnv*, int32_t a) {
    return int32_t(uint32_t(a) + 1u);
}

inline int32_t aotDecrementInt(MethodEnv*, int32_t a) {
    return int32_t(uint32_t(a) - 1u);
}

inline int32_t aotBitAnd(MethodEnv*, int32_t a, int32_t b) {
    return a & b;
}

inline int32_t aotBitOr(MethodEnv*, int32_t a, int32_t b) {
    return a | b;
}

inline int32_t aotShiftLeft(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) << (uint32_t(b) & 31));
}

inline int32_t aotShiftRight(MethodEnv*, int32_t a, int32_t b) {
    return a >> (uint32_t(b) & 31);
}

inline double aotAddNumber(MethodEnv*, double a, double b) {
    return a + b;
}

inline double aotSubtractNumber(MethodEnv*, double a, double b) {
    return a - b;
}

inline double aotMultiplyNumber(MethodEnv*, double a, double b) {
    return a * b;
}

inline double aotDivideNumber(MethodEnv*, double a, double b) {
    return a / b;
}

inline double aotIncrementNumber(MethodEnv*, double a) {
    return a + 1;
}

inline double aotDecrementNumber(MethodEnv*, double a) {
    return a + -1.0;
}

inline double aotNegateNumber(MethodEnv*, double a) {
    return -a;
}

inline double aotAbsNumber(MethodEnv*, double a) {
    return std::fabs(a);
}

inline double aotAddNumberUint(MethodEnv*, double a, uint32_t b) {
    return a + double(b);
}

inline double aotMultiplyNumberUint(MethodEnv*, double a, uint32_t b) {
    return a * double(b);
}

inline double aotMultiplyNumberInt(MethodEnv*, double a, int32_t b) {
    return a * double(b);
}

inline double aotMultiplyIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) * b;
}

inline double aotMultiplyIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) * double(b);
}

inline double aotMultiplyUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return double(a) * double(b);
}

inline double aotSubtractIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) - double(b);
}

inline double aotSubtractUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return double(a) - double(b);
}

inline double aotSubtractIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) - b;
}

inline double aotDivideNumberInt(MethodEnv*, double a, int32_t b) {
    return a / double(b);
}

inline double aotDivideIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) / b;
}

inline double aotDivideIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) / double(b);
}

inline double aotIncrementUint(MethodEnv*, uint32_t a) {
    return double(a) + 1;
}

inline double aotIncrementIntNumber(MethodEnv*, int32_t a) {
    return double(a) + 1;
}

inline double aotDecrementUint(MethodEnv*, uint32_t a) {
    return double(a) + -1.0;
}

inline double aotDecrementIntNumber(MethodEnv*, int32_t a) {
    return double(a) + -1.0;
}

// The % of two ints, in Number as the language does it: non-negative
// operands by the machine's division, the rest as for Numbers.
inline bool aotNaturalRemainder(int32_t a, int32_t b) {
    // A constant divisor leaves the test of a alone.
    if (__builtin_constant_p(b)) return b > 0 && a >= 0;
    // One sign test: b - 1 is negative for a b of 0, b itself for one below.
    return int32_t(uint32_t(a) | uint32_t(b) | (uint32_t(b) - 1u)) >= 0;
}

inline double aotModuloInt(int32_t a, int32_t b) {
    // Below b, so an int: the narrow conversion.
    if (aotNaturalRemainder(a, b)) return double(int32_t(uint32_t(a) % uint32_t(b)));
    return aotModulo(double(a), double(b));
}

namespace aotdetail {
// An int atom a's remainder by b into r where the machine's division gives
// the Number's.
inline bool atomIntRemainder(Atom a, int32_t b, int32_t& r) {
    if (!atomIsIntptr(a)) return false;
    const int32_t v = atomGetInt(a);
    if (!aotNaturalRemainder(v, b)) return false;
    r = int32_t(uint32_t(v) % uint32_t(b));
    return true;
}
} // namespace aotdetail

// The % of a value (a, made the Number ad) by an int: an int atom's
// remainder by the machine's division where the operands allow.
inline double aotModuloAtomInt(Atom a, double ad, int32_t b) {
    int32_t r;
    if (aotdetail::atomIntRemainder(a, b, r)) return double(r);
    return aotModulo(ad, double(b));
}

// The remainder r that aotModuloAtomInt gave for a and b, as an atom: an
// int atom's remainder by the machine's division is an int atom itself.
inline Atom aotModuloAtomIntToAtom(MethodEnv* env, Atom a, double r, int32_t b) {
    int32_t ri;
    if (aotdetail::atomIntRemainder(a, b, ri)) return intToAtom(ri);
    return aotNumberToAtom(env, r);
}

inline double aotModuloNumberInt(MethodEnv*, double a, int32_t b) {
    return std::fmod(a, double(b));
}

inline double aotSqrt(MethodEnv*, double a) {
    return std::sqrt(a);
}

inline double aotSin(MethodEnv*, double a) {
    return std::sin(a);
}

inline double aotCos(MethodEnv*, double a) {
    return std::cos(a);
}

inline double aotFloor(MethodEnv*, double a) {
    return std::floor(a);
}

inline double aotAcos(MethodEnv*, double a) {
    return std::acos(a);
}

} // namespace qvmplus
