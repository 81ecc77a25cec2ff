#include "vm/runtime/AotPropertyAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gc/GC-inline.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

void aotdetail::zeroSlotOffset() {
    std::fputs("compiled code: a fixed slot at offset 0 (a corrupt object layout)\n", stderr);
    std::abort();
}

namespace {

AotPropertyHooks gHooks;

// ---- Forms of receivers, values and results

ScriptObject* checked(MethodEnv* env, ScriptObject* o) {
    if (!o) env->raiseNullReceiverError(nullObjectAtom);
    return o;
}
Atom objectAtom(ScriptObject* o) {
    return o ? o->atom() : nullObjectAtom;
}
Atom stringValue(String* s) {
    return s ? pointerAtom(s, kStringType) : nullStringAtom;
}
Atom booleanValue(int32_t b) {
    return b ? trueAtom : falseAtom;
}
// A String name: its interned text, "null" for a null String.
Multiname publicNameOf(MethodEnv* env, String* name) {
    QvmCore* core = env->core();
    String* s = name ? core->internStringObject(name) : core->internStaticLatin1("null");
    return Multiname(s, core->currentPublicNamespace());
}

// ---- By static name (also the copies a run-time part was filled into)

Atom getStatic(MethodEnv* env, Atom r, const Multiname& m) {
    return env->toplevel()->getPropertyByMultiname(r, m, env->toplevel()->vtableOf(r));
}
Atom getStaticOnObject(MethodEnv* env, ScriptObject* o, const Multiname& m) {
    return env->toplevel()->getPropertyByMultiname(o->atom(), m, o->vtable());
}
void setStatic(MethodEnv* env, Atom r, const Multiname& m, Atom v) {
    env->toplevel()->setPropertyByMultiname(r, m, v, env->toplevel()->vtableOf(r));
}
void setStaticOnObject(MethodEnv* env, ScriptObject* o, const Multiname& m, Atom v) {
    env->toplevel()->setPropertyByMultiname(o->atom(), m, v, o->vtable());
}
void initStatic(MethodEnv* env, ScriptObject* o, const Multiname* m, Atom v) {
    checked(env, o);
    env->initProperty(o->atom(), m, v, o->vtable());
}

// The template with its namespace given at run time.
Multiname withNamespace(MethodEnv* env, const Multiname* name, Atom ns) {
    if (atomKind(ns) != kNamespaceType || ns == nullNamespaceAtom)
        env->toplevel()->raiseTypeError(kIllegalNamespaceError);
    Multiname m = *name;
    m.setNamespace(static_cast<Namespace*>(atomPtr(ns)));
    m.setFlags(m.flags() & ~Multiname::kRuntimeNamespace);
    return m;
}

// ---- By a value as name

bool isDictionary(ScriptObject* o) {
    return gHooks.isDictionary && o && gHooks.isDictionary(o);
}

// Fills the template m with the name a value gives: a QName its own, with
// the template's attribute flag; any other value through the Toplevel (a
// Namespace by its URI, the rest by their String, null and undefined by
// their text).
void fillRuntimeName(Toplevel* toplevel, Multiname* m, Atom name) {
    if (atomIsObject(name) && gHooks.qnameToMultiname) {
        Multiname q;
        if (ScriptObject* o = QvmCore::atomToScriptObject(name); o && gHooks.qnameToMultiname(o, &q)) {
            if (m->isAttribute()) q.setFlags(q.flags() | Multiname::kAttribute);
            *m = q;
            return;
        }
    }
    toplevel->bindLateBoundName(name, m);
}
// The same from a template (null: a plain public name), as a copy.
Multiname runtimeNameOf(MethodEnv* env, const Multiname* tmpl, Atom name) {
    Multiname m;
    if (tmpl) m = *tmpl;
    fillRuntimeName(env->toplevel(), &m, name);
    return m;
}

// Every object answers its own index operations (Arrays and vectors their
// elements): one virtual call, no test of the class.
Atom getByIndex(MethodEnv*, ScriptObject* o, uint32_t i) {
    return o->getPropertyByIndex(i);
}
void setByIndex(MethodEnv*, ScriptObject* o, uint32_t i, Atom v) {
    o->setPropertyByIndex(i, v);
}

// An int name of 0 or more indexes an object; an object name on a
// dictionary is the key itself; any other name goes by the multiname it
// makes of the template.
Atom getByAtom(MethodEnv* env, const Multiname* tmpl, Atom r, Atom name) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r)) {
        if (atomIsIntptr(name) && atomGetInt(name) >= 0)
            return getByIndex(env, o, uint32_t(atomGetInt(name)));
        if (QvmCore::atomToScriptObject(name) && isDictionary(o)) return o->getPropertyByName(name);
    }
    Toplevel* toplevel = env->toplevel();
    Multiname m = *tmpl;
    fillRuntimeName(toplevel, &m, name);
    return toplevel->getPropertyByMultiname(r, m, toplevel->vtableOf(r));
}
void setByAtom(MethodEnv* env, const Multiname* tmpl, Atom r, Atom name, Atom v) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r)) {
        if (atomIsIntptr(name) && atomGetInt(name) >= 0)
            return setByIndex(env, o, uint32_t(atomGetInt(name)), v);
        if (QvmCore::atomToScriptObject(name) && isDictionary(o)) return o->setPropertyByName(name, v);
    }
    Toplevel* toplevel = env->toplevel();
    Multiname m = *tmpl;
    fillRuntimeName(toplevel, &m, name);
    toplevel->setPropertyByMultiname(r, m, v, toplevel->vtableOf(r));
}

// ---- By index: objects answer indexes themselves; primitives, and
// negative or fractional numbers, go by the index's text.

