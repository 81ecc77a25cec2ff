#include "vm/runtime/AotValueHelpers.h"

#include <cmath>
#include <limits>

#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

namespace {

inline QvmCore* coreOf(MethodEnv* env) {
    return env->core();
}
inline Atom objectAtom(const ScriptObject* o) {
    return o ? pointerAtom(o, kObjectType) : nullObjectAtom;
}
inline Atom stringAtom(const String* s) {
    return s ? pointerAtom(s, kStringType) : nullStringAtom;
}
inline int32_t isTrue(Atom booleanResult) {
    return booleanResult == trueAtom ? 1 : 0;
}

} // namespace

// ---- Tagging

Atom aotBooleanToAtom(MethodEnv*, int32_t b) {
    return b == 1 ? trueAtom : falseAtom;
}
Atom aotObjectToAtom(MethodEnv*, ScriptObject* o) {
    return objectAtom(o);
}
Atom aotStringToAtom(MethodEnv*, String* s) {
    return stringAtom(s);
}
Atom aotNamespaceToAtom(MethodEnv*, Namespace* ns) {
    return ns ? pointerAtom(ns, kNamespaceType) : nullNamespaceAtom;
}
Atom aotIntToAtom(MethodEnv* env, int32_t v) {
    return coreOf(env)->intToAtom(v);
}
Atom aotUintToAtom(MethodEnv* env, uint32_t v) {
    return coreOf(env)->uintToAtom(v);
}
Atom aotNumberToAtom(MethodEnv* env, double d) {
    return coreOf(env)->doubleToAtom(d);
}

// ---- Untagging

ScriptObject* aotUntagObject(MethodEnv*, Atom a) {
    return static_cast<ScriptObject*>(atomPtr(a));
}
String* aotUntagString(MethodEnv*, Atom a) {
    return static_cast<String*>(atomPtr(a));
}
ScriptObject* aotObjectAsScriptObject(MethodEnv*, ScriptObject* o) {
    return static_cast<ScriptObject*>(atomPtr(objectAtom(o)));
}

// ---- Passing

Atom aotPassAtom(MethodEnv*, Atom a) {
    return a;
}
int32_t aotPassBoolean(MethodEnv*, int32_t b) {
    return b;
}
int32_t aotPassInt(MethodEnv*, int32_t v) {
    return v;
}
ScriptObject* aotPassObject(MethodEnv*, ScriptObject* o) {
    return o;
}
String* aotPassString(MethodEnv*, String* s) {
    return s;
}
double aotPassNumber(MethodEnv*, double d) {
    return d;
}
void aotNoOp(MethodEnv*, Atom) {}

// ---- Constants

Atom aotUndefinedAtom(MethodEnv*) {
    return undefinedAtom;
}
void* aotNullValue(MethodEnv*, uintptr_t) {
    return nullptr;
}
ScriptObject* aotNullObject(MethodEnv*) {
    return nullptr;
}
int32_t aotFalse(MethodEnv*) {
    return 0;
}
int32_t aotTrue(MethodEnv*) {
    return 1;
}

// ---- Boxing

Atom aotCoerceToObjectAtom(MethodEnv*, Atom a) {
    return a == undefinedAtom ? nullObjectAtom : a;
}

// ---- Null checks

MethodEnv* aotCheckNotNull(MethodEnv* env, const void* p) {
    if (!p) env->raiseNullReceiverError(nullObjectAtom);
    return env;
}
MethodEnv* aotCheckStringNotNull(MethodEnv* env, String* s) {
    if (!s) env->raiseNullReceiverError(nullStringAtom);
    return env;
}
MethodEnv* aotCheckAtomNotNull(MethodEnv* env, Atom a) {
    if (a <= undefinedAtom) env->raiseNullReceiverError(a);
    return env;
}
MethodEnv* aotThrowNullReference(MethodEnv* env) {
    env->raiseNullReceiverError(nullObjectAtom);
}
MethodEnv* aotThrowNullOrUndefined(MethodEnv* env, Atom a) {
    env->raiseNullReceiverError(a);
}

// ---- Boolean helpers

