// How compiled code reaches the methods it calls.
//
// Direct: the callee is a known method of a known block; its MethodEnv is
// the block environment's slot of its method index, the block environment
// being the one the caller's core made first for that block. Virtual: the
// receiver's VTable by dispatch id. Interface: the receiver's class maps a
// global interface-method id to a method-table index. The machine entry of a
// callee comes from its MethodInfo (a code address, or for a virtual member
// function of a native class, an offset into the receiver's C++ vtable).
// Late calls invoke a MethodEnv or a function value with a list of values
// in 8-byte slots described by an ArgTypeDescriptor word.
//
// Like every runtime function of compiled code, these take the caller's
// MethodEnv first, except the entry resolvers and the varargs invokers,
// which take the callee's.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class ArrayObject;
class MethodEnv;
class MethodInfo;
class Multiname;
class Namespace;
class QbcEnv;
class ScriptObject;
class String;
struct AotBindingCache;
struct AotBlockInfo;

// ---- Direct calls

// The block's environment in the caller's core, or null while the core has
// made none.
QbcEnv* aotBlockEnv(MethodEnv* env, const AotBlockInfo* block);
// env when blockEnv is not null; otherwise TypeError 2007 "Parameter
// Possible symbol clash in multiple qvfs, qbcenv must be non-null.".
MethodEnv* aotCheckQbcEnv(MethodEnv* env, QbcEnv* blockEnv);
// The block's method slot of that index. A missing block environment or an
// empty slot (a class or script not yet set up) raises the same TypeError
// 2007 instead of handing compiled code a null environment to call through.
MethodEnv* aotMethodEnvAt(MethodEnv* env, QbcEnv* blockEnv, uint32_t methodIndex);
// aotBlockEnv, aotCheckQbcEnv and aotMethodEnvAt in one call.
MethodEnv* aotDirectMethodEnv(MethodEnv* env, const AotBlockInfo* block, uint32_t methodIndex);

// ---- Entry resolution: the machine entry of callee for the receiver

// Inline (AotDispatch-inline.h) for a method with compiled code; natives
// of a C++ virtual slot and methods without code go out of line.
inline const void* aotMethodEntry(MethodEnv* callee, ScriptObject* receiver);
const void* aotMethodEntryForString(MethodEnv* callee, String* receiver);
const void* aotMethodEntryForNamespace(MethodEnv* callee, Namespace* receiver);
inline const void* aotMethodEntryForAtom(MethodEnv* callee, Atom receiver);

// ---- Known global functions

// The global object that defines entry k of the block's definition names,
// from the block environment's definition cache; null when the block has no
// such cache (the caller then finds the name itself).
class PoolObject;
struct ScriptCallFrame;
inline ScriptObject* aotCachedDefinition(MethodEnv* env, const PoolObject* pool, uint32_t k,
                                         const ScriptCallFrame* frame);
// The slow way of a definition the cache does not give: the name, static
// record staticName of the block or else multiname index of the pool, found
// through the environment (out of line, so that no method's frame holds a
// Multiname for it).
[[gnu::cold, gnu::noinline]] ScriptObject* aotFindDefinitionNamed(MethodEnv* env, const PoolObject* pool,
                                                                  uint32_t staticName, uint32_t index);

// ---- Virtual and interface dispatch

// The receiver's MethodEnv of dispatch id; TypeError 1009 for a null
// receiver (1010 for an undefined atom).
inline MethodEnv* aotVirtualMethodEnv(MethodEnv* env, ScriptObject* receiver, uint32_t dispatchId);
MethodEnv* aotVirtualMethodEnvOfAtom(MethodEnv* env, Atom receiver, uint32_t dispatchId);
// The receiver's MethodEnv for a global interface-method id: TypeError 1009
// for null, 1006 "value is not a function." when its class has no such
// method.
MethodEnv* aotInterfaceMethodEnv(MethodEnv* env, uint32_t interfaceMethodId, ScriptObject* receiver);

// ---- Call-site records (CallSiteCache.h)

// Record k of the pool's call sites; null for a pool that has none.
struct CallSiteRecord;
inline CallSiteRecord* aotCallSite(const PoolObject* pool, uint32_t k);
// After a full lookup at site k gave callee and its entry code for
// receiver: records the three when every receiver of that method table
// reaches the same code (an entry of compiled code or of a native's own
// address; a native reached through the receiver's C++ virtual table is
// never recorded). Compiled code calls it only for a record that may still
// change (aotCallSiteMayChange).
inline bool aotCallSiteMayChange(const CallSiteRecord* site);
// The offset of slot k of object (of the type site k stands for), kept in
// the site's record after the first lookup.
inline uint32_t aotSiteSlotOffset(const PoolObject* pool, uint32_t site, ScriptObject* object, uint32_t k);
uint32_t aotRecordSlotOffset(PoolObject* pool, uint32_t site, ScriptObject* object, uint32_t k);
void aotRecordCallSite(PoolObject* pool, uint32_t k, ScriptObject* receiver, MethodEnv* callee,
                       const void* code);
// The same for a method call's site, which keeps a few tables: a first
// table fills the record, the next ones its further entries (made on the
// second), and once those are full each new table replaces one of them,
// counted as a change.
void aotRecordDispatchSite(PoolObject* pool, uint32_t k, ScriptObject* receiver, MethodEnv* callee,
                           const void* code);
// The further entry of a call site for the receiver's table; null for
// none, a null site or a null receiver.
struct CallSitePolyEntry;
inline const CallSitePolyEntry* aotPolySiteEntry(const CallSiteRecord* site, const ScriptObject* receiver);