Atom getIntOnAtom(MethodEnv* env, Atom r, int32_t i) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r); o && i >= 0) return getByIndex(env, o, uint32_t(i));
    return getStatic(env, r, publicNameOf(env, env->core()->textOfInt(i)));
}
Atom getUintOnAtom(MethodEnv* env, Atom r, uint32_t i) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return getByIndex(env, o, i);
    return getStatic(env, r, publicNameOf(env, env->core()->textOfUint(i)));
}
// Below 2^31 by index, larger values by their decimal text.
Atom getUintOnObject(MethodEnv* env, ScriptObject* o, uint32_t i) {
    if (i < 0x80000000u) return getByIndex(env, o, i);
    return getStaticOnObject(env, o, publicNameOf(env, env->core()->textOfUint(i)));
}
bool isIndexNumber(double d) {
    return d >= 0 && d < 4294967296.0 && d == std::floor(d);
}
Atom getNumberOnObject(MethodEnv* env, ScriptObject* o, double d) {
    if (isIndexNumber(d)) return getUintOnObject(env, o, uint32_t(d));
    return getStaticOnObject(env, o, publicNameOf(env, env->core()->textOfNumber(d)));
}

// ---- Calls: the receiver in values[0]

struct AtomVector {
    AtomVector(MethodEnv* env, uint32_t descriptor, const uint64_t* values)
        : count(ArgTypeDescriptor::count(descriptor)), area(env->core()->gc(), size_t(count)) {
        unpackArgTypeVarargs(atoms(), descriptor, env, values);
    }
    AtomVector(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values)
        : count(ArgTypeDescriptor::countString(descriptor)), area(env->core()->gc(), size_t(count)) {
        unpackArgTypeStringVarargs(atoms(), descriptor, env, values);
    }
    Atom* atoms() const { return reinterpret_cast<Atom*>(area.slots()); }
    int32_t count;
    SlotArea area;
};

enum class CallResult { kAtom, kBoolean, kVoid };

// Receiver forms: an atom, an object pointer (checked) or a Number.
enum class ReceiverForm { kAtom, kObject, kNumber };

uint64_t callStatic(MethodEnv* env, const Multiname* m, uint32_t descriptor, const uint64_t* values,
                    ReceiverForm form, CallResult result) {
    Toplevel* toplevel = env->toplevel();
    VTable* vt;
    switch (form) {
    case ReceiverForm::kObject:
        vt = checked(env, reinterpret_cast<ScriptObject*>(uintptr_t(values[0])))->vtable();
        break;
    case ReceiverForm::kNumber: {
        ClassClosure* number = toplevel->numberClass();
        double d;
        std::memcpy(&d, &values[0], sizeof d);
        vt = number ? number->ivtable() : toplevel->vtableOf(env->core()->doubleToAtom(d));
        break;
    }
    default:
        vt = toplevel->vtableOf(Atom(values[0]));
        break;
    }
    const uint32_t b = lookupTraitsBinding(toplevel, vt->traits(), m);
    if (binding::kindOf(b) == binding::kMethod) {
        MethodEnv* callee = vt->methodAt(binding::idOf(b));
        switch (result) {
        case CallResult::kBoolean:
            return uint64_t(aotInvokeMethodEnvBoolean(callee, descriptor, values));
        case CallResult::kVoid:
            aotInvokeMethodEnvVoid(callee, descriptor, values);
            return 0;
        default:
            return aotInvokeMethodEnv(callee, descriptor, values);
        }
    }
    // Both lookups answer alike, so the one above serves the call path.
    AtomVector argv(env, descriptor, values);
    const Atom r = callPropertyByBinding(toplevel, argv.atoms()[0], m, argv.count - 1, argv.atoms(), vt, b);
    if (result == CallResult::kBoolean) return QvmCore::atomToBool(r) ? 1 : 0;
    return result == CallResult::kVoid ? 0 : r;
}

Atom constructStatic(MethodEnv* env, const Multiname* m, AtomVector& argv) {
    Toplevel* toplevel = env->toplevel();
    VTable* vt = toplevel->vtableOf(argv.atoms()[0]);
    return toplevel->constructPropertyByMultiname(*m, argv.count - 1, argv.atoms(), vt);
}

} // namespace

const Multiname* aotStaticMultiname(MethodEnv* env, const AotBlockInfo* block, uint32_t k) {
    if (k >= block->staticMultinameIndices.size()) return nullptr;
    PoolObject* const pool = env->method()->pool();
    const bool own = pool->aotInfo == block;
    if (own && pool->aotStaticNames) [[likely]] {
        const Multiname* decoded = pool->aotStaticNames + k;
        if (decoded->flags() != 0) [[likely]]
            return decoded;
    }
    AotBlockSlots* slots = AotBlockSlots::of(env->core());
    if (own) pool->aotStaticNames = slots->staticMultinames(block);
    return slots->staticMultiname(block, k);
}

uint32_t aotFillBindingCache(Toplevel* toplevel, Traits* traits, const Multiname& m, AotBindingCache* cache) {
    const uint32_t b = toplevel->lookupBinding(traits, m);
    cache->traits = traits;
    // A site record may already have been scanned by this marking.
    HXgc::memberBarrier(&cache->traits, traits);
    cache->binding = b;
    cache->filled = true;
    cache->plainTableOffset = 0;
    return b;
}

namespace {

// Where a pool has no record k: each use takes all it needs from the
// record before any script can run again, so one cleared record per thread
// serves every such use.
template <typename Record>
Record* scratchRecord() {
    static thread_local Record scratch;
    scratch = Record();
    return &scratch;
}

} // namespace

AotBindingCache* aotMakeSiteBindingCache(PoolObject* pool, uint32_t k) {
    if (CallSiteCache* const sites = pool->ensureCallSites(); sites && k < sites->count())
        return &sites->records()[k].binding;
    return scratchRecord<AotBindingCache>();
}

