// Late-bound property access from compiled code: get, set, init, delete, in,
// descendants, call and construct of a property whose binding is not known
// when the code is compiled.
//
// Every function takes the caller's MethodEnv first, then the receiver, the
// name and the value. Names come in five forms: a static name record (the
// core's record of the block, see aotStaticMultiname; never written here), a
// String (null reads as "null"), any value (integers index, a QName selects
// its own namespace and local name, a Namespace names by its URI, anything
// else by its String; the static name record given with it is the template
// whose attribute flag the name keeps, and a dictionary receiver takes an
// object value as its key), an int / uint / Number index, and a static name
// whose namespace comes at run time (TypeError 1080 when it is no Namespace).
// Receivers are atoms (TypeError 1009 / 1010 for null / undefined) or object
// pointers; "Checked" object forms raise 1009 for a null pointer, unchecked
// ones rely on the compiled code having proved it non-null. Values and
// results travel in their native forms: Atom, ScriptObject*, String*,
// int32_t, uint32_t, double, int32_t 0/1 for Boolean.
//
// Variable lists (call, construct) are arrays of 8-byte slots described by
// an ArgTypeDescriptor, the receiver's value first.
#pragma once

#include <cstdint>

#include "vm/bytecode/CallSiteCache.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class InlineHashtable;
class MethodEnv;
class Multiname;
class PoolObject;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class Traits;
struct AotBlockInfo;
struct AotLayoutRun;

// ---- Static name records

// Record k of the block's static names in the caller's core (the block
// descriptor lists the pool multiname of each); null before the core has
// made an environment for the block or for k out of range.
const Multiname* aotStaticMultiname(MethodEnv* env, const AotBlockInfo* block, uint32_t k);

// ---- Binding caches

// A late-bound site's cache (AotBindingCache, vm/bytecode/CallSiteCache.h)
// is a local of the compiled method, or, for a method of a block, kept in
// the site's record of the pool (aotSiteBindingCache).
uint32_t aotFillBindingCache(Toplevel* toplevel, Traits* traits, const Multiname& m, AotBindingCache* cache);
// The cache of site k of pool, in its record; the record table is made on
// first use. Where the pool has none (a pool without a block), a cache
// cleared for this one use: the caller finds the binding afresh.
inline AotBindingCache* aotSiteBindingCache(const PoolObject* pool, uint32_t k);
AotBindingCache* aotMakeSiteBindingCache(PoolObject* pool, uint32_t k);
inline uint32_t aotCachedBinding(Toplevel* toplevel, Traits* traits, const Multiname& m,
                                 AotBindingCache* cache) {
    if (cache->filled && cache->traits == traits) return cache->binding;
    return aotFillBindingCache(toplevel, traits, m, cache);
}
// Get and set by a static name through the site's cache (as
// Toplevel::getPropertyByMultiname / setPropertyByMultiname).
Atom aotGetPropertyCached(MethodEnv* env, Atom receiver, const Multiname& m, AotBindingCache* cache);
void aotSetPropertyCached(MethodEnv* env, Atom receiver, const Multiname& m, Atom value,
                          AotBindingCache* cache);
// The table of receiver whose slot cache->tableSlot + 1 holds the value of
// the site's name when it is an own dynamic property of a plain Object of
// the type the site last found it in; null otherwise (the calls above then
// answer, alike in every case).
inline InlineHashtable* aotPlainTableHit(Atom receiver, const AotBindingCache* cache);
// Stores value in the table's slot valueSlot (or at slot, one of the
// table's atoms) with the collector's barrier.
inline void aotStoreTableValue(InlineHashtable* table, uint32_t valueSlot, Atom value);
inline void aotStoreTableValueAt(InlineHashtable* table, Atom* slot, Atom value);

// ---- Runs of sites sharing one layout proof

// Record k of the block's layout runs (AotLayoutRun, CallSiteCache.h), made
// with the table on first use (a cleared record for this one use where the
// pool has none).
inline AotLayoutRun* aotSiteLayoutRun(const PoolObject* pool, uint32_t k);
AotLayoutRun* aotMakeSiteLayoutRun(PoolObject* pool, uint32_t k);
// The table of receiver when it is a plain Object of the run's type whose
// table holds each of the run's count names at the run's slots, the value
// word of each in values; null otherwise.
template <uint32_t count>
inline InlineHashtable* aotLayoutRunHit(Atom receiver, const AotLayoutRun* run, Atom** values);
// After a miss: proves the run afresh on receiver, which must be a plain
// Object with an own dynamic property of each name (names: the block's
// static name records); answers its table and the value words as the hit
// does, or null (the sites then each take their own path).
InlineHashtable* aotFillLayoutRun(MethodEnv* env, Atom receiver, AotLayoutRun* run, const uint32_t* names,
                                  uint32_t count, Atom** values);