// ---- Late calls with a list of values (receiver first) in 8-byte slots

// callee invoked with the values converted to its parameter types, after
// the argument-count check (ArgumentError 1063); the result as an atom, as
// a Boolean (1 for true) or dropped.
Atom aotInvokeMethodEnv(MethodEnv* callee, uint32_t descriptor, const uint64_t* values);
int32_t aotInvokeMethodEnvBoolean(MethodEnv* callee, uint32_t descriptor, const uint64_t* values);
void aotInvokeMethodEnvVoid(MethodEnv* callee, uint32_t descriptor, const uint64_t* values);
// A function value called with the values as atoms (receiver first);
// TypeError 1006 "value is not a function." when it is not an object.
Atom aotCallValue(MethodEnv* env, ScriptObject* callee, uint32_t descriptor, const uint64_t* values);
Atom aotCallValueAtom(MethodEnv* env, Atom callee, uint32_t descriptor, const uint64_t* values);
// The call of the function value read from a fixed slot, as the slot's
// binding is called late bound: argv holds the receiver, then the
// arguments; a value that is no object (null) raises TypeError 1006.
Atom aotCallSlotValue(MethodEnv* env, ScriptObject* function, int32_t argc, Atom* argv);

// ---- Calls of function values through the site's record

// Calls of function values from compiled code (a function kept in a
// variable, a closure, a method read as a value, a function a late-bound
// name finds): each site keeps a record of the function it last called
// (AotFunctionSite in CallSiteCache.h), so that the next call of a function
// of the same class calling the same method environment with as many
// arguments fills the method's area and enters its typed entry at once,
// without the function's generic call and its argument vector. What a call
// does, returns and raises is the function's own call either way.
//
// function->call(argc, argv) (argv[0] the receiver, then argc arguments),
// through record k of the pool's function sites; a null function raises
// TypeError 1006 as a call of a null variable does.
Atom aotCallFunctionAt(MethodEnv* env, const PoolObject* pool, uint32_t k, ScriptObject* function,
                       int32_t argc, Atom* argv);
// The same for a value of any kind; a value that is no object raises
// TypeError 1006 "value is not a function."
Atom aotCallValueAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom function, int32_t argc,
                    Atom* argv);
// What Toplevel::callPropertyByBinding does for a late-bound name m (argv[0]
// is set to the receiver), through record k: a receiver like the one the
// site last saw, the function at the recorded slot of its own table or its
// delegate's, is called through the record at once; any other takes the
// binding through cache and the full call, and is recorded.
Atom aotCallPropertyAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                       int32_t argc, Atom* argv, AotBindingCache* cache);
// The same for a.push(x) (argc 1) and a.pop() (argc 0): while the site's
// record finds the builtin block's function of method index arrayMethod
// (the Array prototype's push or pop) for an exact Array that keeps its
// elements in its dense list, and no sampler watches calls, the Array's own push or
// pop runs at once, with the result and the invocation count the
// prototype's function gives; any other call is aotCallPropertyAt's.
Atom aotCallArrayMethodAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                          int32_t argc, Atom* argv, AotBindingCache* cache, uint32_t arrayMethod);
// The record-keeping halves of these, which know the function classes; the
// Function class installs them (the same functions for every core). Without
// them the calls above are the plain calls.
struct FunctionSiteCalls {
    Atom (*callFunction)(const PoolObject* pool, uint32_t k, ScriptObject* function, int32_t argc,
                         Atom* argv) = nullptr;
    Atom (*callProperty)(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                         int32_t argc, Atom* argv, AotBindingCache* cache) = nullptr;
    Atom (*callArrayMethod)(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object,
                            const Multiname& m, int32_t argc, Atom* argv, AotBindingCache* cache,
                            uint32_t arrayMethod) = nullptr;
};
void setFunctionSiteCalls(FunctionSiteCalls calls);

// ---- Rest arguments at a call site

// The rest words a caller passes from the Array of its extra arguments:
// the number of elements of its dense part, and a managed copy of them as
// atoms (null when there are none). Null, or a value that is not an Array,
// gives 0 and null.
uint32_t aotRestArgCount(MethodEnv* env, ScriptObject* array);
Atom* aotRestArgAtoms(MethodEnv* env, ScriptObject* array);

// A compiled method with a rest parameter may be entered with its rest
// values alone (no Array: the generic invoker makes none). The Array of
// those values, made where the method first needs it.
ScriptObject* aotRestArrayOf(MethodEnv* env, Atom* argv, int32_t argc);
// A method whose only use of its rest parameter hands it unchanged to a
// function's apply (Function.prototype.call) passes the values themselves,
// through the function's native call of the same block, when the receiver's
// apply (its environment at hand) and call are still those two methods:
// the environment of that call; null when either was overridden.
MethodEnv* aotRestValuesCallee(ScriptObject* receiver, MethodEnv* apply, const MethodInfo* expectedApply,
                               uint32_t callDispatchId, const MethodInfo* expectedCall);

// What these need of an Array's dense part; the Array class installs it
// (the same functions for every core).
struct DenseRunAccess {
    uint32_t (*length)(ArrayObject* array) = nullptr;
    Atom* (*copy)(ArrayObject* array) = nullptr;
};
void setDenseRunAccess(DenseRunAccess access);

namespace aotdetail {
// The out-of-line halves of the inline entry and dispatch.
const void* methodEntrySlow(MethodEnv* callee, const void* nativeObject);
[[noreturn]] void raiseNullReceiver(MethodEnv* env);
} // namespace aotdetail

} // namespace qvmplus

#include "vm/runtime/AotDispatch-inline.h"