AotNameCache* aotMakeSiteNameCache(PoolObject* pool, uint32_t k) {
    if (NameSiteCache* const sites = pool->ensureNameSites(); sites && k < sites->count())
        return &sites->records()[k];
    return scratchRecord<AotNameCache>();
}

AotLayoutRun* aotMakeSiteLayoutRun(PoolObject* pool, uint32_t k) {
    if (LayoutRunCache* const runs = pool->ensureLayoutRuns(); runs && k < runs->count())
        return &runs->records()[k];
    return scratchRecord<AotLayoutRun>();
}

namespace {

// Whether neither t nor a base binds a name in a public namespace.
bool bindsNoPublicName(Traits* t) {
    for (const TraitsBindings* b = t->getBindings(); b; b = b->base)
        for (const auto& item : b->table)
            if (item.second.ns && item.second.ns->isPublicNamespace()) return false;
    return true;
}

// Keeps the slot s of key in the plain Object type t's tables in cache.
void keepNameSlot(AotNameCache* cache, Traits* t, Atom key, uint32_t s) {
    if (!cache->traits) {
        cache->tableOffset = t->hashTableOffset;
        cache->bindsNoPublicName = bindsNoPublicName(t);
        cache->traits = t;
        // A site table may already have been scanned by this marking.
        HXgc::memberBarrier(&cache->traits, t);
    }
    const uint32_t set = AotNameCache::setOf(key);
    AotNameCacheEntry* const ways = &cache->entries[set];
    // The key's own entry, else a free one, else the set's next in turn.
    AotNameCacheEntry* e = nullptr;
    for (uint32_t w = 0; w < AotNameCache::kWays && !e; ++w)
        if (ways[w].key == key) e = &ways[w];
    for (uint32_t w = 0; w < AotNameCache::kWays && !e; ++w)
        if (ways[w].key == 0) e = &ways[w];
    if (!e) {
        uint8_t& next = cache->nextWay[set / AotNameCache::kWays];
        e = &ways[next];
        next = uint8_t((next + 1) % AotNameCache::kWays);
    }
    e->key = key;
    e->tableSlot = s;
    e->tableSizeAtLeast = InlineHashtable::sizeWordHolding(s);
}

// The key slot of the interned name's own dynamic property in the plain
// Object o's inline table, or ~0u (not a plain Object, a numeric name, a
// binding of the name, no such own property, a table elsewhere).
uint32_t plainOwnSlot(MethodEnv* env, ScriptObject* o, const Multiname* m, Atom key) {
    Traits* const t = o->traits();
    if (t->builtinType != BUILTIN_object || (t->flags & ScriptObject::kHeldTableFlag)) return ~0u;
    // A name of digits is kept as an integer key.
    if (o->normalizeKey(key) != key) return ~0u;
    if (m && binding::kindOf(env->toplevel()->lookupBinding(t, *m)) != binding::kNone) return ~0u;
    InlineHashtable* const table = o->dynamicTableIfAny();
    if (!table || table->capacity() == 0 ||
        reinterpret_cast<char*>(table) != reinterpret_cast<char*>(o) + t->hashTableOffset)
        return ~0u;
    Atom* const atoms = table->atoms();
    const uint32_t s = table->find(key, atoms, table->capacity());
    const Atom mask = table->keyMask();
    if ((atoms[s] & mask) != (key & mask) || atoms[s + 1] == 0) return ~0u;
    return s;
}

} // namespace

InlineHashtable* aotFillLayoutRun(MethodEnv* env, Atom receiver, AotLayoutRun* run, const uint32_t* names,
                                  uint32_t count, Atom** values) {
    ScriptObject* const o = QvmCore::atomToScriptObject(receiver);
    if (!o || count > AotLayoutRun::kMaxNames) return nullptr;
    Traits* const t = o->traits();
    // Only plain Objects are proved; any other receiver costs these tests.
    if (t->builtinType != BUILTIN_object || (t->flags & ScriptObject::kHeldTableFlag)) return nullptr;
    if (run->failedFills >= AotLayoutRun::kMaxFailedFills) return nullptr;
    const AotBlockInfo* const block = env->method()->pool()->aotInfo;
    uint32_t slots[AotLayoutRun::kMaxNames];
    Atom keys[AotLayoutRun::kMaxNames];
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; i++) {
        const Multiname* const m = block ? aotStaticMultiname(env, block, names[i]) : nullptr;
        if (!m || !m->getName() || m->isAttribute() || !ScriptObject::isValidDynamicName(*m)) return nullptr;
        keys[i] = pointerAtom(m->getName(), kStringType);
        slots[i] = plainOwnSlot(env, o, m, keys[i]);
        if (slots[i] == ~0u) {
            run->failedFills++;
            return nullptr;
        }
        highest = std::max(highest, slots[i]);
    }
    run->vtable = o->vtable();
    // A run record may already have been scanned by this marking.
    HXgc::memberBarrier(&run->vtable, run->vtable);
    run->tableOffset = t->hashTableOffset;
    run->sizeAtLeast = InlineHashtable::sizeWordHolding(highest);
    InlineHashtable* const table = o->dynamicTableIfAny();
    for (uint32_t i = 0; i < count; i++) {
        run->slots[i] = slots[i];
        run->keys[i] = keys[i];
        values[i] = table->atoms() + slots[i] + 1;
    }
    return table;
}

void aotNoteRuntimeName(MethodEnv* env, Atom receiver, const Multiname& m, AotNameCache* cache) {
    ScriptObject* const o = QvmCore::atomToScriptObject(receiver);
    if (!o || !m.getName() || m.isAttribute() || !ScriptObject::isValidDynamicName(m)) return;
    if (cache->traits && cache->traits != o->traits()) return;
    const Atom key = pointerAtom(m.getName(), kStringType);
    if (const uint32_t s = plainOwnSlot(env, o, &m, key); s != ~0u) keepNameSlot(cache, o->traits(), key, s);
}

