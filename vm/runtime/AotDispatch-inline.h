// The calls compiled code makes on every known-method call, inline: the
// receiver's method table by dispatch id, and the callee's compiled entry.
#pragma once

#include "vm/bytecode/MethodInfo.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

inline const void* aotMethodEntry(MethodEnv* callee, ScriptObject* receiver) {
    const MethodInfo* mi = callee->method();
    if (mi->entryKind() != 1 && mi->entry()) [[likely]]
        return mi->entry();
    return aotdetail::methodEntrySlow(callee, receiver);
}

inline const void* aotMethodEntryForAtom(MethodEnv* callee, Atom receiver) {
    const MethodInfo* mi = callee->method();
    if (mi->entryKind() != 1 && mi->entry()) [[likely]]
        return mi->entry();
    return aotdetail::methodEntrySlow(callee, atomPtr(receiver));
}

inline MethodEnv* aotVirtualMethodEnv(MethodEnv* env, ScriptObject* receiver, uint32_t dispatchId) {
    if (!receiver) [[unlikely]]
        aotdetail::raiseNullReceiver(env);
    return receiver->vtable()->methodAt(dispatchId);
}

} // namespace qvmplus
