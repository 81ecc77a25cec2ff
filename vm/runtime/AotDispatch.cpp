#include "vm/runtime/AotDispatch.h"

#include <atomic>

#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

constexpr const char* kMissingBlockEnv = "Possible symbol clash in multiple qvfs, qbcenv";

// Entry kind 1: the entry word, its two low bits cleared, is the byte offset
// of the method in the C++ virtual-function table of the native object.
const void* entryFor(MethodEnv* callee, const void* nativeObject) {
    const MethodInfo* mi = callee->method();
    if (mi->entryKind() != 1) {
        // A method the translator left out has no code to call: it fails as
        // a method without code does, never as a call through null.
        if (!mi->entry()) callee->toplevel()->raiseVerifyError(kCorruptQbcError);
        return mi->entry();
    }
    const uintptr_t offset = reinterpret_cast<uintptr_t>(mi->entry()) & ~uintptr_t(3);
    const char* table = *static_cast<const char* const*>(nativeObject);
    return *reinterpret_cast<const void* const*>(table + offset);
}

// A late call of callee: straight into its compiled code when it has some
// (the result in the form of expected: null an atom, void nothing);
// otherwise through its call procedure with the values converted to its
// parameters' forms, after the count check, the result boxed by the
// signature's return type.
uint64_t invokeLate(MethodEnv* callee, Traits* expected, uint32_t descriptor, const uint64_t* values) {
    MethodInfo* mi = callee->method();
    if (mi->flags() & MethodInfo::kHasCompiledCode)
        return aotInvokeCompiledDirect(expected, descriptor, callee, values);
    QvmCore* core = callee->core();
    SlotArea area(core->gc(), varargsNativeAreaSize(descriptor, callee) / sizeof(uint64_t));
    const int32_t argc = unpackVarargsToNativeArea(area.slots(), descriptor, callee, values);
    mi->ensureResolved(callee->toplevel());
    const MethodSignature* sig = mi->getMethodSignature();
    if (argc < int32_t(sig->requiredParamCount()) ||
        (uint32_t(argc) > sig->paramCount() && !sig->allowsExtraArgs))
        callee->raiseArgumentCountError(argc);
    const uintptr_t result = callee->callProc()(callee, argc, area.slots());
    ConvertedValue v;
    Atom a = nativeToAtom(v, core, result, sig->returnType());
    if (v.holdsOwnNumber()) a = core->doubleToAtom(v.number);
    return a;
}

Atom callObject(MethodEnv* env, Atom callee, uint32_t descriptor, const uint64_t* values) {
    if (!atomIsObject(callee)) env->toplevel()->raiseTypeErrorNamed(kNotAFunctionError, "value");
    const int32_t n = ArgTypeDescriptor::count(descriptor);
    ScriptObject* f = static_cast<ScriptObject*>(atomPtr(callee));
    if (n == 0) {
        // A list without even the receiver: the call gets undefined as one.
        Atom receiver = undefinedAtom;
        return f->call(0, &receiver);
    }
    SlotArea area(env->core()->gc(), size_t(n));
    Atom* atoms = reinterpret_cast<Atom*>(area.slots());
    unpackArgTypeVarargs(atoms, descriptor, env, values);
    return f->call(n - 1, atoms);
}

} // namespace

QbcEnv* aotBlockEnv(MethodEnv* env, const AotBlockInfo* block) {
    return AotBlockSlots::of(env->core())->globalEnv(block);
}

MethodEnv* aotCheckQbcEnv(MethodEnv* env, QbcEnv* blockEnv) {
    if (!blockEnv) env->toplevel()->raiseNullArgumentError(kMissingBlockEnv);
    return env;
}

MethodEnv* aotMethodEnvAt(MethodEnv* env, QbcEnv* blockEnv, uint32_t methodIndex) {
    MethodEnv* callee = nullptr;
    if (blockEnv && methodIndex < blockEnv->methodSlotCount()) callee = blockEnv->methodAt(methodIndex);
    if (!callee) env->toplevel()->raiseNullArgumentError(kMissingBlockEnv);
    return callee;
}