int32_t aotBooleanAtomToBool(MethodEnv*, Atom a) {
    return a == trueAtom ? 1 : 0;
}
int32_t aotBoolNormalize(MethodEnv*, int32_t word) {
    return word != 0 ? 1 : 0;
}
int32_t aotNotBoolean(MethodEnv*, int32_t word) {
    return word == 0 ? 1 : 0;
}
int32_t aotIsNull(MethodEnv*, const void* p) {
    return p == nullptr ? 1 : 0;
}
int32_t aotTestBoolean(MethodEnv*, int32_t b) {
    return b == 1 ? 1 : 0;
}
int32_t aotNumberToBoolean(MethodEnv*, double d) {
    return (d < 0 || d > 0) ? 1 : 0;
}
int32_t aotAtomToBoolean(MethodEnv*, Atom a) {
    return QvmCore::atomToBool(a) ? 1 : 0;
}
int32_t aotObjectToBoolean(MethodEnv*, ScriptObject* o) {
    return QvmCore::atomToBool(objectAtom(o)) ? 1 : 0;
}
int32_t aotStringToBoolean(MethodEnv*, String* s) {
    return QvmCore::atomToBool(stringAtom(s)) ? 1 : 0;
}
int32_t aotNotAtom(MethodEnv*, Atom a) {
    return QvmCore::atomToBooleanAtom(a) == falseAtom ? 1 : 0;
}
int32_t aotNotObject(MethodEnv*, ScriptObject* o) {
    return QvmCore::atomToBooleanAtom(objectAtom(o)) == falseAtom ? 1 : 0;
}
int32_t aotNotString(MethodEnv*, String* s) {
    return QvmCore::atomToBooleanAtom(stringAtom(s)) == falseAtom ? 1 : 0;
}

// ---- Coercions

int32_t aotAtomToInt(MethodEnv* env, Atom a) {
    if (atomIsDouble(a)) return doubleToInt32(atomGetDouble(a));
    if (atomIsIntptr(a)) return atomGetInt(a);
    return coreOf(env)->atomToInt32(a);
}
int32_t aotNumberToInt(MethodEnv*, double d) {
    return doubleToInt32(d);
}

// The conversion saturates explicitly: a plain cast of an out-of-range double
// is undefined, and the x86 instruction answers the minimum for NaN and for
// both overflows.
int32_t aotNumberAtomToInt(MethodEnv*, Atom a) {
    if (atomIsIntptr(a)) return atomGetInt(a);
    double d = atomGetDouble(a);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(d);
}
uint32_t aotNumberAtomToUint(MethodEnv*, Atom a) {
    if (atomIsIntptr(a)) return uint32_t(atomGetInt(a));
    double d = atomGetDouble(a);
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return uint32_t(d);
}
int32_t aotObjectToInt(MethodEnv* env, ScriptObject* o) {
    return coreOf(env)->atomToInt32(objectAtom(o));
}
uint32_t aotObjectToUint(MethodEnv* env, ScriptObject* o) {
    return uint32_t(coreOf(env)->atomToInt32(objectAtom(o)));
}
double aotIntToNumber(MethodEnv*, int32_t v) {
    return double(v);
}
double aotUintToNumber(MethodEnv*, uint32_t v) {
    return double(v);
}
double aotAtomToNumber(MethodEnv* env, Atom a) {
    if (atomIsDouble(a)) return atomGetDouble(a);
    if (atomIsIntptr(a)) return double(atomGetInt(a));
    return coreOf(env)->atomToNumber(a);
}
String* aotAtomToString(MethodEnv* env, Atom a) {
    if (a <= undefinedAtom) return nullptr;
    return coreOf(env)->atomToString(a);
}
String* aotAtomToStringConvert(MethodEnv* env, Atom a) {
    return coreOf(env)->atomToString(a);
}
String* aotObjectToString(MethodEnv* env, ScriptObject* o) {
    return coreOf(env)->atomToString(objectAtom(o));
}
String* aotUintToString(MethodEnv* env, uint32_t v) {
    QvmCore* core = coreOf(env);
    return core->atomToString(core->uintToAtom(v));
}
String* aotEscapeXmlElementString(MethodEnv* env, String* s) {
    return coreOf(env)->atomToStringXmlAware(stringAtom(s));
}
String* aotTypeOf(MethodEnv* env, Atom a) {
    return coreOf(env)->typeOf(a);
}
int32_t aotDoubleToExactInt(double d, int32_t* out) {
    // The range test keeps the cast defined; NaN fails it.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
    int32_t i = int32_t(d);
    if (double(i) != d) return 0;
    *out = i;
    return 1;
}
int32_t aotAtomToExactInt(Atom a, int32_t* out) {
    if (atomIsIntptr(a)) {
        *out = atomGetInt(a);
        return 1;
    }
    if (atomIsDouble(a)) return aotDoubleToExactInt(atomGetDouble(a), out);
    return 0;
}

// ---- Comparisons of native numbers. Every form below reads NaN as
// unordered, so == and the relations give 0 for it.

