// The small value functions compiled methods call to move a value between
// native forms (int32_t, uint32_t, double, int32_t 0/1 for Boolean, String*,
// Namespace*, ScriptObject*, Atom): tagging, untagging, boxing, null checks,
// Boolean tests, coercions, comparisons, arithmetic and the `+` operator on
// Strings. Each takes the caller's MethodEnv first (most ignore it) and its
// operands in the order of its name; the two exact-int tests take none.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class MethodEnv;
class QvmCore;
class Namespace;
class ScriptObject;
class String;

// ---- Tagging: native value -> Atom

inline Atom aotBooleanToAtom(MethodEnv* env, int32_t b);
inline Atom aotObjectToAtom(MethodEnv* env, ScriptObject* o);
inline Atom aotStringToAtom(MethodEnv* env, String* s);
inline Atom aotNamespaceToAtom(MethodEnv* env, Namespace* ns);
inline Atom aotIntToAtom(MethodEnv* env, int32_t v);
inline Atom aotUintToAtom(MethodEnv* env, uint32_t v);
inline Atom aotNumberToAtom(MethodEnv* env, double d);

// ---- Constants

// The VM's NaN, as QvmCore::vmNaN gives it, without a call.
inline double aotVmNaN();

// ---- Untagging: Atom -> pointer (null atoms give null)

inline ScriptObject* aotUntagObject(MethodEnv* env, Atom a);
inline String* aotUntagString(MethodEnv* env, Atom a);
inline ScriptObject* aotObjectAsScriptObject(MethodEnv* env, ScriptObject* o);

// ---- Passing: the operand unchanged

inline Atom aotPassAtom(MethodEnv* env, Atom a);
inline int32_t aotPassBoolean(MethodEnv* env, int32_t b);
inline int32_t aotPassInt(MethodEnv* env, int32_t v);
inline ScriptObject* aotPassObject(MethodEnv* env, ScriptObject* o);
inline String* aotPassString(MethodEnv* env, String* s);
inline double aotPassNumber(MethodEnv* env, double d);
void aotNoOp(MethodEnv* env, Atom a);

// ---- Constants

inline Atom aotUndefinedAtom(MethodEnv* env);
// Null whatever the operand (the operand is a value word of any form).
inline void* aotNullValue(MethodEnv* env, uintptr_t any);
inline ScriptObject* aotNullObject(MethodEnv* env);
inline int32_t aotFalse(MethodEnv* env);
inline int32_t aotTrue(MethodEnv* env);

// ---- Boxing into an untyped value

inline Atom aotCoerceToObjectAtom(MethodEnv* env, Atom a);

// ---- Null checks: the env back when the check passes, else TypeError
// 1009 (null) or 1010 (undefined)

inline MethodEnv* aotCheckNotNull(MethodEnv* env, const void* p);
inline MethodEnv* aotCheckStringNotNull(MethodEnv* env, String* s);
inline MethodEnv* aotCheckAtomNotNull(MethodEnv* env, Atom a);
[[noreturn]] MethodEnv* aotThrowNullReference(MethodEnv* env);
[[noreturn]] MethodEnv* aotThrowNullOrUndefined(MethodEnv* env, Atom a);

// ---- Boolean helpers (all give 0 or 1)

inline int32_t aotBooleanAtomToBool(MethodEnv* env, Atom a);
inline int32_t aotBoolNormalize(MethodEnv* env, int32_t word);
inline int32_t aotNotBoolean(MethodEnv* env, int32_t word);
inline int32_t aotIsNull(MethodEnv* env, const void* p);
inline int32_t aotTestBoolean(MethodEnv* env, int32_t b);
inline int32_t aotNumberToBoolean(MethodEnv* env, double d);
int32_t aotAtomToBoolean(MethodEnv* env, Atom a);
int32_t aotObjectToBoolean(MethodEnv* env, ScriptObject* o);
int32_t aotStringToBoolean(MethodEnv* env, String* s);
int32_t aotNotAtom(MethodEnv* env, Atom a);
int32_t aotNotObject(MethodEnv* env, ScriptObject* o);
int32_t aotNotString(MethodEnv* env, String* s);
// The truth of the boxed value is the truth of the double.

