// How native code (event dispatch, callbacks, bridges) calls script
// callables, and finds the code context of the code that defined a function
// or an object's class, so that it can make that context current while it
// works for them. Argument arrays hold the receiver in element 0; counts do
// not include it.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class CodeContext;
class ScriptObject;
class Toplevel;

// Whether o is an instance of Function (or of a class derived from it).
bool isScriptFunction(ScriptObject* o);
Atom callScriptFunction(ScriptObject* o, int32_t argc, Atom* argv);
// o called with no arguments and the null object as receiver.
Atom callScriptFunctionWithoutArguments(ScriptObject* o);
// TypeError 1006 "value is not a function." unless f is a non-null object.
Atom callAtomAsFunction(Toplevel* toplevel, Atom f, int32_t argc, Atom* argv);
// The context of the code that defined a function; null for anything else.
CodeContext* functionCodeContext(ScriptObject* o);
// The context of the code that defined o's class; null for null, for
// functions (see functionCodeContext), catch scopes and activations, and
// for a class without an instance initializer.
CodeContext* objectClassCodeContext(ScriptObject* o);

} // namespace qvmplus