int32_t aotEqualsIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a == b;
}
int32_t aotEqualsUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a == b;
}
int32_t aotEqualsIntUint(MethodEnv*, int32_t a, uint32_t b) {
    return double(a) == double(b);
}
int32_t aotEqualsUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) == double(b);
}
int32_t aotEqualsNumberNumber(MethodEnv*, double a, double b) {
    return a == b;
}
int32_t aotEqualsNumberInt(MethodEnv*, double a, int32_t b) {
    return a == double(b);
}
int32_t aotEqualsIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) == b;
}
int32_t aotEqualsNumberUint(MethodEnv*, double a, uint32_t b) {
    return a == double(b);
}
int32_t aotEqualsUintNumber(MethodEnv*, uint32_t a, double b) {
    return double(a) == b;
}

int32_t aotLessIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a < b;
}
int32_t aotLessUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a < b;
}
int32_t aotLessIntUint(MethodEnv*, int32_t a, uint32_t b) {
    return double(a) < double(b);
}
int32_t aotLessNumberNumber(MethodEnv*, double a, double b) {
    return a < b;
}
int32_t aotLessNumberInt(MethodEnv*, double a, int32_t b) {
    return a < double(b);
}
int32_t aotLessNumberUint(MethodEnv*, double a, uint32_t b) {
    return a < double(b);
}
int32_t aotLessIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) < b;
}

int32_t aotGreaterIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a > b;
}
int32_t aotGreaterUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return a > b;
}
int32_t aotGreaterUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) > double(b);
}
int32_t aotGreaterNumberNumber(MethodEnv*, double a, double b) {
    return a > b;
}
int32_t aotGreaterNumberInt(MethodEnv*, double a, int32_t b) {
    return a > double(b);
}
int32_t aotGreaterNumberUint(MethodEnv*, double a, uint32_t b) {
    return a > double(b);
}
int32_t aotGreaterUintNumber(MethodEnv*, uint32_t a, double b) {
    return double(a) > b;
}
int32_t aotGreaterIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) > b;
}

int32_t aotLessEqualIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a <= b;
}
int32_t aotLessEqualUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) <= double(b);
}
int32_t aotLessEqualNumberNumber(MethodEnv*, double a, double b) {
    return a <= b;
}
int32_t aotLessEqualNumberInt(MethodEnv*, double a, int32_t b) {
    return a <= double(b);
}

int32_t aotGreaterEqualIntInt(MethodEnv*, int32_t a, int32_t b) {
    return a >= b;
}
int32_t aotGreaterEqualUintInt(MethodEnv*, uint32_t a, int32_t b) {
    return double(a) >= double(b);
}
int32_t aotGreaterEqualNumberNumber(MethodEnv*, double a, double b) {
    return a >= b;
}
int32_t aotGreaterEqualNumberInt(MethodEnv*, double a, int32_t b) {
    return a >= double(b);
}

// ---- Generic comparisons

int32_t aotEqualsObjectObject(MethodEnv* env, ScriptObject* a, ScriptObject* b) {
    return isTrue(coreOf(env)->equals(objectAtom(a), objectAtom(b)));
}
int32_t aotEqualsAtomAtom(MethodEnv* env, Atom a, Atom b) {
    return isTrue(coreOf(env)->equals(a, b));
}
int32_t aotEqualsAtomObject(MethodEnv* env, Atom a, ScriptObject* b) {
    return isTrue(coreOf(env)->equals(a, objectAtom(b)));
}
int32_t aotEqualsObjectAtom(MethodEnv* env, ScriptObject* a, Atom b) {
    return isTrue(coreOf(env)->equals(objectAtom(a), b));
}
int32_t aotEqualsAtomInt(MethodEnv* env, Atom a, int32_t b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->equals(a, core->intToAtom(b)));
}
int32_t aotEqualsUintAtom(MethodEnv* env, uint32_t a, Atom b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->equals(core->uintToAtom(a), b));
}
int32_t aotEqualsAtomString(MethodEnv* env, Atom a, String* b) {
    return isTrue(coreOf(env)->equals(a, stringAtom(b)));
}
int32_t aotEqualsStringAtom(MethodEnv* env, String* a, Atom b) {
    return isTrue(coreOf(env)->equals(stringAtom(a), b));
}
int32_t aotEqualsStringString(MethodEnv* env, String* a, String* b) {
    return isTrue(coreOf(env)->equals(stringAtom(a), stringAtom(b)));
}
int32_t aotEqualsStringObject(MethodEnv* env, String* a, ScriptObject* b) {
    return isTrue(coreOf(env)->equals(stringAtom(a), objectAtom(b)));
}
int32_t aotEqualsAtomBoolean(MethodEnv* env, Atom a, int32_t b) {
    return isTrue(coreOf(env)->equals(a, aotBooleanToAtom(env, b)));
}