// ---- Coercions

inline int32_t aotAtomToInt(MethodEnv* env, Atom a);
inline int32_t aotNumberToInt(MethodEnv* env, double d);
// Truncation toward zero, saturated at the bounds of the result type (NaN 0).
inline int32_t aotNumberAtomToInt(MethodEnv* env, Atom a);
inline uint32_t aotNumberAtomToUint(MethodEnv* env, Atom a);
int32_t aotObjectToInt(MethodEnv* env, ScriptObject* o);
uint32_t aotObjectToUint(MethodEnv* env, ScriptObject* o);
inline double aotIntToNumber(MethodEnv* env, int32_t v);
inline double aotUintToNumber(MethodEnv* env, uint32_t v);
inline double aotAtomToNumber(MethodEnv* env, Atom a);
inline String* aotAtomToString(MethodEnv* env, Atom a);
String* aotAtomToStringConvert(MethodEnv* env, Atom a);
String* aotObjectToString(MethodEnv* env, ScriptObject* o);
String* aotUintToString(MethodEnv* env, uint32_t v);
String* aotEscapeXmlElementString(MethodEnv* env, String* s);
String* aotTypeOf(MethodEnv* env, Atom a);
// 1 with *out set when d converts to an int32_t and back to the same double.
inline int32_t aotDoubleToExactInt(double d, int32_t* out);
inline int32_t aotAtomToExactInt(Atom a, int32_t* out);

// ---- Comparisons of native numbers (a NaN operand gives 0)

inline int32_t aotEqualsIntInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotEqualsUintUint(MethodEnv* env, uint32_t a, uint32_t b);
inline int32_t aotEqualsIntUint(MethodEnv* env, int32_t a, uint32_t b);
inline int32_t aotEqualsUintInt(MethodEnv* env, uint32_t a, int32_t b);
inline int32_t aotEqualsNumberNumber(MethodEnv* env, double a, double b);
inline int32_t aotEqualsNumberInt(MethodEnv* env, double a, int32_t b);
inline int32_t aotEqualsIntNumber(MethodEnv* env, int32_t a, double b);
inline int32_t aotEqualsNumberUint(MethodEnv* env, double a, uint32_t b);
inline int32_t aotEqualsUintNumber(MethodEnv* env, uint32_t a, double b);

inline int32_t aotLessIntInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotLessUintUint(MethodEnv* env, uint32_t a, uint32_t b);
inline int32_t aotLessIntUint(MethodEnv* env, int32_t a, uint32_t b);
inline int32_t aotLessNumberNumber(MethodEnv* env, double a, double b);
inline int32_t aotLessNumberInt(MethodEnv* env, double a, int32_t b);
inline int32_t aotLessNumberUint(MethodEnv* env, double a, uint32_t b);
inline int32_t aotLessIntNumber(MethodEnv* env, int32_t a, double b);

inline int32_t aotGreaterIntInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotGreaterUintUint(MethodEnv* env, uint32_t a, uint32_t b);
inline int32_t aotGreaterUintInt(MethodEnv* env, uint32_t a, int32_t b);
inline int32_t aotGreaterNumberNumber(MethodEnv* env, double a, double b);
inline int32_t aotGreaterNumberInt(MethodEnv* env, double a, int32_t b);
inline int32_t aotGreaterNumberUint(MethodEnv* env, double a, uint32_t b);
inline int32_t aotGreaterUintNumber(MethodEnv* env, uint32_t a, double b);
inline int32_t aotGreaterIntNumber(MethodEnv* env, int32_t a, double b);

inline int32_t aotLessEqualIntInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotLessEqualUintInt(MethodEnv* env, uint32_t a, int32_t b);
inline int32_t aotLessEqualNumberNumber(MethodEnv* env, double a, double b);
inline int32_t aotLessEqualNumberInt(MethodEnv* env, double a, int32_t b);