namespace {

// The table of receiver holding the own dynamic property name at key slot
// k, which is kept in the cache, when receiver is a plain Object of the
// site's type that binds no public name and name a String (interned here)
// of no digits, '@' or '*' (which bind as other names); null otherwise (the
// general path answers then).
InlineHashtable* plainNamedTable(Atom receiver, Atom name, const Multiname& m, AotNameCache* cache,
                                 uint32_t& k) {
    if (!atomIsObject(receiver) || !atomIsString(name) || !cache->bindsNoPublicName || m.isAttribute())
        return nullptr;
    auto* const o = static_cast<ScriptObject*>(atomPtr(receiver));
    auto* s = static_cast<String*>(atomPtr(name));
    if (o->traits() != cache->traits || s->length() == 0) return nullptr;
    if (!s->isInterned()) {
        // A name built at run time ("item" + i): the key is its interned
        // form, which the general path would make too.
        s = o->core()->internStringObject(s);
        name = pointerAtom(s, kStringType);
    }
    const char16_t first = s->codeUnitAt(0);
    if (first == '@' || (first == '*' && s->length() == 1) || o->normalizeKey(name) != name) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + cache->tableOffset);
    if (table->capacity() == 0) return nullptr;
    Atom* const atoms = table->atoms();
    k = table->find(name, atoms, table->capacity());
    const Atom mask = table->keyMask();
    if ((atoms[k] & mask) != (name & mask) || atoms[k + 1] == 0) return nullptr;
    keepNameSlot(cache, cache->traits, name, k);
    return table;
}

} // namespace

Atom aotGetPropertyByRuntimeName(MethodEnv* env, Atom receiver, Atom name, Multiname& m,
                                 AotNameCache* cache) {
    uint32_t k;
    if (const InlineHashtable* table = plainNamedTable(receiver, name, m, cache, k))
        return table->atoms()[k + 1];
    Toplevel* const toplevel = env->toplevel();
    toplevel->bindLateBoundName(name, &m);
    const Atom value = toplevel->getPropertyByMultiname(receiver, m, toplevel->vtableOf(receiver));
    aotNoteRuntimeName(env, receiver, m, cache);
    return value;
}

void aotSetPropertyByRuntimeName(MethodEnv* env, Atom receiver, Atom name, Multiname& m, Atom value,
                                 AotNameCache* cache) {
    uint32_t k;
    // An own property that exists: its value replaced in place.
    if (InlineHashtable* table = plainNamedTable(receiver, name, m, cache, k))
        return aotStoreTableValue(table, k + 1, value);
    Toplevel* const toplevel = env->toplevel();
    toplevel->bindLateBoundName(name, &m);
    toplevel->setPropertyByMultiname(receiver, m, value, toplevel->vtableOf(receiver));
    aotNoteRuntimeName(env, receiver, m, cache);
}

int32_t aotInCached(MethodEnv* env, Atom name, Atom object, AotNameCache* cache) {
    uint32_t slot;
    if (aotNameCacheHit(object, name, cache, slot)) return 1;
    Toplevel* const toplevel = env->toplevel();
    const bool in = toplevel->hasPropertyIn(name, object) == trueAtom;
    // Only an interned String name is kept (what a later hit compares).
    if (in && atomIsString(name) && static_cast<String*>(atomPtr(name))->isInterned()) {
        ScriptObject* const o = QvmCore::atomToScriptObject(object);
        if (o && o->traits()->builtinType == BUILTIN_object &&
            (!cache->traits || cache->traits == o->traits())) {
            const Multiname m(static_cast<String*>(atomPtr(name)),
                              toplevel->core()->currentPublicNamespace());
            if (const uint32_t s = plainOwnSlot(env, o, &m, name); s != ~0u)
                keepNameSlot(cache, o->traits(), name, s);
        }
    }
    return int32_t(in);
}

namespace {

// The value word of a plain Object's own dynamic property of the site's
// name, or null (not a plain Object, a binding of the name, no such own
// property). Only the own table is read: a miss takes the general path,
// which goes on to the delegates.
Atom* plainObjectValue(MethodEnv* env, Atom r, const Multiname& m, AotBindingCache* cache) {
    ScriptObject* o = QvmCore::atomToScriptObject(r);
    if (!o) return nullptr;
    Traits* t = o->traits();
    if (t->builtinType != BUILTIN_object) return nullptr;
    const uint32_t b = cache->filled && cache->traits == t
                           ? cache->binding
                           : aotFillBindingCache(env->toplevel(), t, m, cache);
    if (binding::kindOf(b) != binding::kNone) return nullptr;
    if (cache->key == 0)
        cache->key = ScriptObject::isValidDynamicName(m)
                         ? o->normalizeKey(pointerAtom(m.getName(), kStringType))
                         : Atom(1);
    InlineHashtable* table = cache->key != 1 ? o->dynamicTableIfAny() : nullptr;
    // A table not made yet has no storage (capacity 0).
    if (!table || table->capacity() == 0) return nullptr;
    Atom* atoms = table->atoms();
    const uint32_t capacity = table->capacity();
    const Atom mask = table->keyMask();
    uint32_t s = cache->tableSlot;
    if (s >= capacity || (atoms[s] & mask) != (cache->key & mask)) {
        s = table->find(cache->key, atoms, capacity);
        if ((atoms[s] & mask) != (cache->key & mask)) return nullptr;
        cache->tableSlot = s;
        cache->tableSizeAtLeast = InlineHashtable::sizeWordHolding(s);
    }
    if (atoms[s + 1] == 0) return nullptr;
    // An inline table sits at the type's offset in every object of the type.
    if (!(t->flags & ScriptObject::kHeldTableFlag) && t->hashTableOffset <= UINT16_MAX) {
        cache->plainTableOffset = uint16_t(t->hashTableOffset);
        cache->tableSizeAtLeast = InlineHashtable::sizeWordHolding(s);
    }
    return &atoms[s + 1];
}

} // namespace