// ---- Run-time names on plain Objects

// A run-time name site's cache (AotNameCache, vm/bytecode/CallSiteCache.h)
// is a local of the compiled method, or, for a method of a block, kept in
// the pool's name-site table (aotSiteNameCache).
inline AotNameCache* aotSiteNameCache(const PoolObject* pool, uint32_t k);
AotNameCache* aotMakeSiteNameCache(PoolObject* pool, uint32_t k);
// The own table of receiver when it is a plain Object holding name (any
// value; only a String can match) at the slot the site's cache keeps for
// it; then slot is the pair's key slot (its value at slot + 1). Null
// otherwise: the general path then answers, alike in every case.
inline InlineHashtable* aotNameCacheHit(Atom receiver, Atom name, const AotNameCache* cache, uint32_t& slot);
// After the general path read or wrote the property m (a run-time name as
// bound) of receiver: keeps the slot of an own dynamic property of a plain
// Object in the cache, so that the next access of that name is a hit.
void aotNoteRuntimeName(MethodEnv* env, Atom receiver, const Multiname& m, AotNameCache* cache);
// The general paths of a run-time name site for a name that is no object
// (m the site's name, bound here): a plain Object's own property of an
// interned name is found in its table and kept in the cache; anything else
// is read or written as Toplevel::getPropertyByMultiname /
// setPropertyByMultiname do, and then noted.
Atom aotGetPropertyByRuntimeName(MethodEnv* env, Atom receiver, Atom name, Multiname& m, AotNameCache* cache);
void aotSetPropertyByRuntimeName(MethodEnv* env, Atom receiver, Atom name, Multiname& m, Atom value,
                                 AotNameCache* cache);
// name in object (0 or 1) through the site's cache, as
// Toplevel::hasPropertyIn answers it.
int32_t aotInCached(MethodEnv* env, Atom name, Atom object, AotNameCache* cache);

// Hooks for the classes that answer names and indexes themselves. A
// dictionary takes an object name as its key; a typed vector reads and
// writes indexes straight into its storage (RangeError 1125 past its
// length). The classes install them; without one, every receiver takes the
// general path.
struct AotPropertyHooks {
    // Whether o uses object names as keys (a Dictionary).
    bool (*isDictionary)(ScriptObject* o) = nullptr;
    // A QName object's own name: fills m and answers true (false: not a
    // QName).
    bool (*qnameToMultiname)(ScriptObject* o, Multiname* m) = nullptr;
    // Whether o is a typed vector; then getIndex / setIndex do the work.
    bool (*isVector)(ScriptObject* o) = nullptr;
    Atom (*vectorGet)(ScriptObject* o, uint32_t index) = nullptr;
    void (*vectorSet)(ScriptObject* o, uint32_t index, Atom value) = nullptr;
};
void setAotPropertyHooks(const AotPropertyHooks& hooks);
const AotPropertyHooks& aotPropertyHooks();

// ---- Fixed slots

// The byte offset of fixed slot k in the object's type. It is never 0 (the
// object's own fields come first): compiled code keeps it in a local whose
// 0 means "not looked up yet", and the C++ compiler, told so, tests that
// local once per pass of a loop instead of at every access. An offset of 0
// would be a corrupt layout, and ends the process.
class ScriptObject;
inline uint32_t aotSlotOffset(ScriptObject* object, uint32_t k);
namespace aotdetail {
[[noreturn]] void zeroSlotOffset();
}
// Stores a counted pointer (an object, String or Namespace) into the fixed
// slot at p of object through the collector's barrier. A value the slot
// holds already changes no count and no edge the collector sees, so that
// store does nothing at all.
// Both inline whole, the count changes with them (`HXgc::counted`, gc/GC-inline.h).
inline void aotStoreCounted(ScriptObject* object, char* p, const void* value);
// Stores an atom into the fixed slot at p of object through the
// collector's atom barrier.
inline void aotStoreAtomSlot(ScriptObject* object, char* p, Atom value);
// The same into an untyped slot of a script's global object, which holds no
// count: the barrier alone.
inline void aotStoreGlobalAtomSlot(ScriptObject* object, char* p, Atom value);