inline int32_t aotGreaterEqualIntInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotGreaterEqualUintInt(MethodEnv* env, uint32_t a, int32_t b);
inline int32_t aotGreaterEqualNumberNumber(MethodEnv* env, double a, double b);
inline int32_t aotGreaterEqualNumberInt(MethodEnv* env, double a, int32_t b);

// ---- Generic comparisons: operands tagged, then the core's ==, === or <

int32_t aotEqualsObjectObject(MethodEnv* env, ScriptObject* a, ScriptObject* b);
int32_t aotEqualsAtomAtom(MethodEnv* env, Atom a, Atom b);
int32_t aotEqualsAtomObject(MethodEnv* env, Atom a, ScriptObject* b);
int32_t aotEqualsObjectAtom(MethodEnv* env, ScriptObject* a, Atom b);
int32_t aotEqualsAtomInt(MethodEnv* env, Atom a, int32_t b);
int32_t aotEqualsUintAtom(MethodEnv* env, uint32_t a, Atom b);
int32_t aotEqualsAtomString(MethodEnv* env, Atom a, String* b);
int32_t aotEqualsStringAtom(MethodEnv* env, String* a, Atom b);
int32_t aotEqualsStringString(MethodEnv* env, String* a, String* b);
int32_t aotEqualsStringObject(MethodEnv* env, String* a, ScriptObject* b);
int32_t aotEqualsAtomBoolean(MethodEnv* env, Atom a, int32_t b);
// aotEqualsAtomAtom and aotStrictEqualsAtomAtom with two int atoms compared
// inline, by their words.
inline int32_t aotEqualsAtoms(MethodEnv* env, Atom a, Atom b);
inline int32_t aotStrictEqualsAtoms(MethodEnv* env, Atom a, Atom b);

int32_t aotStrictEqualsAtomAtom(MethodEnv* env, Atom a, Atom b);
int32_t aotStrictEqualsAtomObject(MethodEnv* env, Atom a, ScriptObject* b);
int32_t aotStrictEqualsObjectObject(MethodEnv* env, ScriptObject* a, ScriptObject* b);
int32_t aotStrictEqualsAtomInt(MethodEnv* env, Atom a, int32_t b);
int32_t aotStrictEqualsIntAtom(MethodEnv* env, int32_t a, Atom b);
int32_t aotStrictEqualsAtomUint(MethodEnv* env, Atom a, uint32_t b);
int32_t aotStrictEqualsAtomNumber(MethodEnv* env, Atom a, double b);
int32_t aotStrictEqualsAtomString(MethodEnv* env, Atom a, String* b);
int32_t aotStrictEqualsStringAtom(MethodEnv* env, String* a, Atom b);
int32_t aotStrictEqualsStringString(MethodEnv* env, String* a, String* b);
int32_t aotStrictEqualsStringObject(MethodEnv* env, String* a, ScriptObject* b);

int32_t aotLessAtomInt(MethodEnv* env, Atom a, int32_t b);
int32_t aotLessUintAtom(MethodEnv* env, uint32_t a, Atom b);
int32_t aotGreaterAtomInt(MethodEnv* env, Atom a, int32_t b);
int32_t aotGreaterUintAtom(MethodEnv* env, uint32_t a, Atom b);

// ---- Arithmetic