int32_t aotStrictEqualsAtomAtom(MethodEnv* env, Atom a, Atom b) {
    return isTrue(coreOf(env)->strictEquals(a, b));
}
int32_t aotStrictEqualsAtomObject(MethodEnv* env, Atom a, ScriptObject* b) {
    return isTrue(coreOf(env)->strictEquals(a, objectAtom(b)));
}
int32_t aotStrictEqualsObjectObject(MethodEnv* env, ScriptObject* a, ScriptObject* b) {
    return isTrue(coreOf(env)->strictEquals(objectAtom(a), objectAtom(b)));
}
int32_t aotStrictEqualsAtomInt(MethodEnv* env, Atom a, int32_t b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->intToAtom(b)));
}
int32_t aotStrictEqualsIntAtom(MethodEnv* env, int32_t a, Atom b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(core->intToAtom(a), b));
}
int32_t aotStrictEqualsAtomUint(MethodEnv* env, Atom a, uint32_t b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->uintToAtom(b)));
}
int32_t aotStrictEqualsAtomNumber(MethodEnv* env, Atom a, double b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->doubleToAtom(b)));
}
int32_t aotStrictEqualsAtomString(MethodEnv* env, Atom a, String* b) {
    return isTrue(coreOf(env)->strictEquals(a, stringAtom(b)));
}
int32_t aotStrictEqualsStringAtom(MethodEnv* env, String* a, Atom b) {
    return isTrue(coreOf(env)->strictEquals(stringAtom(a), b));
}
int32_t aotStrictEqualsStringString(MethodEnv* env, String* a, String* b) {
    return isTrue(coreOf(env)->strictEquals(stringAtom(a), stringAtom(b)));
}
int32_t aotStrictEqualsStringObject(MethodEnv* env, String* a, ScriptObject* b) {
    return isTrue(coreOf(env)->strictEquals(stringAtom(a), objectAtom(b)));
}

// lessThan answers undefined for a NaN operand, which reads as 0.
int32_t aotLessAtomInt(MethodEnv* env, Atom a, int32_t b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->lessThan(a, core->intToAtom(b)));
}
int32_t aotLessUintAtom(MethodEnv* env, uint32_t a, Atom b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->lessThan(core->uintToAtom(a), b));
}
int32_t aotGreaterAtomInt(MethodEnv* env, Atom a, int32_t b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->lessThan(core->intToAtom(b), a));
}
int32_t aotGreaterUintAtom(MethodEnv* env, uint32_t a, Atom b) {
    QvmCore* core = coreOf(env);
    return isTrue(core->lessThan(b, core->uintToAtom(a)));
}

// ---- Arithmetic. int operations go through uint32_t so that overflow wraps
// instead of being undefined.

int32_t aotAddInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t aotSubtractInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t aotMultiplyInt(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}
int32_t aotIncrementInt(MethodEnv*, int32_t a) {
    return int32_t(uint32_t(a) + 1u);
}
int32_t aotDecrementInt(MethodEnv*, int32_t a) {
    return int32_t(uint32_t(a) - 1u);
}
int32_t aotBitAnd(MethodEnv*, int32_t a, int32_t b) {
    return a & b;
}
int32_t aotBitOr(MethodEnv*, int32_t a, int32_t b) {
    return a | b;
}
int32_t aotShiftLeft(MethodEnv*, int32_t a, int32_t b) {
    return int32_t(uint32_t(a) << (uint32_t(b) & 31));
}
int32_t aotShiftRight(MethodEnv*, int32_t a, int32_t b) {
    return a >> (uint32_t(b) & 31);
}

double aotAddNumber(MethodEnv*, double a, double b) {
    return a + b;
}
double aotSubtractNumber(MethodEnv*, double a, double b) {
    return a - b;
}
double aotMultiplyNumber(MethodEnv*, double a, double b) {
    return a * b;
}
double aotDivideNumber(MethodEnv*, double a, double b) {
    return a / b;
}
double aotIncrementNumber(MethodEnv*, double a) {
    return a + 1;
}
double aotDecrementNumber(MethodEnv*, double a) {
    return a + -1.0;
}
double aotNegateNumber(MethodEnv*, double a) {
    return -a;
}
double aotAbsNumber(MethodEnv*, double a) {
    return std::fabs(a);
}