// ---- getproperty

ScriptObject* aotGetProperty(MethodEnv* env, ScriptObject* receiver, const Multiname* name);
ScriptObject* aotGetPropertyOnObjectAsPointer(MethodEnv* env, ScriptObject* receiver, const Multiname* name);
Atom aotGetPropertyOnObject(MethodEnv* env, ScriptObject* receiver, const Multiname* name);
Atom aotGetPropertyOnAtom(MethodEnv* env, Atom receiver, const Multiname* name);
int32_t aotGetPropertyAsInt(MethodEnv* env, Atom receiver, const Multiname* name);
double aotGetPropertyAsNumber(MethodEnv* env, Atom receiver, const Multiname* name);
Atom aotGetPropertyWithNamespace(MethodEnv* env, ScriptObject* receiver, const Multiname* name, Atom ns);
Atom aotGetPropertyWithNamespaceChecked(MethodEnv* env, ScriptObject* receiver, const Multiname* name,
                                        Atom ns);

Atom aotGetPropertyByName(MethodEnv* env, Atom receiver, String* name);
Atom aotGetPropertyByNameOnObject(MethodEnv* env, ScriptObject* receiver, String* name);
Atom aotGetPropertyByNameOnObjectChecked(MethodEnv* env, ScriptObject* receiver, String* name);
double aotGetPropertyByNameAsNumber(MethodEnv* env, Atom receiver, String* name);

Atom aotGetPropertyByAtomName(MethodEnv* env, const Multiname* name, Atom receiver, Atom nameValue);
Atom aotGetPropertyByAtomNameOnScriptObject(MethodEnv* env, const Multiname* name, ScriptObject* receiver,
                                            Atom nameValue);
Atom aotGetPropertyByAtomNameWithVectors(MethodEnv* env, const Multiname* name, ScriptObject* receiver,
                                         Atom nameValue);

Atom aotGetPropertyByIndexOnAtom(MethodEnv* env, Atom receiver, int32_t index);
Atom aotGetPropertyByUintIndexOnAtom(MethodEnv* env, Atom receiver, uint32_t index);
int32_t aotGetPropertyByIndexAsInt(MethodEnv* env, Atom receiver, int32_t index);
Atom aotGetPropertyByIndexChecked(MethodEnv* env, ScriptObject* receiver, uint32_t index);
Atom aotGetPropertyByIndex(MethodEnv* env, ScriptObject* receiver, uint32_t index);
Atom aotGetIndexedPropertyChecked(MethodEnv* env, ScriptObject* receiver, int32_t index);
Atom aotGetIndexedProperty(MethodEnv* env, ScriptObject* receiver, int32_t index);
ScriptObject* aotGetPropertyByIndexAsObjectChecked(MethodEnv* env, ScriptObject* receiver, int32_t index);
ScriptObject* aotGetPropertyByIndexAsObject(MethodEnv* env, ScriptObject* receiver, int32_t index);
ScriptObject* aotGetPropertyByUintIndexAsObject(MethodEnv* env, ScriptObject* receiver, uint32_t index);
Atom aotGetPropertyByIndexWithVectors(MethodEnv* env, ScriptObject* receiver, int32_t index);
Atom aotGetPropertyByUintIndex(MethodEnv* env, ScriptObject* receiver, uint32_t index);
Atom aotGetPropertyByUintIndexChecked(MethodEnv* env, ScriptObject* receiver, uint32_t index);
Atom aotGetPropertyByNumberIndexChecked(MethodEnv* env, ScriptObject* receiver, double index);
Atom aotGetPropertyByNumberIndexOnScriptObject(MethodEnv* env, ScriptObject* receiver, double index);

// ---- setproperty

void aotSetPropertyAtom(MethodEnv* env, Atom receiver, const Multiname* name, Atom value);
void aotSetPropertyInt(MethodEnv* env, Atom receiver, const Multiname* name, uint32_t value);
void aotSetPropertyIntValueOnAtom(MethodEnv* env, Atom receiver, const Multiname* name, int32_t value);
void aotSetPropertyObjectOnAtom(MethodEnv* env, Atom receiver, const Multiname* name, ScriptObject* value);
void aotSetPropertyStringOnAtom(MethodEnv* env, Atom receiver, const Multiname* name, String* value);
void aotSetPropertyBooleanOnAtom(MethodEnv* env, Atom receiver, const Multiname* name, int32_t value);
void aotSetPropertyOnObject(MethodEnv* env, ScriptObject* receiver, const Multiname* name, Atom value);
void aotSetPropertyOnObjectNoCheck(MethodEnv* env, ScriptObject* receiver, const Multiname* name, Atom value);
void aotSetPropertyStringOnObject(MethodEnv* env, ScriptObject* receiver, const Multiname* name,
                                  String* value);