MethodEnv* aotDirectMethodEnv(MethodEnv* env, const AotBlockInfo* block, uint32_t methodIndex) {
    QbcEnv* blockEnv = aotBlockEnv(env, block);
    aotCheckQbcEnv(env, blockEnv);
    return aotMethodEnvAt(env, blockEnv, methodIndex);
}

const void* aotdetail::methodEntrySlow(MethodEnv* callee, const void* nativeObject) {
    return entryFor(callee, nativeObject);
}
void aotdetail::raiseNullReceiver(MethodEnv* env) {
    env->raiseNullReceiverError(nullObjectAtom);
}
const void* aotMethodEntryForString(MethodEnv* callee, String* receiver) {
    return entryFor(callee, atomPtr(pointerAtom(receiver, kStringType)));
}
const void* aotMethodEntryForNamespace(MethodEnv* callee, Namespace* receiver) {
    return entryFor(callee, atomPtr(pointerAtom(receiver, kNamespaceType)));
}

namespace {
// Record k of the pool's call sites when what a lookup found for receiver
// may be recorded there (code is callee's own entry, the same for every
// receiver of its table); else null.
CallSiteRecord* recordableSite(PoolObject* pool, uint32_t k, ScriptObject* receiver, MethodEnv* callee,
                               const void* code) {
    if (!receiver || !callee || !code) return nullptr;
    const MethodInfo* mi = callee->method();
    if (mi->entryKind() == 1 || mi->entry() != code) return nullptr;
    CallSiteCache* const sites = pool->ensureCallSites();
    if (!sites || k >= sites->count()) return nullptr;
    return &sites->records()[k];
}
} // namespace

void aotRecordCallSite(PoolObject* pool, uint32_t k, ScriptObject* receiver, MethodEnv* callee,
                       const void* code) {
    CallSiteRecord* const site = recordableSite(pool, k, receiver, callee, code);
    if (!site) return;
    CallSiteRecord& record = *site;
    if (record.vtable) {
        if (record.changes >= CallSiteRecord::kMaxChanges) return;
        record.changes++;
    }
    record.vtable = receiver->vtable();
    record.callee = callee;
    record.code = code;
}

void aotRecordDispatchSite(PoolObject* pool, uint32_t k, ScriptObject* receiver, MethodEnv* callee,
                           const void* code) {
    CallSiteRecord* const site = recordableSite(pool, k, receiver, callee, code);
    if (!site) return;
    CallSiteRecord& record = *site;
    VTable* const vt = receiver->vtable();
    if (!record.vtable) {
        record.vtable = vt;
        record.callee = callee;
        record.code = code;
        return;
    }
    if (record.changes >= CallSiteRecord::kMaxChanges || record.vtable.get() == vt) return;
    CallSitePolyEntries* more = record.more;
    if (!more) {
        more = CallSitePolyEntries::create(pool->core()->gc(), nullptr, CallSiteRecord::kMoreEntries);
        record.more = more;
    }
    // A free entry first; once all are taken, each new table replaces one
    // in turn.
    CallSitePolyEntry* entry = nullptr;
    for (uint32_t i = 0; i < CallSiteRecord::kMoreEntries && !entry; i++) {
        if ((*more)[i].vtable.get() == vt) return;
        if (!(*more)[i].vtable) entry = &(*more)[i];
    }
    if (!entry) entry = &(*more)[record.changes++ % CallSiteRecord::kMoreEntries];
    entry->vtable = vt;
    entry->callee = callee;
    entry->code = code;
}

uint32_t aotRecordSlotOffset(PoolObject* pool, uint32_t site, ScriptObject* object, uint32_t k) {
    const uint32_t offset = aotSlotOffset(object, k);
    if (CallSiteCache* const sites = pool->ensureCallSites(); sites && site < sites->count())
        sites->records()[site].slotOffset = offset;
    return offset;
}