double aotAddNumberUint(MethodEnv*, double a, uint32_t b) {
    return a + double(b);
}
double aotMultiplyNumberUint(MethodEnv*, double a, uint32_t b) {
    return a * double(b);
}
double aotMultiplyNumberInt(MethodEnv*, double a, int32_t b) {
    return a * double(b);
}
double aotMultiplyIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) * b;
}
double aotMultiplyIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) * double(b);
}
double aotMultiplyUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return double(a) * double(b);
}
double aotSubtractIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) - double(b);
}
double aotSubtractUintUint(MethodEnv*, uint32_t a, uint32_t b) {
    return double(a) - double(b);
}
double aotSubtractIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) - b;
}
double aotDivideNumberInt(MethodEnv*, double a, int32_t b) {
    return a / double(b);
}
double aotDivideIntNumber(MethodEnv*, int32_t a, double b) {
    return double(a) / b;
}
double aotDivideIntInt(MethodEnv*, int32_t a, int32_t b) {
    return double(a) / double(b);
}
double aotIncrementUint(MethodEnv*, uint32_t a) {
    return double(a) + 1;
}
double aotIncrementIntNumber(MethodEnv*, int32_t a) {
    return double(a) + 1;
}
double aotDecrementUint(MethodEnv*, uint32_t a) {
    return double(a) + -1.0;
}
double aotDecrementIntNumber(MethodEnv*, int32_t a) {
    return double(a) + -1.0;
}
double aotModuloNumberInt(MethodEnv*, double a, int32_t b) {
    return std::fmod(a, double(b));
}
double aotDivideAtomInt(MethodEnv* env, Atom a, int32_t b) {
    return aotAtomToNumber(env, a) / double(b);
}

double aotSqrt(MethodEnv*, double a) {
    return std::sqrt(a);
}
double aotSin(MethodEnv*, double a) {
    return std::sin(a);
}
double aotCos(MethodEnv*, double a) {
    return std::cos(a);
}
double aotFloor(MethodEnv*, double a) {
    return std::floor(a);
}
double aotAcos(MethodEnv*, double a) {
    return std::acos(a);
}

} // namespace qvmplus

namespace qvmplus {

// ---- The + operator with a String operand: both sides tagged, then the
// core's addAtoms. The result is a String except when the String operand
// is null (null + 1 is the Number 1): a String result is then that value's
// text, never the number's payload read as a pointer.

namespace {

inline Atom add(MethodEnv* env, Atom a, Atom b) {
    return coreOf(env)->addAtoms(a, b);
}
inline String* addToString(MethodEnv* env, Atom a, Atom b) {
    Atom sum = add(env, a, b);
    if (atomIsString(sum)) return static_cast<String*>(atomPtr(sum));
    return coreOf(env)->atomToString(sum);
}

} // namespace

String* aotAddStringString(MethodEnv* env, String* a, String* b) {
    return addToString(env, stringAtom(a), stringAtom(b));
}
String* aotAddStringAtom(MethodEnv* env, String* a, Atom b) {
    return addToString(env, stringAtom(a), b);
}
String* aotAddAtomString(MethodEnv* env, Atom a, String* b) {
    return addToString(env, a, stringAtom(b));
}
String* aotAddStringNumber(MethodEnv* env, String* a, double b) {
    return addToString(env, stringAtom(a), coreOf(env)->doubleToAtom(b));
}
String* aotAddStringInt(MethodEnv* env, String* a, int32_t b) {
    return addToString(env, stringAtom(a), coreOf(env)->intToAtom(b));
}
String* aotAddStringUint(MethodEnv* env, String* a, uint32_t b) {
    return addToString(env, stringAtom(a), coreOf(env)->uintToAtom(b));
}
String* aotAddStringBoolean(MethodEnv* env, String* a, int32_t b) {
    return addToString(env, stringAtom(a), aotBooleanToAtom(env, b));
}
Atom aotAddStringStringToAtom(MethodEnv* env, String* a, String* b) {
    return add(env, stringAtom(a), stringAtom(b));
}
Atom aotAddStringAtomToAtom(MethodEnv* env, String* a, Atom b) {
    return add(env, stringAtom(a), b);
}
Atom aotAddAtomStringToAtom(MethodEnv* env, Atom a, String* b) {
    return add(env, a, stringAtom(b));
}
Atom aotAddAtomObject(MethodEnv* env, Atom a, ScriptObject* b) {
    return add(env, a, objectAtom(b));
}
Atom aotAddAtomInt(MethodEnv* env, Atom a, int32_t b) {
    return add(env, a, coreOf(env)->intToAtom(b));
}

} // namespace qvmplus