Atom aotGetPropertyCached(MethodEnv* env, Atom r, const Multiname& m, AotBindingCache* cache) {
    if (const Atom* v = plainObjectValue(env, r, m, cache)) return *v;
    Toplevel* toplevel = env->toplevel();
    VTable* vt = toplevel->vtableOf(r);
    // No binding on an object: its own dynamic lookup, as the Toplevel's
    // read does; anything else takes that read with the site's binding.
    const uint32_t b = aotCachedBinding(toplevel, vt ? vt->traits() : nullptr, m, cache);
    if (binding::kindOf(b) == binding::kNone)
        if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return o->getPropertyByMultiname(m);
    return toplevel->getPropertyWithBinding(r, m, vt, b);
}

void aotSetPropertyCached(MethodEnv* env, Atom r, const Multiname& m, Atom v, AotBindingCache* cache) {
    // An own property that exists: its value replaced in place, as the
    // table's own store does.
    if (Atom* slot = plainObjectValue(env, r, m, cache)) {
        InlineHashtable* table = QvmCore::atomToScriptObject(r)->dynamicTableIfAny();
        table->collector()->barrierStoreAtom(table->container(), slot, v);
        return;
    }
    Toplevel* toplevel = env->toplevel();
    VTable* vt = toplevel->vtableOf(r);
    toplevel->setPropertyWithBinding(r, m, v, vt,
                                     aotCachedBinding(toplevel, vt ? vt->traits() : nullptr, m, cache));
}

void setAotPropertyHooks(const AotPropertyHooks& hooks) {
    gHooks = hooks;
}
const AotPropertyHooks& aotPropertyHooks() {
    return gHooks;
}

// ---- getproperty

ScriptObject* aotGetProperty(MethodEnv* env, ScriptObject* r, const Multiname* m) {
    return QvmCore::atomToScriptObject(getStaticOnObject(env, r, *m));
}
ScriptObject* aotGetPropertyOnObjectAsPointer(MethodEnv* env, ScriptObject* r, const Multiname* m) {
    return QvmCore::atomToScriptObject(getStaticOnObject(env, checked(env, r), *m));
}
Atom aotGetPropertyOnObject(MethodEnv* env, ScriptObject* r, const Multiname* m) {
    return getStaticOnObject(env, checked(env, r), *m);
}
Atom aotGetPropertyOnAtom(MethodEnv* env, Atom r, const Multiname* m) {
    return getStatic(env, r, *m);
}
int32_t aotGetPropertyAsInt(MethodEnv* env, Atom r, const Multiname* m) {
    return env->core()->atomToInt32(getStatic(env, r, *m));
}
double aotGetPropertyAsNumber(MethodEnv* env, Atom r, const Multiname* m) {
    return env->core()->atomToNumber(getStatic(env, r, *m));
}
Atom aotGetPropertyWithNamespace(MethodEnv* env, ScriptObject* r, const Multiname* m, Atom ns) {
    return getStaticOnObject(env, r, withNamespace(env, m, ns));
}
Atom aotGetPropertyWithNamespaceChecked(MethodEnv* env, ScriptObject* r, const Multiname* m, Atom ns) {
    checked(env, r);
    return getStaticOnObject(env, r, withNamespace(env, m, ns));
}

Atom aotGetPropertyByName(MethodEnv* env, Atom r, String* name) {
    return getStatic(env, r, publicNameOf(env, name));
}
Atom aotGetPropertyByNameOnObject(MethodEnv* env, ScriptObject* r, String* name) {
    return getStaticOnObject(env, r, publicNameOf(env, name));
}
Atom aotGetPropertyByNameOnObjectChecked(MethodEnv* env, ScriptObject* r, String* name) {
    return getStaticOnObject(env, checked(env, r), publicNameOf(env, name));
}
double aotGetPropertyByNameAsNumber(MethodEnv* env, Atom r, String* name) {
    return env->core()->atomToNumber(aotGetPropertyByName(env, r, name));
}

Atom aotGetPropertyByAtomName(MethodEnv* env, const Multiname* m, Atom r, Atom name) {
    return getByAtom(env, m, r, name);
}
Atom aotGetPropertyByAtomNameOnScriptObject(MethodEnv* env, const Multiname* m, ScriptObject* r, Atom name) {
    return getByAtom(env, m, checked(env, r)->atom(), name);
}
Atom aotGetPropertyByAtomNameWithVectors(MethodEnv* env, const Multiname* m, ScriptObject* r, Atom name) {
    return getByAtom(env, m, objectAtom(r), name);
}

Atom aotGetPropertyByIndexOnAtom(MethodEnv* env, Atom r, int32_t i) {
    return getIntOnAtom(env, r, i);
}
Atom aotGetPropertyByUintIndexOnAtom(MethodEnv* env, Atom r, uint32_t i) {
    return getUintOnAtom(env, r, i);
}
int32_t aotGetPropertyByIndexAsInt(MethodEnv* env, Atom r, int32_t i) {
    return env->core()->atomToInt32(getIntOnAtom(env, r, i));
}
Atom aotGetPropertyByIndexChecked(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return getUintOnObject(env, checked(env, r), i);
}
Atom aotGetPropertyByIndex(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return getUintOnObject(env, r, i);
}
Atom aotGetIndexedPropertyChecked(MethodEnv* env, ScriptObject* r, int32_t i) {
    return getIntOnAtom(env, checked(env, r)->atom(), i);
}
Atom aotGetIndexedProperty(MethodEnv* env, ScriptObject* r, int32_t i) {
    return getIntOnAtom(env, r->atom(), i);
}
ScriptObject* aotGetPropertyByIndexAsObjectChecked(MethodEnv* env, ScriptObject* r, int32_t i) {
    return QvmCore::atomToScriptObject(getIntOnAtom(env, checked(env, r)->atom(), i));
}
ScriptObject* aotGetPropertyByIndexAsObject(MethodEnv* env, ScriptObject* r, int32_t i) {
    return QvmCore::atomToScriptObject(getIntOnAtom(env, r->atom(), i));
}
ScriptObject* aotGetPropertyByUintIndexAsObject(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return QvmCore::atomToScriptObject(getUintOnObject(env, r, i));
}
Atom aotGetPropertyByIndexWithVectors(MethodEnv* env, ScriptObject* r, int32_t i) {
    return getIntOnAtom(env, r->atom(), i);
}
Atom aotGetPropertyByUintIndex(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return getUintOnObject(env, r, i);
}
Atom aotGetPropertyByUintIndexChecked(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return getUintOnObject(env, checked(env, r), i);
}
Atom aotGetPropertyByNumberIndexChecked(MethodEnv* env, ScriptObject* r, double d) {
    return getNumberOnObject(env, checked(env, r), d);
}
Atom aotGetPropertyByNumberIndexOnScriptObject(MethodEnv* env, ScriptObject* r, double d) {
    return getNumberOnObject(env, checked(env, r), d);
}

