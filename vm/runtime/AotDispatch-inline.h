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

[[gnu::always_inline]] inline uint32_t aotSiteSlotOffset(const PoolObject* pool, uint32_t site,
                                                         ScriptObject* object, uint32_t k) {
    if (CallSiteCache* const sites = pool->callSites()) [[likely]]
        if (const uint32_t offset = sites->records()[site].slotOffset) [[likely]]
            return offset;
    // Never 0 (a missing layout raises), which lets later reads of the
    // offset skip their test.
    const uint32_t offset = aotRecordSlotOffset(const_cast<PoolObject*>(pool), site, object, k);
    if (offset == 0) __builtin_unreachable();
    return offset;
}

inline const CallSitePolyEntry* aotPolySiteEntry(const CallSiteRecord* site, const ScriptObject* receiver) {
    if (!site || !receiver) return nullptr;
    const CallSitePolyEntries* const more = site->more.get();
    if (!more) return nullptr;
    const VTable* const vt = receiver->vtable();
    const CallSitePolyEntry* const entries = more->records();
    for (uint32_t i = 0; i < CallSiteRecord::kMoreEntries; i++)
        if (entries[i].vtable.get() == vt) return &entries[i];
    return nullptr;
}

inline bool aotCallSiteMayChange(const CallSiteRecord* site) {
    return site && site->changes < CallSiteRecord::kMaxChanges;
}

// The global object of slot k of the definition cache of env's block
// environment (definitionCacheSlot finds it on first use); null when the
// block has no cache of pool's definition names, and the caller looks the
// name up itself. A block environment's cache has one slot for each
// definition name of its own pool, so the environment of pool itself is
// the one to check for.
inline ScriptObject* aotCachedDefinition(MethodEnv* env, const PoolObject* pool, uint32_t k,
                                         const ScriptCallFrame* frame) {
    QbcEnv* const blockEnv = env->scope()->abcEnv();
    QbcEnv::DefinitionCache* const cache = blockEnv ? blockEnv->definitionCache() : nullptr;
    if (!cache || blockEnv->pool() != pool || k >= cache->count()) [[unlikely]]
        return nullptr;
    DefinitionCacheEntry* const slot = &cache->records()[k];
    if (HXgc::RCObject* const global = slot->global) [[likely]]
        return static_cast<ScriptObject*>(global);
    return definitionCacheSlot(slot, frame);
}

} // namespace qvmplus
