#include "vm/runtime/AotValueHelpers.h"

#include <cmath>
#include <limits>

#include "vm/core/Namespace.h"
#include "vm/core/NumberUtils.h"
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

Atom aotdetail::boxDouble(MethodEnv* env, double d) {
    return coreOf(env)->doubleToAtom(d);
}

// ---- Passing

void aotNoOp(MethodEnv*, Atom) {}

// ---- Null checks

MethodEnv* aotdetail::aotThrowNullString(MethodEnv* env) {
    env->raiseNullReceiverError(nullStringAtom);
}
MethodEnv* aotThrowNullReference(MethodEnv* env) {
    env->raiseNullReceiverError(nullObjectAtom);
}
MethodEnv* aotThrowNullOrUndefined(MethodEnv* env, Atom a) {
    env->raiseNullReceiverError(a);
}

// ---- Boolean helpers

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

int32_t aotdetail::otherToInt(MethodEnv* env, Atom a) {
    if (atomIsDouble(a)) return doubleToInt32(atomGetDouble(a));
    return coreOf(env)->atomToInt32(a);
}
int32_t aotdetail::numberToInt(double d) {
    return doubleToInt32(d);
}

int32_t aotObjectToInt(MethodEnv* env, ScriptObject* o) {
    return coreOf(env)->atomToInt32(objectAtom(o));
}
uint32_t aotObjectToUint(MethodEnv* env, ScriptObject* o) {
    return uint32_t(coreOf(env)->atomToInt32(objectAtom(o)));
}
double aotdetail::otherToNumber(MethodEnv* env, Atom a) {
    return coreOf(env)->atomToNumber(a);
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

// ---- Generic comparisons

int32_t aotEqualsObjectObject(MethodEnv* env, ScriptObject* a, ScriptObject* b) {
    return isTrue(coreOf(env)->equals(objectAtom(a), objectAtom(b)));
}
int32_t aotEqualsAtomAtom(MethodEnv* env, Atom a, Atom b) {
    // Two ints are equal by their word, two doubles by their values (NaN
    // equal to nothing), as the core's rules answer.
    if (atomIsIntptr(a) && atomIsIntptr(b)) return a == b;
    if (atomIsDouble(a) && atomIsDouble(b)) return atomGetDouble(a) == atomGetDouble(b);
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

double aotDivideAtomInt(MethodEnv* env, Atom a, int32_t b) {
    return aotAtomToNumber(env, a) / double(b);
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

// A non-null String and a String or a number: their texts joined, as the +
// operator joins them, without the tagged values and the operator's type
// tests (a null String takes the operator's way: null + 1 is 1).
String* aotAddStringString(MethodEnv* env, String* a, String* b) {
    if (a && b) return String::concatenate(a, b);
    return addToString(env, stringAtom(a), stringAtom(b));
}
String* aotAddStringAtom(MethodEnv* env, String* a, Atom b) {
    return addToString(env, stringAtom(a), b);
}
String* aotAddAtomString(MethodEnv* env, Atom a, String* b) {
    return addToString(env, a, stringAtom(b));
}
String* aotAddStringNumber(MethodEnv* env, String* a, double b) {
    if (a) return String::concatenate(a, coreOf(env)->atomToString(coreOf(env)->doubleToAtom(b)));
    return addToString(env, stringAtom(a), coreOf(env)->doubleToAtom(b));
}
String* aotAddStringInt(MethodEnv* env, String* a, int32_t b) {
    if (a) {
        // The digits go straight behind the text, without a String of their own.
        char digits[12];
        int32_t length = int32_t(sizeof digits);
        const char* text = NumberUtils::integerToChars(b, digits, &length, 10, false);
        return String::appendBuffer(a, nullptr, text, length, 0);
    }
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