// ---- setproperty

void aotSetPropertyAtom(MethodEnv* env, Atom r, const Multiname* m, Atom v) {
    setStatic(env, r, *m, v);
}
void aotSetPropertyInt(MethodEnv* env, Atom r, const Multiname* m, uint32_t v) {
    setStatic(env, r, *m, env->core()->uintToAtom(v));
}
void aotSetPropertyIntValueOnAtom(MethodEnv* env, Atom r, const Multiname* m, int32_t v) {
    setStatic(env, r, *m, env->core()->intToAtom(v));
}
void aotSetPropertyObjectOnAtom(MethodEnv* env, Atom r, const Multiname* m, ScriptObject* v) {
    setStatic(env, r, *m, objectAtom(v));
}
void aotSetPropertyStringOnAtom(MethodEnv* env, Atom r, const Multiname* m, String* v) {
    setStatic(env, r, *m, stringValue(v));
}
void aotSetPropertyBooleanOnAtom(MethodEnv* env, Atom r, const Multiname* m, int32_t v) {
    setStatic(env, r, *m, booleanValue(v));
}
void aotSetPropertyOnObject(MethodEnv* env, ScriptObject* r, const Multiname* m, Atom v) {
    setStaticOnObject(env, checked(env, r), *m, v);
}
void aotSetPropertyOnObjectNoCheck(MethodEnv* env, ScriptObject* r, const Multiname* m, Atom v) {
    setStaticOnObject(env, r, *m, v);
}
void aotSetPropertyStringOnObject(MethodEnv* env, ScriptObject* r, const Multiname* m, String* v) {
    setStaticOnObject(env, checked(env, r), *m, stringValue(v));
}
void aotSetPropertyObjectOnObject(MethodEnv* env, ScriptObject* r, const Multiname* m, ScriptObject* v) {
    setStaticOnObject(env, r, *m, objectAtom(v));
}

void aotSetPropertyByName(MethodEnv* env, Atom r, String* name, Atom v) {
    setStatic(env, r, publicNameOf(env, name), v);
}
void aotSetPropertyStringByName(MethodEnv* env, Atom r, String* name, String* v) {
    setStatic(env, r, publicNameOf(env, name), stringValue(v));
}
void aotSetPropertyIntByName(MethodEnv* env, Atom r, String* name, int32_t v) {
    setStatic(env, r, publicNameOf(env, name), env->core()->intToAtom(v));
}
void aotSetPropertyNumberByName(MethodEnv* env, Atom r, String* name, double v) {
    setStatic(env, r, publicNameOf(env, name), env->core()->doubleToAtom(v));
}
void aotSetPropertyBooleanByName(MethodEnv* env, Atom r, String* name, int32_t v) {
    setStatic(env, r, publicNameOf(env, name), booleanValue(v));
}
void aotSetPropertyObjectByName(MethodEnv* env, Atom r, String* name, ScriptObject* v) {
    setStatic(env, r, publicNameOf(env, name), objectAtom(v));
}
void aotSetPropertyObjectByNameOnObject(MethodEnv* env, ScriptObject* r, String* name, ScriptObject* v) {
    setStaticOnObject(env, r, publicNameOf(env, name), objectAtom(v));
}
void aotSetPropertyObjectByNameOnObjectChecked(MethodEnv* env, ScriptObject* r, String* name,
                                               ScriptObject* v) {
    setStaticOnObject(env, checked(env, r), publicNameOf(env, name), objectAtom(v));
}
void aotSetPropertyByNameOnObjectChecked(MethodEnv* env, ScriptObject* r, String* name, Atom v) {
    setStaticOnObject(env, checked(env, r), publicNameOf(env, name), v);
}
void aotSetPropertyStringByNameOnObject(MethodEnv* env, ScriptObject* r, String* name, String* v) {
    setStaticOnObject(env, r, publicNameOf(env, name), stringValue(v));
}
void aotSetPropertyBooleanByNameOnObject(MethodEnv* env, ScriptObject* r, String* name, int32_t v) {
    setStaticOnObject(env, r, publicNameOf(env, name), booleanValue(v));
}