MethodEnv* aotVirtualMethodEnvOfAtom(MethodEnv* env, Atom receiver, uint32_t dispatchId) {
    if (receiver <= undefinedAtom) env->raiseNullReceiverError(receiver);
    return env->toplevel()->vtableOf(receiver)->methodAt(dispatchId);
}

MethodEnv* aotInterfaceMethodEnv(MethodEnv* env, uint32_t interfaceMethodId, ScriptObject* receiver) {
    if (!receiver) env->raiseNullReceiverError(nullObjectAtom);
    VTable* vt = receiver->vtable();
    VTable::InterfaceLookupFunction lookup = vt->interfaceLookup();
    // The language's type checks guarantee a lookup function here; a class
    // without one answers as one that lacks the method.
    const uint32_t slot = lookup ? lookup(interfaceMethodId) : 0;
    if (slot == 0 || slot > vt->methodCount())
        env->toplevel()->raiseTypeErrorNamed(kNotAFunctionError, "value");
    return vt->methodAt(slot - 1);
}

Atom aotInvokeMethodEnv(MethodEnv* callee, uint32_t descriptor, const uint64_t* values) {
    return Atom(invokeLate(callee, nullptr, descriptor, values));
}

int32_t aotInvokeMethodEnvBoolean(MethodEnv* callee, uint32_t descriptor, const uint64_t* values) {
    // Through the atom: any result converts by its truth.
    return QvmCore::atomToBool(aotInvokeMethodEnv(callee, descriptor, values)) ? 1 : 0;
}

void aotInvokeMethodEnvVoid(MethodEnv* callee, uint32_t descriptor, const uint64_t* values) {
    invokeLate(callee, callee->core()->builtinTraits(kTraitsVoid), descriptor, values);
}

Atom aotCallValue(MethodEnv* env, ScriptObject* callee, uint32_t descriptor, const uint64_t* values) {
    return callObject(env, callee ? callee->atom() : nullObjectAtom, descriptor, values);
}

Atom aotCallValueAtom(MethodEnv* env, Atom callee, uint32_t descriptor, const uint64_t* values) {
    return callObject(env, callee, descriptor, values);
}

Atom aotCallSlotValue(MethodEnv* env, ScriptObject* function, int32_t argc, Atom* argv) {
    if (!function) env->toplevel()->raiseNotAFunction();
    return function->call(argc, argv);
}

// ---- Calls of function values through the site's record

namespace {
std::atomic<Atom (*)(const PoolObject*, uint32_t, ScriptObject*, int32_t, Atom*)> siteCallFunction{nullptr};
std::atomic<Atom (*)(MethodEnv*, const PoolObject*, uint32_t, Atom, const Multiname&, int32_t, Atom*,
                     AotBindingCache*)>
    siteCallProperty{nullptr};
std::atomic<Atom (*)(MethodEnv*, const PoolObject*, uint32_t, Atom, const Multiname&, int32_t, Atom*,
                     AotBindingCache*, uint32_t)>
    siteCallArrayMethod{nullptr};
} // namespace

void setFunctionSiteCalls(FunctionSiteCalls calls) {
    siteCallFunction.store(calls.callFunction, std::memory_order_release);
    siteCallProperty.store(calls.callProperty, std::memory_order_release);
    siteCallArrayMethod.store(calls.callArrayMethod, std::memory_order_release);
}

Atom aotCallFunctionAt(MethodEnv* env, const PoolObject* pool, uint32_t k, ScriptObject* function,
                       int32_t argc, Atom* argv) {
    if (!function) env->toplevel()->raiseNotAFunction();
    if (auto call = siteCallFunction.load(std::memory_order_relaxed)) [[likely]]
        return call(pool, k, function, argc, argv);
    return function->call(argc, argv);
}

