// The runtime functions compiled methods call to create things (classes,
// function closures, activations, plain objects, arrays, catch scopes,
// instances), to reach scopes, definitions and pool constants, to enumerate
// with for-in, and to test and coerce types. All take the caller's MethodEnv first.
//
// A type slot is a word of the compiled code's data naming a class type: the
// class's instance Traits once the class exists, null before. Variable
// lists are arrays of 8-byte slots described by an ArgTypeDescriptor.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class FunctionEnv;
class MethodEnv;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class VTable;

using AotTypeSlot = Traits*;

// ---- Creation

// The class object of class classIndex of the running block. The first
// creation of a class fills its two type slots and builds its scope type
// chains; later ones (another Toplevel) build only the run-time objects and
// run the class initializer again. VerifyError 1108 when base is not the
// declared base class; TypeError 1009 for a null base of a class that has
// one.
ScriptObject* aotNewClass(MethodEnv* env, AotTypeSlot* classTraitsSlot, AotTypeSlot* instanceTraitsSlot,
                          AotTypeSlot* const* scopeTypeSlots, int32_t scopeTypeCount, int32_t withScopeCount,
                          const Atom* scopeValues, ScriptObject* base, uint32_t classIndex);
// The same for a class whose last baseScopeCount scopes are its bases'
// class objects, the root's first: those are taken from the base's own
// scopes (each base's from the class after it), with their types.
ScriptObject* aotNewClassOverBases(MethodEnv* env, AotTypeSlot* classTraitsSlot,
                                   AotTypeSlot* instanceTraitsSlot, AotTypeSlot* const* scopeTypeSlots,
                                   int32_t scopeTypeCount, int32_t withScopeCount, const Atom* scopeValues,
                                   ScriptObject* base, uint32_t classIndex, int32_t baseScopeCount);
// Makes the function object of a closure environment for the Function
// class's instance VTable (delegate, own prototype); the Function class
// installs it. Without one aotNewFunction raises Error 1001.
using FunctionObjectFactory = ScriptObject* (*)(Toplevel* toplevel, VTable* functionVTable, FunctionEnv* env);
void setFunctionObjectFactory(FunctionObjectFactory factory);
// A function closure of method methodIndex; cacheWord records the first
// closure's set-up (the method's declaring scope). Every call makes a new
// function environment and object; the first environment is registered in
// the block environment's method slot.
ScriptObject* aotNewFunction(MethodEnv* env, uintptr_t* cacheWord, AotTypeSlot* const* scopeTypeSlots,
                             int32_t scopeTypeCount, int32_t withScopeCount, const Atom* scopeValues,
                             uint32_t methodIndex);
// The activation object of the running method, its initializer run.
ScriptObject* aotNewActivation(MethodEnv* env);
// Name/value pairs (name, value, name, value, ...); each name a non-null
// String (TypeError 1009 otherwise); of a repeated name the first value
// stays.
ScriptObject* aotNewObject(MethodEnv* env, uint32_t descriptor, const uint64_t* values);
ScriptObject* aotNewObjectTyped(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values);
// An Array of the values, made by the Array class's factory (null while
// none is installed).
ScriptObject* aotNewArray(MethodEnv* env, uint32_t descriptor, const uint64_t* values);
ScriptObject* aotNewArrayTyped(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values);
// The scope object of a catch block: multiname index 0 a plain Object,
// another index an object with one slot of that name.
ScriptObject* aotNewCatchScope(MethodEnv* env, uint32_t multinameIndex, uint32_t handlerPosition);
Atom aotNewCatchScopeAtom(MethodEnv* env, uint32_t multinameIndex, uint32_t handlerPosition);
// A new instance of the class (TypeError 1010 for undefined, 1009 for null).
Atom aotCreateInstance(MethodEnv* env, Atom classObject);
// The declared default values of the instance slots of the running
// constructor's class, stored into the new instance before the
// constructor's body runs (its base class's constructor stores its own).
void aotInitInstanceSlots(MethodEnv* env, ScriptObject* instance);
// The base class's initializer on argv[0] with argv[1 .. argc-1].
Atom aotCallSuperInit(MethodEnv* env, Atom* argv, int32_t argcWithReceiver);
// A parameterized type applied to its arguments (TypeError 1127 for a value
// that is none). Vector applied to one type records the class's instance
// Traits in the running block's specialised-vector table, in the entry
// keyed by that type, when the entry is still empty.
ScriptObject* aotApplyType(MethodEnv* env, ScriptObject* factory, uint32_t descriptor,
                           const uint64_t* values);
// The instance Traits of entry k of the running block's specialised-vector
// table: the type slot through which compiled code names a Vector.<T>
// type. An entry no type application has filled yet is filled from the
// entry's type name.
Traits* aotVectorType(MethodEnv* env, uint32_t entry);

// Stores the callee (the function object of a function closure's
// environment, else a method closure of the environment for the receiver)
// as the non-enumerable "callee" of arguments.
void aotSetArgumentsCallee(MethodEnv* env, ScriptObject* arguments, Atom receiver);