void aotSetPropertyByAtomName(MethodEnv* env, const Multiname* m, Atom r, Atom name, Atom v) {
    setByAtom(env, m, r, name, v);
}
void aotSetPropertyObjectByAtomName(MethodEnv* env, const Multiname* m, Atom r, Atom name, ScriptObject* v) {
    setByAtom(env, m, r, name, objectAtom(v));
}
void aotSetPropertyStringByAtomName(MethodEnv* env, const Multiname* m, Atom r, Atom name, String* v) {
    setByAtom(env, m, r, name, stringValue(v));
}
void aotSetPropertyObjectByAtomNameOnObject(MethodEnv* env, const Multiname* m, ScriptObject* r, Atom name,
                                            ScriptObject* v) {
    setByAtom(env, m, checked(env, r)->atom(), name, objectAtom(v));
}
void aotSetPropertyObjectByAtomNameOnScriptObject(MethodEnv* env, const Multiname* m, ScriptObject* r,
                                                  Atom name, ScriptObject* v) {
    setByAtom(env, m, checked(env, r)->atom(), name, objectAtom(v));
}
void aotMultinameForObjectName(MethodEnv* env, ScriptObject* name, Multiname* m) {
    *m = runtimeNameOf(env, nullptr, objectAtom(name));
}
void aotSetPropertyByObjectName(MethodEnv* env, Atom r, ScriptObject* name, ScriptObject* v) {
    if (name && isDictionary(QvmCore::atomToScriptObject(r)))
        return QvmCore::atomToScriptObject(r)->setPropertyByName(name->atom(), objectAtom(v));
    Multiname m;
    aotMultinameForObjectName(env, name, &m);
    setStatic(env, r, m, objectAtom(v));
}

void aotSetPropertyByIndex(MethodEnv* env, ScriptObject* r, int32_t i, ScriptObject* v) {
    if (i >= 0) return setByIndex(env, r, uint32_t(i), objectAtom(v));
    setStaticOnObject(env, r, publicNameOf(env, env->core()->textOfInt(i)), objectAtom(v));
}
void aotSetPropertyByUintIndex(MethodEnv* env, ScriptObject* r, uint32_t i, Atom v) {
    setByIndex(env, r, i, v);
}
void aotSetPropertyByUintIndexChecked(MethodEnv* env, ScriptObject* r, uint32_t i, Atom v) {
    setByIndex(env, checked(env, r), i, v);
}
void aotSetPropertyObjectByUintIndexOnScriptObject(MethodEnv* env, ScriptObject* r, uint32_t i,
                                                   ScriptObject* v) {
    setByIndex(env, checked(env, r), i, objectAtom(v));
}
void aotSetPropertyByUintIndexOnAtom(MethodEnv* env, Atom r, uint32_t i, Atom v) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return setByIndex(env, o, i, v);
    setStatic(env, r, publicNameOf(env, env->core()->textOfUint(i)), v);
}
void aotSetPropertyByNumberIndexOnAtom(MethodEnv* env, Atom r, double d, Atom v) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(r); o && isIndexNumber(d))
        return setByIndex(env, o, uint32_t(d), v);
    setStatic(env, r, publicNameOf(env, env->core()->textOfNumber(d)), v);
}

// ---- initproperty

void aotInitPropertyAtom(MethodEnv* env, ScriptObject* r, const Multiname* m, Atom v) {
    initStatic(env, r, m, v);
}
void aotInitPropertyObject(MethodEnv* env, ScriptObject* r, const Multiname* m, ScriptObject* v) {
    initStatic(env, r, m, objectAtom(v));
}
void aotInitPropertyString(MethodEnv* env, ScriptObject* r, const Multiname* m, String* v) {
    initStatic(env, r, m, stringValue(v));
}
void aotInitPropertyNumber(MethodEnv* env, ScriptObject* r, const Multiname* m, double v) {
    initStatic(env, r, m, env->core()->doubleToAtom(v));
}
void aotInitPropertyBoolean(MethodEnv* env, ScriptObject* r, const Multiname* m, int32_t v) {
    initStatic(env, r, m, booleanValue(v));
}
void aotInitPropertyInt(MethodEnv* env, ScriptObject* r, const Multiname* m, int32_t v) {
    initStatic(env, r, m, env->core()->intToAtom(v));
}
void aotInitPropertyUint(MethodEnv* env, ScriptObject* r, const Multiname* m, uint32_t v) {
    initStatic(env, r, m, env->core()->uintToAtom(v));
}
void aotInitPropertyByUintIndex(MethodEnv* env, ScriptObject* r, uint32_t i, Atom v) {
    const Multiname m(env->core()->internUintText(i), env->core()->currentPublicNamespace());
    initStatic(env, r, &m, v);
}

// ---- delete, in, descendants

int32_t aotDeletePropertyByName(MethodEnv* env, Atom r, String* name) {
    Toplevel* toplevel = env->toplevel();
    return toplevel->deletePropertyByMultiname(r, publicNameOf(env, name), toplevel->vtableOf(r)) ? 1 : 0;
}
int32_t aotDeletePropertyByAtomName(MethodEnv* env, const Multiname* m, ScriptObject* r, Atom name) {
    checked(env, r);
    if (atomIsIntptr(name) && atomGetInt(name) >= 0)
        return r->deletePropertyByIndex(uint32_t(atomGetInt(name)));
    if (QvmCore::atomToScriptObject(name) && isDictionary(r)) return r->deletePropertyByName(name) ? 1 : 0;
    return env->toplevel()->deletePropertyByMultiname(r->atom(), runtimeNameOf(env, m, name), r->vtable())
               ? 1
               : 0;
}
int32_t aotDeletePropertyByUintIndex(MethodEnv* env, Atom r, uint32_t i) {
    Toplevel* toplevel = env->toplevel();
    VTable* vt = toplevel->vtableOf(r);
    if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return o->deletePropertyByIndex(i) ? 1 : 0;
    return toplevel->deletePropertyByMultiname(r, publicNameOf(env, env->core()->textOfUint(i)), vt) ? 1 : 0;
}
int32_t aotDeletePropertyByUintIndexOnScriptObject(MethodEnv* env, ScriptObject* r, uint32_t i) {
    return checked(env, r)->deletePropertyByIndex(i) ? 1 : 0;
}
int32_t aotDeletePropertyByNumberIndex(MethodEnv* env, ScriptObject* r, double d) {
    checked(env, r);
    if (isIndexNumber(d)) return r->deletePropertyByIndex(uint32_t(d)) ? 1 : 0;
    const Multiname m = publicNameOf(env, env->core()->textOfNumber(d));
    return env->toplevel()->deletePropertyByMultiname(r->atom(), m, r->vtable()) ? 1 : 0;
}