// int, 32-bit wrap-around; shift counts taken modulo 32.
inline int32_t aotAddInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotSubtractInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotMultiplyInt(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotIncrementInt(MethodEnv* env, int32_t a);
inline int32_t aotDecrementInt(MethodEnv* env, int32_t a);
inline int32_t aotBitAnd(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotBitOr(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotShiftLeft(MethodEnv* env, int32_t a, int32_t b);
inline int32_t aotShiftRight(MethodEnv* env, int32_t a, int32_t b);

inline double aotAddNumber(MethodEnv* env, double a, double b);
inline double aotSubtractNumber(MethodEnv* env, double a, double b);
inline double aotMultiplyNumber(MethodEnv* env, double a, double b);
inline double aotDivideNumber(MethodEnv* env, double a, double b);
inline double aotIncrementNumber(MethodEnv* env, double a);
inline double aotDecrementNumber(MethodEnv* env, double a);
inline double aotNegateNumber(MethodEnv* env, double a);
inline double aotAbsNumber(MethodEnv* env, double a);

// Mixed operands, each converted exactly to Number first.
inline double aotAddNumberUint(MethodEnv* env, double a, uint32_t b);
inline double aotMultiplyNumberUint(MethodEnv* env, double a, uint32_t b);
inline double aotMultiplyNumberInt(MethodEnv* env, double a, int32_t b);
inline double aotMultiplyIntNumber(MethodEnv* env, int32_t a, double b);
inline double aotMultiplyIntInt(MethodEnv* env, int32_t a, int32_t b);
inline double aotMultiplyUintUint(MethodEnv* env, uint32_t a, uint32_t b);
inline double aotSubtractIntInt(MethodEnv* env, int32_t a, int32_t b);
inline double aotSubtractUintUint(MethodEnv* env, uint32_t a, uint32_t b);
inline double aotSubtractIntNumber(MethodEnv* env, int32_t a, double b);
inline double aotDivideNumberInt(MethodEnv* env, double a, int32_t b);
inline double aotDivideIntNumber(MethodEnv* env, int32_t a, double b);
inline double aotDivideIntInt(MethodEnv* env, int32_t a, int32_t b);
inline double aotIncrementUint(MethodEnv* env, uint32_t a);
inline double aotIncrementIntNumber(MethodEnv* env, int32_t a);
inline double aotDecrementUint(MethodEnv* env, uint32_t a);
inline double aotDecrementIntNumber(MethodEnv* env, int32_t a);
// The + of two values (QvmCore::addAtoms), two small ints inline.
inline Atom aotAddAtoms(QvmCore* core, Atom a, Atom b);
// The same inside a run of property sites whose layout proofs hold for the
// receivers in runs (AotLayoutRun): an object operand, whose conversion may
// run script, makes it forget every proof (each of runs 0) first.
template <class... Runs>
inline Atom aotAddAtomsInRun(QvmCore* core, Atom a, Atom b, Runs&... runs);
// a >= 0 and b > 0: the remainder is the machine's unsigned one.
inline bool aotNaturalRemainder(int32_t a, int32_t b);
inline double aotModuloInt(int32_t a, int32_t b);
inline double aotModuloAtomInt(Atom a, double ad, int32_t b);
// The remainder r aotModuloAtomInt gave for a and b as an atom, with no
// conversion for an int atom's.
inline Atom aotModuloAtomIntToAtom(MethodEnv* env, Atom a, double r, int32_t b);
inline double aotModuloNumberInt(MethodEnv* env, double a, int32_t b);
double aotDivideAtomInt(MethodEnv* env, Atom a, int32_t b);

inline double aotSqrt(MethodEnv* env, double a);
inline double aotSin(MethodEnv* env, double a);
inline double aotCos(MethodEnv* env, double a);
inline double aotFloor(MethodEnv* env, double a);
inline double aotAcos(MethodEnv* env, double a);

// ---- The `+` operator with a String operand (the core's addAtoms)

String* aotAddStringString(MethodEnv* env, String* a, String* b);
String* aotAddStringAtom(MethodEnv* env, String* a, Atom b);
String* aotAddAtomString(MethodEnv* env, Atom a, String* b);
String* aotAddStringNumber(MethodEnv* env, String* a, double b);
String* aotAddStringInt(MethodEnv* env, String* a, int32_t b);
String* aotAddStringUint(MethodEnv* env, String* a, uint32_t b);
String* aotAddStringBoolean(MethodEnv* env, String* a, int32_t b);
Atom aotAddStringStringToAtom(MethodEnv* env, String* a, String* b);
Atom aotAddStringAtomToAtom(MethodEnv* env, String* a, Atom b);
Atom aotAddAtomStringToAtom(MethodEnv* env, Atom a, String* b);
Atom aotAddAtomObject(MethodEnv* env, Atom a, ScriptObject* b);
Atom aotAddAtomInt(MethodEnv* env, Atom a, int32_t b);

} // namespace qvmplus

#include "vm/runtime/AotValueHelpers-inline.h"
