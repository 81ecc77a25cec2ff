// The hit test of a dynamic-property site's cache and the offset of a fixed
// slot, inline in compiled code.
#pragma once

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/InlineHashtable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

// A class whose instances are plain script objects makes them here, with
// no call through its creation function, and most of them with no call at
// all.
[[gnu::always_inline]] inline ScriptObject* aotCreateInstance(ScriptObject* cls) {
    auto* c = static_cast<ClassClosure*>(cls);
    VTable* const ivtable = c->vtable()->ivtable();
    const VTable::CreateInstanceProc create = ivtable->createInstanceProc();
    if (create == &ClassClosure::createPlainInstance) [[likely]] {
        if (ScriptObject* made = ScriptObject::createFromTableAllocator(ivtable, c->prototype())) [[likely]]
            return made;
        return ScriptObject::create(ivtable, c->prototype());
    }
    return create(c);
}

[[gnu::always_inline]] inline uint32_t aotSlotOffset(ScriptObject* object, uint32_t k) {
    const uint32_t offset = object->traits()->slotOffset(k);
    if (offset == 0) [[unlikely]]
        aotdetail::zeroSlotOffset();
    return offset;
}

inline void aotStoreCounted(ScriptObject* object, char* p, const void* value) {
    if (*reinterpret_cast<const void* const*>(p) == value) return;
    HXgc::GC::collectorOf(object)->barrierStoreRC(object, p, value);
}

[[gnu::always_inline]] inline AotBindingCache* aotSiteBindingCache(const PoolObject* pool, uint32_t k) {
    if (CallSiteCache* const sites = pool->callSites()) [[likely]]
        return &sites->records()[k].binding;
    return aotMakeSiteBindingCache(const_cast<PoolObject*>(pool), k);
}

inline InlineHashtable* aotPlainTableHit(Atom receiver, const AotBindingCache* cache) {
    const uint32_t offset = cache->plainTableOffset;
    if (!offset || !atomIsObject(receiver)) return nullptr;
    auto* const o = static_cast<ScriptObject*>(atomPtr(receiver));
    if (!o || o->traits() != cache->traits) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + offset);
    const uint32_t s = cache->tableSlot;
    if (s >= table->capacity()) return nullptr;
    const Atom* const atoms = table->atoms();
    const Atom mask = table->keyMask();
    if ((atoms[s] & mask) != (cache->key & mask) || atoms[s + 1] == 0) return nullptr;
    return table;
}

inline void aotStoreTableValue(InlineHashtable* table, uint32_t valueSlot, Atom value) {
    Atom* const slot = &table->atoms()[valueSlot];
    // An int over an int holds no reference on either side: the barrier
    // would only store it.
    if (atomIsIntptr(*slot) && atomIsIntptr(value)) {
        *slot = value;
        return;
    }
    table->collector()->barrierStoreAtom(table->container(), reinterpret_cast<uintptr_t*>(slot), value);
}

} // namespace qvmplus
