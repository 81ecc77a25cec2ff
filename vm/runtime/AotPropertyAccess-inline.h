// The hit test of a dynamic-property site's cache and the offset of a fixed
// slot, inline in compiled code.
#pragma once

#include "gc/GC.h"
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

// A typed slot of an object, string or namespace holds its pointer without
// a tag (ScriptObject::setSlot stores it so too), so the counts are kept
// without the tag tests of the general counted store.
[[gnu::always_inline]] inline void aotStoreCounted(ScriptObject* object, char* p, const void* value) {
    if (*reinterpret_cast<const void* const*>(p) == value) return;
    HXgc::counted::storePlainRC(HXgc::GC::collectorOf(object), object, p, value);
}

[[gnu::always_inline]] inline void aotStoreAtomSlot(ScriptObject* object, char* p, Atom value) {
    HXgc::counted::storeAtom(HXgc::GC::collectorOf(object), object, reinterpret_cast<uintptr_t*>(p), value);
}

// An untyped slot of a script's global object holds no count (reaps pin
// what it refers to): only the marker's barrier, whose value test is made
// only while marking (most stores are of objects and strings, which need it).
[[gnu::always_inline]] inline void aotStoreGlobalAtomSlot(ScriptObject* object, char* p, Atom value) {
    HXgc::GC* const gc = HXgc::GC::collectorOf(object);
    if (gc->marking && HXgc::detail::atomCarriesPointer(value)) [[unlikely]]
        gc->barrierHit(object);
    *reinterpret_cast<Atom*>(p) = value;
}

[[gnu::always_inline]] inline AotBindingCache* aotSiteBindingCache(const PoolObject* pool, uint32_t k) {
    if (CallSiteCache* const sites = pool->callSites()) [[likely]]
        return &sites->records()[k].binding;
    return aotMakeSiteBindingCache(const_cast<PoolObject*>(pool), k);
}

[[gnu::always_inline]] inline InlineHashtable* aotPlainTableHit(Atom receiver, const AotBindingCache* cache) {
    const uint32_t offset = cache->plainTableOffset;
    if (!offset || !atomIsObject(receiver)) return nullptr;
    // Not null: an object atom of a null pointer fails the test above.
    auto* const o = static_cast<ScriptObject*>(atomPtr(receiver));
    if (o->traits() != cache->traits) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + offset);
    if (table->sizeWord() < cache->tableSizeAtLeast) return nullptr;
    const Atom* const atoms = table->atoms();
    // The key as the table holds it, its not-enumerable mark left out: a
    // script object's inline table with storage always keeps that mark
    // (ScriptObject makes it so with the storage). A deleted pair's key is
    // undefined and an empty one's 0, never a site's key, and a live key's
    // value is a script value, never atom 0: a key that matches has its
    // value.
    if (((atoms[cache->tableSlot] ^ cache->key) & ~InlineHashtable::kDontEnumBit) != 0) return nullptr;
    return table;
}

[[gnu::always_inline]] inline AotLayoutRun* aotSiteLayoutRun(const PoolObject* pool, uint32_t k) {
    if (LayoutRunCache* const runs = pool->layoutRuns()) [[likely]]
        return &runs->records()[k];
    return aotMakeSiteLayoutRun(const_cast<PoolObject*>(pool), k);
}

template <uint32_t count>
[[gnu::always_inline]] inline InlineHashtable* aotLayoutRunHit(Atom receiver, const AotLayoutRun* run,
                                                               Atom** values) {
    if (!atomIsObject(receiver)) return nullptr;
    auto* const o = static_cast<ScriptObject*>(atomPtr(receiver));
    // Null until the run was first proved. One type's objects may have more
    // than one method table: each fill keeps the last one seen.
    if (o->vtable() != run->vtable) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + run->tableOffset);
    if (table->sizeWord() < run->sizeAtLeast) return nullptr;
    Atom* const atoms = table->atoms();
    // As in aotPlainTableHit: each name's key at its slot proves its value
    // is at the next.
#pragma GCC unroll 8
    for (uint32_t i = 0; i < count; i++) {
        Atom* const key = atoms + run->slots[i];
        if (((*key ^ run->keys[i]) & ~InlineHashtable::kDontEnumBit) != 0) return nullptr;
        values[i] = key + 1;
    }
    return table;
}

// Whether converting a to a Number or a String may run script: an object's
// valueOf or toString (the null object too, which needs no test of its own).
[[gnu::always_inline]] inline bool aotAtomMayRunCode(Atom a) {
    return atomKind(a) == kObjectType;
}

[[gnu::always_inline]] inline AotNameCache* aotSiteNameCache(const PoolObject* pool, uint32_t k) {
    if (NameSiteCache* const sites = pool->nameSites()) [[likely]]
        return &sites->records()[k];
    return aotMakeSiteNameCache(const_cast<PoolObject*>(pool), k);
}

[[gnu::always_inline]] inline InlineHashtable* aotNameCacheHit(Atom receiver, Atom name,
                                                               const AotNameCache* cache, uint32_t& slot) {
    if (!atomIsObject(receiver)) return nullptr;
    auto* const o = static_cast<ScriptObject*>(atomPtr(receiver));
    // Null until the site first found a plain Object's property.
    if (o->traits() != cache->traits) return nullptr;
    const AotNameCacheEntry* e = &cache->entries[AotNameCache::setOf(name)];
    if (e->key != name && (++e)->key != name && (++e)->key != name && (++e)->key != name) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + cache->tableOffset);
    // An empty entry's least size is above every table's.
    if (table->sizeWord() < e->tableSizeAtLeast) return nullptr;
    // As in aotPlainTableHit: the key at the slot, its not-enumerable mark
    // left out, proves the pair is the name's and its value is there.
    if (((table->atoms()[e->tableSlot] ^ name) & ~InlineHashtable::kDontEnumBit) != 0) return nullptr;
    slot = e->tableSlot;
    return table;
}

[[gnu::always_inline]] inline void aotStoreTableValue(InlineHashtable* table, uint32_t valueSlot,
                                                      Atom value) {
    aotStoreTableValueAt(table, &table->atoms()[valueSlot], value);
}

[[gnu::always_inline]] inline void aotStoreTableValueAt(InlineHashtable* table, Atom* slot, Atom value) {
    // An int over an int holds no reference on either side: the barrier
    // would only store it.
    if (atomsAreIntptr(*slot, value)) {
        *slot = value;
        return;
    }
    table->collector()->barrierStoreAtom(table->container(), reinterpret_cast<uintptr_t*>(slot), value);
}

} // namespace qvmplus
