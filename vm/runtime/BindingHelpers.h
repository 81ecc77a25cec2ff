// The small VM functions that late-bound paths of compiled code and native
// classes share: binding lookups, calls and construction by binding, the
// value checks that convert nothing, and method-environment forms of the
// Toplevel's operators (the Toplevel is the environment's).
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class BaseExecMgr;
struct DefinitionCacheEntry;
class MethodEnv;
class Multiname;
class QvmCore;
struct ScriptCallFrame;
class ScriptObject;
class Toplevel;
class Traits;
class VTable;

// The binding of m in traits: 0 for null traits and for attribute,
// run-time or incomplete names; TypeError 1008 when a namespace set finds
// more than one.
uint32_t lookupTraitsBinding(Toplevel* toplevel, Traits* traits, const Multiname* m);
// Toplevel::callPropertyByBinding (argv[0] receives the receiver).
Atom callPropertyByBinding(Toplevel* toplevel, Atom receiver, const Multiname* m, int32_t argc, Atom* argv,
                           VTable* vtable, uint32_t binding);

// The VTable a value's properties are looked up in (TypeError 1009 or
// 1010 for null and undefined).
VTable* vtableOfEnv(MethodEnv* env, Atom a);
Atom applyTypeArgsEnv(MethodEnv* env, Atom factory, int32_t argc, Atom* argv);
[[noreturn]] void raiseNotAFunctionEnv(MethodEnv* env);
// The in operator, instanceof, and the late as: the value when it is of
// the class operand's instance type, else null.
Atom inEnv(MethodEnv* env, Atom name, Atom object);
Atom instanceOfEnv(MethodEnv* env, Atom value, Atom classOperand);
Atom asLateEnv(MethodEnv* env, Atom value, Atom classOperand);

// Checks that convert nothing: each returns quietly or raises TypeError
// 1034. Atoms 0 to 4 (the nulls and undefined) always pass.
void checkNamespaceOrNull(MethodEnv* env, Atom a);
void checkAtomOfType(MethodEnv* env, Atom a, Traits* type);
// A null pointer passes.
void checkObjectOfType(MethodEnv* env, ScriptObject* o, Traits* type);

// The global object cached in slot, a slot of the definition cache of the
// block environment of frame's method: found on first use by the name of
// the slot's entry in the pool's definition-name list (the defining script
// initialised then; ReferenceError 1065 or 1008 as for findDefinition) and
// kept. VerifyError 1107 for a slot that is not one of that cache's; frame
// must be a compiled method's (the process ends otherwise).
ScriptObject* definitionCacheSlot(DefinitionCacheEntry* slot, const ScriptCallFrame* frame);

// The core's execution manager (null when it has none yet).
BaseExecMgr* execMgrOf(QvmCore* core);

} // namespace qvmplus
