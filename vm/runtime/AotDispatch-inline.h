// The calls compiled code makes on every known-method call, inline: the
// receiver's method table by dispatch id, and the callee's compiled entry.
#pragma once

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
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

inline CallSiteRecord* aotCallSite(const PoolObject* pool, uint32_t k) {
    CallSiteCache* const sites = pool->callSites();
    return sites ? &sites->records()[k] : nullptr;
}

inline bool aotCallSiteMayChange(const CallSiteRecord* site) {
    return site && site->changes < CallSiteRecord::kMaxChanges;
}

// The global object of slot k of the definition cache of env's block
// environment (definitionCacheSlot finds it on first use); null when the
// block has no cache of pool's definition names, and the caller looks the
// name up itself.
inline ScriptObject* aotCachedDefinition(MethodEnv* env, const PoolObject* pool, uint32_t k,
                                         const ScriptCallFrame* frame) {
    QbcEnv* const blockEnv = env->scope()->abcEnv();
    QbcEnv::DefinitionCache* const cache = blockEnv ? blockEnv->definitionCache() : nullptr;
    if (!cache || k >= cache->count() || pool->definitionNameCount() != cache->count()) [[unlikely]]
        return nullptr;
    DefinitionCacheEntry* const slot = &cache->records()[k];
    if (HXgc::RCObject* const global = slot->global) [[likely]]
        return static_cast<ScriptObject*>(global);
    return definitionCacheSlot(slot, frame);
}

} // namespace qvmplus
