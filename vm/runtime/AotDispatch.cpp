#include "vm/runtime/AotDispatch.h"

#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

constexpr const char* kMissingBlockEnv = "Possible symbol clash in multiple qvfs, qbcenv";

// Entry kind 1: the entry word, its two low bits cleared, is the byte offset
// of the method in the C++ virtual-function table of the native object.
const void* entryFor(MethodEnv* callee, const void* nativeObject) {
    const MethodInfo* mi = callee->method();
    if (mi->entryKind() != 1) return mi->entry();
    const uintptr_t offset = reinterpret_cast<uintptr_t>(mi->entry()) & ~uintptr_t(3);
    const char* table = *static_cast<const char* const*>(nativeObject);
    return *reinterpret_cast<const void* const*>(table + offset);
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

const void* aotMethodEntry(MethodEnv* callee, ScriptObject* receiver) {
    return entryFor(callee, receiver);
}
const void* aotMethodEntryForString(MethodEnv* callee, String* receiver) {
    return entryFor(callee, atomPtr(pointerAtom(receiver, kStringType)));
}
const void* aotMethodEntryForNamespace(MethodEnv* callee, Namespace* receiver) {
    return entryFor(callee, atomPtr(pointerAtom(receiver, kNamespaceType)));
}
const void* aotMethodEntryForAtom(MethodEnv* callee, Atom receiver) {
    return entryFor(callee, atomPtr(receiver));
}

MethodEnv* aotVirtualMethodEnv(MethodEnv* env, ScriptObject* receiver, uint32_t dispatchId) {
    if (!receiver) env->raiseNullReceiverError(nullObjectAtom);
    return receiver->vtable()->methodAt(dispatchId);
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

} // namespace qvmplus
