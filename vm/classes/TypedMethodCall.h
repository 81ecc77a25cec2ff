// A method's typed entry prepared once for a caller that enters the same
// method many times the same way (a timer's tick): no signature is read per
// call.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class MethodEnv;
class MethodInfo;
class QvmCore;
class Traits;

// What the typed entry needs of the method's signature. Empty until the
// method is prepared native or compiled code taking exactly argc arguments.
struct TypedMethodCall {
    MethodEnv* env = nullptr;
    MethodInfo* method = nullptr;
    QvmCore* core = nullptr;
    Traits* receiverType = nullptr;
    Traits* paramType = nullptr;
    Traits* returnType = nullptr;
    int32_t argc = 0;
    // The entry's result word is the result atom (no return type, *, Object
    // or void): nothing to box.
    bool plainResult = false;
    // The argument's word is the object's pointer when the object is of
    // paramType (a class or interface type): tested without the general
    // coercion.
    bool objectParam = false;
};

// Fills call for env's method entered with argc (0 or 1) arguments; false,
// leaving call empty, when the method has no typed entry for it.
bool prepareTypedCall(TypedMethodCall& call, MethodEnv* env, int32_t argc);
// env's method run on receiver (coerced to its declared type) with arg when
// argc is 1, through a filled call: what the method's argument-vector
// invoker does, without the vector and without reading the signature.
// False, with nothing run, when the method is no longer entered that way.
bool runTypedCall(const TypedMethodCall& call, Atom receiver, Atom arg, Atom* result);
// FunctionObject::callMethodWithoutArguments(env, receiver) through call,
// which belongs to env (the caller keeps both; a new env needs an emptied
// call) and is filled by the first call that finds the method prepared.
Atom callWithoutArguments(TypedMethodCall& call, MethodEnv* env, Atom receiver);

} // namespace qvmplus