void aotSetPropertyObjectOnObject(MethodEnv* env, ScriptObject* receiver, const Multiname* name,
                                  ScriptObject* value);

void aotSetPropertyByName(MethodEnv* env, Atom receiver, String* name, Atom value);
void aotSetPropertyStringByName(MethodEnv* env, Atom receiver, String* name, String* value);
void aotSetPropertyIntByName(MethodEnv* env, Atom receiver, String* name, int32_t value);
void aotSetPropertyNumberByName(MethodEnv* env, Atom receiver, String* name, double value);
void aotSetPropertyBooleanByName(MethodEnv* env, Atom receiver, String* name, int32_t value);
void aotSetPropertyObjectByName(MethodEnv* env, Atom receiver, String* name, ScriptObject* value);
void aotSetPropertyObjectByNameOnObject(MethodEnv* env, ScriptObject* receiver, String* name,
                                        ScriptObject* value);
void aotSetPropertyObjectByNameOnObjectChecked(MethodEnv* env, ScriptObject* receiver, String* name,
                                               ScriptObject* value);
void aotSetPropertyByNameOnObjectChecked(MethodEnv* env, ScriptObject* receiver, String* name, Atom value);
void aotSetPropertyStringByNameOnObject(MethodEnv* env, ScriptObject* receiver, String* name, String* value);
void aotSetPropertyBooleanByNameOnObject(MethodEnv* env, ScriptObject* receiver, String* name, int32_t value);

void aotSetPropertyByAtomName(MethodEnv* env, const Multiname* name, Atom receiver, Atom nameValue,
                              Atom value);
void aotSetPropertyObjectByAtomName(MethodEnv* env, const Multiname* name, Atom receiver, Atom nameValue,
                                    ScriptObject* value);
void aotSetPropertyStringByAtomName(MethodEnv* env, const Multiname* name, Atom receiver, Atom nameValue,
                                    String* value);
void aotSetPropertyObjectByAtomNameOnObject(MethodEnv* env, const Multiname* name, ScriptObject* receiver,
                                            Atom nameValue, ScriptObject* value);
void aotSetPropertyObjectByAtomNameOnScriptObject(MethodEnv* env, const Multiname* name,
                                                  ScriptObject* receiver, Atom nameValue,
                                                  ScriptObject* value);
// The name object: a dictionary receiver takes it as the key, any other its
// String (the multiname aotMultinameForObjectName fills).
void aotSetPropertyByObjectName(MethodEnv* env, Atom receiver, ScriptObject* name, ScriptObject* value);
// The public multiname an object names (its String), into m.
void aotMultinameForObjectName(MethodEnv* env, ScriptObject* name, Multiname* m);

void aotSetPropertyByIndex(MethodEnv* env, ScriptObject* receiver, int32_t index, ScriptObject* value);
void aotSetPropertyByUintIndex(MethodEnv* env, ScriptObject* receiver, uint32_t index, Atom value);
void aotSetPropertyByUintIndexChecked(MethodEnv* env, ScriptObject* receiver, uint32_t index, Atom value);
void aotSetPropertyObjectByUintIndexOnScriptObject(MethodEnv* env, ScriptObject* receiver, uint32_t index,
                                                   ScriptObject* value);
void aotSetPropertyByUintIndexOnAtom(MethodEnv* env, Atom receiver, uint32_t index, Atom value);
void aotSetPropertyByNumberIndexOnAtom(MethodEnv* env, Atom receiver, double index, Atom value);

// ---- initproperty (a const may be written by its declaring initializer)

void aotInitPropertyAtom(MethodEnv* env, ScriptObject* receiver, const Multiname* name, Atom value);
void aotInitPropertyObject(MethodEnv* env, ScriptObject* receiver, const Multiname* name,
                           ScriptObject* value);