// ---- String methods

// The String class's natives the shortcuts below run; the String class
// installs them. Without them the shortcuts raise Error 1001.
struct AotStringNatives {
    String* (*charAt)(String* self, double index) = nullptr;
    double (*charCodeAt)(String* self, double index) = nullptr;
    int32_t (*indexOf)(String* self, String* search, double start) = nullptr;
    int32_t (*lastIndexOf)(String* self, String* search, double start) = nullptr;
    String* (*substring)(String* self, double start, double end) = nullptr;
    String* (*substr)(String* self, double start, double length) = nullptr;
    String* (*slice)(String* self, double start, double end) = nullptr;
    String* (*replace)(Toplevel* toplevel, String* subject, Atom pattern, Atom replacement) = nullptr;
    Atom (*match)(Toplevel* toplevel, String* subject, Atom pattern) = nullptr;
    int32_t (*search)(Toplevel* toplevel, String* subject, Atom pattern) = nullptr;
    // A limit of 0xFFFFFFFF is none.
    ScriptObject* (*split)(Toplevel* toplevel, String* subject, Atom delimiter, uint32_t limit) = nullptr;
    bool operator==(const AotStringNatives&) const = default;
};
void setAotStringNatives(const AotStringNatives& natives);

// String methods called without a property lookup. The receiver and String
// operands are taken as their String values ("null" for a null String).
String* aotStringCharAt(MethodEnv* env, String* self, double index);
// NaN outside the string.
double aotStringCharCodeAt(MethodEnv* env, String* self, double index);
int32_t aotStringIndexOf(MethodEnv* env, String* self, String* search, double start);
int32_t aotStringLastIndexOf(MethodEnv* env, String* self, String* search, double start);
String* aotStringSubstring(MethodEnv* env, String* self, double start, double end);
String* aotStringSubstr(MethodEnv* env, String* self, double start, double length);
String* aotStringSlice(MethodEnv* env, String* self, double start, double end);
String* aotStringReplace(MethodEnv* env, String* self, Atom pattern, Atom replacement);
Atom aotStringReplaceToAtom(MethodEnv* env, String* self, Atom pattern, Atom replacement);
Atom aotStringMatch(MethodEnv* env, String* self, Atom pattern);
int32_t aotStringSearch(MethodEnv* env, String* self, Atom pattern);
// The limit converts to an int; 2147483647 means no limit.
ScriptObject* aotStringSplit(MethodEnv* env, String* self, Atom delimiter, Atom limit);

// ---- Scopes and definitions

ScriptObject* aotFindDefinition(MethodEnv* env, uint32_t multinameIndex);
Atom aotFindPropStrict(MethodEnv* env, const Multiname* name, const Atom* scopes, int32_t count,
                       int32_t withScopeCount);
ScriptObject* aotScopeObject(MethodEnv* env, int32_t index);
ScriptObject* aotGlobalScope(MethodEnv* env);
String* aotPoolString(MethodEnv* env, uint32_t index);
Namespace* aotPoolNamespace(MethodEnv* env, uint32_t index);

// ---- for-in

int32_t aotHasNext2(MethodEnv* env, Atom object, int32_t index, int32_t* outIndex, Atom* outObject);
Atom aotNextName(MethodEnv* env, Atom object, int32_t index);
Atom aotNextValue(MethodEnv* env, Atom object, int32_t index);

// ---- Type tests and coercions

// No slot: true; an empty slot: false; else whether the value is of the
// slot's type.
int32_t aotIsType(MethodEnv* env, const AotTypeSlot* slot, Atom value);
int32_t aotIsTypeObject(MethodEnv* env, const AotTypeSlot* slot, ScriptObject* value);
int32_t aotIsTypeBoolean(MethodEnv* env, const AotTypeSlot* slot, int32_t value);
// TypeError 1009 / 1010 for a null / undefined class, 1041 for a non-class.
int32_t aotIsTypeLate(MethodEnv* env, Atom value, Atom classObject);
int32_t aotInstanceOf(MethodEnv* env, Atom value, ScriptObject* classOrFunction);

// The null of a type: undefined for void, the null String for String, the
// null object for the rest.
Atom aotNullValueOfType(MethodEnv* env, Traits* type);
ScriptObject* aotAsType(MethodEnv* env, Atom value, Atom classObject);
ScriptObject* aotAsTypeObject(MethodEnv* env, ScriptObject* value, Atom classObject);
Atom aotAsTypeToAtom(MethodEnv* env, Atom value, Atom classObject);
Atom aotAsTypeObjectToAtom(MethodEnv* env, ScriptObject* value, Atom classObject);
Atom aotAsTypeNumber(MethodEnv* env, double value, Atom classObject);

// Null for atoms 0 to 4; an empty slot raises TypeError 1034 with the
// value's text; else the value coerced to the slot's type, untagged.
ScriptObject* aotCoerceToClass(MethodEnv* env, const AotTypeSlot* slot, Atom value);

} // namespace qvmplus