int32_t aotIn(MethodEnv* env, String* name, Atom object) {
    return aotInAtom(env, pointerAtom(publicNameOf(env, name).getName(), kStringType), object);
}
int32_t aotInUint(MethodEnv* env, uint32_t name, Atom object) {
    return aotInAtom(env, env->core()->uintToAtom(name), object);
}
int32_t aotInAtom(MethodEnv* env, Atom name, Atom object) {
    return env->toplevel()->hasPropertyIn(name, object) == trueAtom ? 1 : 0;
}

Atom aotGetDescendants(MethodEnv* env, ScriptObject* r, const Multiname* m) {
    return checked(env, r)->getDescendants(*m);
}

// ---- callproperty

Atom aotCallProperty(MethodEnv* env, const Multiname* m, uint32_t descriptor, const uint64_t* values) {
    return Atom(callStatic(env, m, descriptor, values, ReceiverForm::kAtom, CallResult::kAtom));
}
Atom aotCallPropertyOnObject(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                             const uint64_t* values) {
    return Atom(callStatic(env, m, descriptor, values, ReceiverForm::kObject, CallResult::kAtom));
}
void aotCallPropertyVoid(MethodEnv* env, const Multiname* m, uint32_t descriptor, const uint64_t* values) {
    callStatic(env, m, descriptor, values, ReceiverForm::kAtom, CallResult::kVoid);
}
void aotCallPropertyVoidOnObject(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                                 const uint64_t* values) {
    callStatic(env, m, descriptor, values, ReceiverForm::kObject, CallResult::kVoid);
}
int32_t aotCallPropertyBoolean(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                               const uint64_t* values) {
    return int32_t(callStatic(env, m, descriptor, values, ReceiverForm::kAtom, CallResult::kBoolean));
}
Atom aotCallPropertyOnNumber(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                             const uint64_t* values) {
    return Atom(callStatic(env, m, descriptor, values, ReceiverForm::kNumber, CallResult::kAtom));
}

// ---- construct

ScriptObject* aotConstructProperty(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                                   const uint64_t* values) {
    AtomVector argv(env, descriptor, values);
    return QvmCore::atomToScriptObject(constructStatic(env, m, argv));
}
Atom aotConstructPropertyAtom(MethodEnv* env, const Multiname* m, uint32_t descriptor,
                              const uint64_t* values) {
    AtomVector argv(env, descriptor, values);
    return constructStatic(env, m, argv);
}
ScriptObject* aotConstructPropertyTyped(MethodEnv* env, const Multiname* m, const uint8_t* descriptor,
                                        const uint64_t* values) {
    AtomVector argv(env, descriptor, values);
    return QvmCore::atomToScriptObject(constructStatic(env, m, argv));
}

namespace {

// Records the construction site when what construct did is exactly what the
// site's fast path does: make the instance through the class's creator,
// then run its initializer's entry. Closures of the builtin block's classes
// may override construct (String, Vector, Date ...), so only classes of
// other blocks are recorded; they construct generically.
void recordConstructSite(MethodEnv* env, PoolObject* pool, uint32_t k, ScriptObject* cls, Traits* expected,
                         ScriptObject* made) {
    if (!cls || !made || !expected) return;
    ClassClosure* c = cls->asClassClosure();
    if (!c || !c->traits() || c->traits()->pool() == env->core()->builtinPool) return;
    VTable* ivt = c->ivtable();
    if (!ivt || ivt->traits() != expected || made->traits() != expected) return;
    MethodEnv* init = ivt->init();
    if (!init || !init->method()->has(MethodInfo::kHasCompiledCode)) return;
    CallSiteRecord* site = aotCallSite(pool, k);
    if (site && !aotCallSiteMayChange(site)) return;
    aotRecordCallSite(pool, k, cls, init, aotMethodEntry(init, made));
}

template <typename Descriptor>
ScriptObject* constructRecording(MethodEnv* env, PoolObject* pool, uint32_t k, const Multiname* m,
                                 Descriptor descriptor, const uint64_t* values, ScriptObject* cls,
                                 Traits* expected) {
    AtomVector argv(env, descriptor, values);
    ScriptObject* made = QvmCore::atomToScriptObject(constructStatic(env, m, argv));
    recordConstructSite(env, pool, k, cls, expected, made);
    return made;
}

} // namespace

ScriptObject* aotConstructRecording(MethodEnv* env, PoolObject* pool, uint32_t k, const Multiname* m,
                                    uint32_t descriptor, const uint64_t* values, ScriptObject* cls,
                                    Traits* expected) {
    return constructRecording(env, pool, k, m, descriptor, values, cls, expected);
}
ScriptObject* aotConstructRecording(MethodEnv* env, PoolObject* pool, uint32_t k, const Multiname* m,
                                    const uint8_t* descriptor, const uint64_t* values, ScriptObject* cls,
                                    Traits* expected) {
    return constructRecording(env, pool, k, m, descriptor, values, cls, expected);
}

Atom aotConstructValue(MethodEnv* env, ScriptObject* constructor, uint32_t descriptor,
                       const uint64_t* values) {
    const int32_t n = ArgTypeDescriptor::count(descriptor);
    SlotArea area(env->core()->gc(), size_t(n) + 1);
    Atom* argv = reinterpret_cast<Atom*>(area.slots());
    if (!constructor) env->toplevel()->raiseTypeError(kInstantiateNonConstructorError);
    argv[0] = constructor->atom();
    unpackArgTypeVarargs(argv + 1, descriptor, env, values);
    return constructor->construct(n, argv);
}

} // namespace qvmplus