Atom aotCallValueAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom function, int32_t argc,
                    Atom* argv) {
    if (!atomIsObject(function)) env->toplevel()->raiseTypeErrorNamed(kNotAFunctionError, "value");
    ScriptObject* const f = static_cast<ScriptObject*>(atomPtr(function));
    if (auto call = siteCallFunction.load(std::memory_order_relaxed)) [[likely]]
        return call(pool, k, f, argc, argv);
    return f->call(argc, argv);
}

Atom aotCallPropertyAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                       int32_t argc, Atom* argv, AotBindingCache* cache) {
    // The site's record first: it names only a receiver type that binds
    // nothing for the name (a type's bindings never change), and without a
    // hit the site's call finds the binding and calls by it, a name the
    // type binds (a method, a slot, an accessor) included; only a dynamic
    // one has a holder to record.
    if (auto call = siteCallProperty.load(std::memory_order_relaxed)) [[likely]]
        return call(env, pool, k, object, m, argc, argv, cache);
    Toplevel* const toplevel = env->toplevel();
    const uint32_t b = aotCachedBinding(toplevel, toplevel->traitsOfAtom(object), m, cache);
    return toplevel->callPropertyByBinding(object, m, argc, argv, toplevel->vtableOf(object), b);
}

Atom aotCallArrayMethodAt(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                          int32_t argc, Atom* argv, AotBindingCache* cache, uint32_t arrayMethod) {
    if (auto call = siteCallArrayMethod.load(std::memory_order_relaxed)) [[likely]]
        return call(env, pool, k, object, m, argc, argv, cache, arrayMethod);
    return aotCallPropertyAt(env, pool, k, object, m, argc, argv, cache);
}

// ---- Rest arguments at a call site

namespace {
std::atomic<uint32_t (*)(ArrayObject*)> denseRunLength{nullptr};
std::atomic<Atom* (*)(ArrayObject*)> denseRunCopy{nullptr};

ArrayObject* arrayOf(ScriptObject* o) {
    return o ? o->asArrayObject() : nullptr;
}
} // namespace

void setDenseRunAccess(DenseRunAccess access) {
    denseRunLength.store(access.length, std::memory_order_release);
    denseRunCopy.store(access.copy, std::memory_order_release);
}

uint32_t aotRestArgCount(MethodEnv* env, ScriptObject* array) {
    (void)env;
    ArrayObject* a = arrayOf(array);
    auto length = denseRunLength.load(std::memory_order_acquire);
    return a && length ? length(a) : 0;
}

Atom* aotRestArgAtoms(MethodEnv* env, ScriptObject* array) {
    (void)env;
    ArrayObject* a = arrayOf(array);
    auto copy = denseRunCopy.load(std::memory_order_acquire);
    return a && copy ? copy(a) : nullptr;
}

ScriptObject* aotRestArrayOf(MethodEnv* env, Atom* argv, int32_t argc) {
    RestArrayFactory make = installedRestArrayFactory();
    return make ? make(env->toplevel(), argv, uint32_t(argc > 0 ? argc : 0)) : nullptr;
}

MethodEnv* aotRestValuesCallee(ScriptObject* receiver, MethodEnv* apply, const MethodInfo* expectedApply,
                               uint32_t callDispatchId, const MethodInfo* expectedCall) {
    if (!receiver || !apply || apply->method() != expectedApply || !expectedCall) return nullptr;
    MethodEnv* call = receiver->vtable()->methodAt(callDispatchId);
    return call && call->method() == expectedCall ? call : nullptr;
}

ScriptObject* aotFindDefinitionNamed(MethodEnv* env, const PoolObject* pool, uint32_t staticName,
                                     uint32_t index) {
    Multiname mn;
    const Multiname* record = pool->aotInfo ? aotStaticMultiname(env, pool->aotInfo, staticName) : nullptr;
    if (record)
        mn = *record;
    else
        pool->decodeMultiname(pool->multinameOffsets[index], mn);
    return env->findDefinition(&mn);
}

} // namespace qvmplus
