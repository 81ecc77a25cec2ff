// How values move between the shapes the VM holds them in: atoms, native
// argument areas of 8-byte slots laid out by a method's signature, and the
// typed variable lists (an ArgTypeDescriptor and one slot per value) that
// compiled code passes to runtime functions; and the invokers through which
// generic calls reach compiled code. docs/invokers.md describes the
// interface between these invokers and the code the translator generates.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"

namespace qvmplus {

class MethodEnv;
class MethodInfo;
class MethodSignature;
class QvmCore;
class ScriptObject;
class Toplevel;
class Traits;

// A value on its way between two native forms. A double that has to travel
// as an atom for a moment is kept in the record, and the atom points at it
// (double tag) so that nothing is allocated; such an atom is made real
// before it can leave the conversion.
struct ConvertedValue {
    double number = 0;
    Atom atom = 0;

    void setNumber(double d) {
        number = d;
        atom = pointerAtom(&number, kDoubleType);
    }
    bool holdsOwnNumber() const { return atom == pointerAtom(&number, kDoubleType); }
};

// ---- Single values

// The atom of one native word of a type (null: the word is an atom).
Atom nativeToAtom(ConvertedValue& v, QvmCore* core, uint64_t word, Traits* type);
// The native word for type (null: any) of v's atom: machine types convert,
// String is null for null and undefined, Namespace is null for anything but
// a Namespace, Object turns atoms below 5 into null, and any other type
// takes an atom whose kind satisfies it or goes through
// Toplevel::coerceToType (TypeError 1034).
uint64_t atomToNative(ConvertedValue& v, Toplevel* toplevel, Traits* type);
// Moves one value from a slot of srcType into a slot of dstType and
// advances both cursors.
void convertNativeValue(Toplevel* toplevel, uint64_t*& dst, Traits* dstType, const uint64_t*& src,
                        Traits* srcType);

// ---- Typed variable lists (a descriptor word or byte string, one slot a
// value)

// Each value's atom into dst.
void unpackArgTypeVarargs(Atom* dst, uint32_t descriptor, MethodEnv* env, const uint64_t* varargs);
void unpackArgTypeStringVarargs(Atom* dst, const uint8_t* descriptor, MethodEnv* env,
                                const uint64_t* varargs);
// Each value's atom appended to list.
void appendVarargsToAtomList(AtomList& list, uint32_t descriptor, MethodEnv* env, const uint64_t* varargs);
void appendStringVarargsToAtomList(AtomList& list, const uint8_t* descriptor, MethodEnv* env,
                                   const uint64_t* varargs);
// Bytes of the native argument area unpackVarargsToNativeArea fills for
// env's method: one slot a value.
uint32_t varargsNativeAreaSize(uint32_t descriptor, MethodEnv* env);
uint32_t stringVarargsNativeAreaSize(const uint8_t* descriptor, MethodEnv* env);
// Value i in the native form of parameter i of env's signature (the
// receiver first), values beyond the declared parameters as atoms; returns
// the count of values minus the receiver. Checks nothing.
int32_t unpackVarargsToNativeArea(uint64_t* area, uint32_t descriptor, MethodEnv* env,
                                  const uint64_t* varargs);
int32_t unpackStringVarargsToNativeArea(uint64_t* area, const uint8_t* descriptor, MethodEnv* env,
                                        const uint64_t* varargs);

// ---- Invokers of compiled code

// Slots of the complete area a compiled method's invoker reads: the
// receiver, each declared parameter, and the three rest slots when the
// method takes a rest array or uses `arguments`.
uint32_t compiledArgAreaSlots(const MethodInfo* method, const MethodSignature* sig);

// The typed entry of every compiled method: takes a native argument area
// (receiver, argc arguments in their parameters' forms, extra arguments as
// atoms), checks the count (ArgumentError 1063), fills missing optional
// parameters with their defaults, builds the rest slots, and calls the
// method's invoker; the result is in the method's return form.
uintptr_t compiledCodeInvoker(MethodEnv* env, int32_t argc, uint64_t* area);
// The same for a method that returns Number, without the signature's
// return type.
uintptr_t compiledCodeInvokerNumber(MethodEnv* env, int32_t argc, uint64_t* area);
// Calls env's compiled method from a typed variable list (the receiver
// first), converting each value to its parameter's form; the result comes
// back in the native form of expected (null: an atom; the void type: as the
// method returned it).
uint64_t aotInvokeCompiledDirect(Traits* expected, uint32_t descriptor, MethodEnv* env,
                                 const uint64_t* varargs);

// ---- Result converters: the callee's result (of its declared return type)
// in the form of the type the caller expects.

using ResultConverter = uint64_t (*)(uint64_t result, Traits* expected, MethodEnv* env);
// The callee returned a double.
uint64_t convertDoubleResult(uint64_t result, Traits* expected, MethodEnv* env);
// The caller expects a Number.
uint64_t convertWordToNumber(uint64_t result, Traits* expected, MethodEnv* env);
uint64_t convertWordResult(uint64_t result, Traits* expected, MethodEnv* env);
// None when the forms agree: the same type, an expected void, or int and
// uint.
ResultConverter chooseResultConverter(Traits* calleeReturn, Traits* expected);

// ---- Rest arrays

// Makes the Array of a call's rest or `arguments` values; the Array class
// installs it. Without one the rest slots hold the copy and the count and
// a null array.
using RestArrayFactory = ScriptObject* (*)(Toplevel* toplevel, const Atom* atoms, uint32_t count);
void setRestArrayFactory(RestArrayFactory factory);
// The installed factory, or null.
RestArrayFactory installedRestArrayFactory();

} // namespace qvmplus