void aotInitPropertyString(MethodEnv* env, ScriptObject* receiver, const Multiname* name, String* value);
void aotInitPropertyNumber(MethodEnv* env, ScriptObject* receiver, const Multiname* name, double value);
void aotInitPropertyBoolean(MethodEnv* env, ScriptObject* receiver, const Multiname* name, int32_t value);
void aotInitPropertyInt(MethodEnv* env, ScriptObject* receiver, const Multiname* name, int32_t value);
void aotInitPropertyUint(MethodEnv* env, ScriptObject* receiver, const Multiname* name, uint32_t value);
// The name is the interned decimal text of the index.
void aotInitPropertyByUintIndex(MethodEnv* env, ScriptObject* receiver, uint32_t index, Atom value);

// ---- delete, in, descendants (Boolean results 0 or 1)

int32_t aotDeletePropertyByName(MethodEnv* env, Atom receiver, String* name);
int32_t aotDeletePropertyByAtomName(MethodEnv* env, const Multiname* name, ScriptObject* receiver,
                                    Atom nameValue);
int32_t aotDeletePropertyByUintIndex(MethodEnv* env, Atom receiver, uint32_t index);
int32_t aotDeletePropertyByUintIndexOnScriptObject(MethodEnv* env, ScriptObject* receiver, uint32_t index);
int32_t aotDeletePropertyByNumberIndex(MethodEnv* env, ScriptObject* receiver, double index);

int32_t aotIn(MethodEnv* env, String* name, Atom object);
int32_t aotInUint(MethodEnv* env, uint32_t name, Atom object);
int32_t aotInAtom(MethodEnv* env, Atom name, Atom object);

Atom aotGetDescendants(MethodEnv* env, ScriptObject* receiver, const Multiname* name);

// ---- callproperty: values[0] is the receiver, in the form of the
// descriptor's first code (an atom, an object pointer, or for the Number
// forms a double). A method of the receiver's class is invoked directly
// (ArgumentError 1063 on a wrong count); anything else through the binding
// (TypeError 1006 "value is not a function." for a value that cannot be
// called). The Void forms drop the result on either path.

Atom aotCallProperty(MethodEnv* env, const Multiname* name, uint32_t descriptor, const uint64_t* values);
Atom aotCallPropertyOnObject(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                             const uint64_t* values);
void aotCallPropertyVoid(MethodEnv* env, const Multiname* name, uint32_t descriptor, const uint64_t* values);
void aotCallPropertyVoidOnObject(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                                 const uint64_t* values);
int32_t aotCallPropertyBoolean(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                               const uint64_t* values);
// The receiver is a Number: looked up in the Number class's instance table.
Atom aotCallPropertyOnNumber(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                             const uint64_t* values);

// ---- constructprop (values[0] the receiver) and construct

ScriptObject* aotConstructProperty(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                                   const uint64_t* values);
Atom aotConstructPropertyAtom(MethodEnv* env, const Multiname* name, uint32_t descriptor,
                              const uint64_t* values);
// The byte-string descriptor form.
ScriptObject* aotConstructPropertyTyped(MethodEnv* env, const Multiname* name, const uint8_t* descriptor,
                                        const uint64_t* values);
// A constructprop whose class the translator knows, on its slow path: the
// generic construction above, then, where cls (the class object read from
// the receiver's slot, or null) is a class of expectedInstance constructed
// by its instance creator and initializer, call site k of pool records the
// class's method table and its initializer's entry, which the site's fast
// path then calls directly (aotCreateInstance, then the entry).
ScriptObject* aotConstructRecording(MethodEnv* env, PoolObject* pool, uint32_t k, const Multiname* name,
                                    uint32_t descriptor, const uint64_t* values, ScriptObject* cls,
                                    Traits* expectedInstance);
ScriptObject* aotConstructRecording(MethodEnv* env, PoolObject* pool, uint32_t k, const Multiname* name,
                                    const uint8_t* descriptor, const uint64_t* values, ScriptObject* cls,
                                    Traits* expectedInstance);
// A new instance of a class recorded by aotConstructRecording, before its
// initializer runs: what the class's construct makes.
[[gnu::always_inline]] inline ScriptObject* aotCreateInstance(ScriptObject* cls);

// values are the arguments only; TypeError 1007 for a constructor that is
// not an object.
Atom aotConstructValue(MethodEnv* env, ScriptObject* constructor, uint32_t descriptor,
                       const uint64_t* values);

} // namespace qvmplus

#include "vm/runtime/AotPropertyAccess-inline.h"
