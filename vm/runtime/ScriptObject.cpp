// The base script object: dynamic properties by name, index and multiname,
// the delegate chain, enumeration, default values, fixed slots, tracing and
// destruction.
#include "vm/runtime/ScriptObject.h"

#include <cstring>
#include <new>

#include "gc/GC-inline.h"
#include "gc/GCSampler.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {
constexpr uint32_t kInitialTableCapacity = 2;

inline String* asString(Atom a) {
    return static_cast<String*>(atomPtr(a));
}
inline Atom stringAtom(String* s) {
    return pointerAtom(s, kStringType);
}

inline ScriptObject* asObject(Atom a) {
    return static_cast<ScriptObject*>(atomPtr(a));
}

// The core's view of objects, installed when this file is linked in.
const ObjectOps kObjectOps = {
    [](Atom a) { return asObject(a)->toPrimitiveNumberHint(); },
    [](Atom a) { return asObject(a)->toPrimitiveStringHint(); },
    [](const void* o, PrintWriter& w) -> PrintWriter& {
        return static_cast<const ScriptObject*>(o)->describe(w);
    },
    [](Atom a) { return asObject(a)->builtinTypeCode(); },
    [](Atom a, const Traits* t) { return asObject(a)->isSubtypeOf(t); },
    [](Atom a) { return asObject(a)->xmlNode(); },
};
[[maybe_unused]] const bool kObjectOpsInstalled = (ObjectOps::install(&kObjectOps), true);
} // namespace

// ---- Construction, allocation, tracing, destruction

void* ScriptObject::allocate(VTable* vtable, size_t nativeSize) {
    Traits* t = vtable->traits();
    const size_t extra = t && t->totalSize > t->nativeSize() ? t->totalSize - t->nativeSize() : 0;
    HXgc::GC* gc = HXgc::GC::collectorOf(vtable);
    const uint32_t size = uint32_t(nativeSize + extra);
    // Counted blocks come back from the collector as they were freed: the
    // slot area and the table words must start zeroed. A small object
    // clears its whole item with fixed-size stores.
    if (HXgc::GCAlloc* alloc = gc->allocatorFor(size, kAllocFlags);
        alloc && !(gc->sampler && gc->sampler->samplePending)) {
        void* memory = alloc->allocItem(kAllocFlags);
        alloc->zeroItem(memory);
        return memory;
    }
    void* memory = gc->allocate(size, kAllocFlags);
    std::memset(memory, 0, size);
    return memory;
}

// Flattened: the allocator's fast path, the constructor and the counting
// barrier of the delegate in one body, as most objects are made here. The
// table's own allocator spares the size and its class on every object.
__attribute__((flatten)) ScriptObject* ScriptObject::create(VTable* vtable, ScriptObject* delegate,
                                                            int32_t capacity) {
    if (ScriptObject* o = createFromTableAllocator(vtable, delegate)) [[likely]] {
        if (capacity != 0) o->makeTable(capacity);
        return o;
    }
    return createSlow(vtable, delegate, capacity);
}

[[gnu::noinline]] ScriptObject* ScriptObject::createSlow(VTable* vtable, ScriptObject* delegate,
                                                         int32_t capacity) {
    if (!vtable->instanceAllocator())
        if (Traits* t = vtable->traits(); t && t->isResolved()) {
            const size_t extra = t->totalSize > t->nativeSize() ? t->totalSize - t->nativeSize() : 0;
            vtable->setInstanceAllocator(HXgc::GC::collectorOf(vtable)->allocatorFor(
                uint32_t(sizeof(ScriptObject) + extra), kAllocFlags));
        }
    return new (allocate(vtable, sizeof(ScriptObject))) ScriptObject(vtable, delegate, capacity);
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate) {
    // This object is the start of its managed item, so the barriers take it
    // as the container instead of finding it from the members' addresses.
    vtable_.setIn(this, vtable);
    delegate_.setIn(this, delegate);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (gc->sampler) [[unlikely]]
        gc->sampler->recordObjectType(this, reinterpret_cast<uintptr_t>(vtable));
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate, int32_t capacity)
    : ScriptObject(vtable, delegate) {
    if (capacity != 0) makeTable(capacity);
}

void ScriptObject::makeTable(int32_t capacity) {
    if (isDynamic() && !(traits()->flags & kHeldTableFlag)) {
        InlineHashtable* table = dynamicTableIfAny();
        HXgc::GC* gc = HXgc::GC::collectorOf(this);
        // A table made for one or two pairs is full with its first key and
        // would grow at once: it starts at the size that growth gives it,
        // where that key lands in the same slot.
        table->initialize(gc, capacity < 3 ? 3 : capacity);
        table->setDontEnumSupport();
        if (gc->sampler) gc->sampler->dynamicTableCreated(this, table);
    }
}

ScriptObject::~ScriptObject() {
    // A sweep finalizes the dead in no particular order: when the type died
    // with the object its slot layout may be gone already, and what the slots
    // and the table hold is left to the sweep.
    Traits* t = traits();
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    // A sweep's dead globals left the core's list as it began.
    if (t && !gc->collecting && t->positionKind() == Traits::kScript && gc->core)
        static_cast<QvmCore*>(static_cast<StringCore*>(gc->core))->leaveScriptGlobal(this);
    if (t && !(gc->collecting && !HXgc::GC::isMarked(t)) && !t->instancesReleaseNothing()) {
        if (t->hasCountedSlots()) clearSlotArea();
        // A held table is its HeapHashtable's to destroy.
        if (t->hashTableOffset && !(t->flags & kHeldTableFlag)) {
            InlineHashtable* table = dynamicTableIfAny();
            if (table->capacity()) table->destroy();
        }
    }
    delegate_.clear();
}

bool ScriptObject::gcTrace(HXgc::GC* gc, size_t) {
    vtable_.trace(gc);
    delegate_.trace(gc);
    traceSlotArea(gc);
    if (InlineHashtable* table = dynamicTableIfAny(); table && table->capacity())
        gc->tracePointer(table->container());
    // The held table's own object too: a subclass that also traces it
    // costs nothing, one that forgets it would lose it.
    if (Traits* t = traits(); t && t->hashTableOffset && (t->flags & kHeldTableFlag))
        gc->tracePointer(*heldTableSlot());
    return false;
}

Toplevel* ScriptObject::toplevel() const {
    return vtable_->toplevel();
}
QvmCore* ScriptObject::core() const {
    return vtable_->toplevel()->core();
}

bool ScriptObject::isDynamic() const {
    Traits* t = traits();
    return t && (t->flags & Traits::kDynamic) && t->hashTableOffset != 0;
}

bool ScriptObject::isSubtypeOf(const Traits* t) const {
    Traits* mine = traits();
    if (!t) return true;
    return mine && mine->isSubtypeOf(const_cast<Traits*>(t));
}

// The slot-area words that hold counted references (a String, Namespace or
// object pointer, or an atom), from the Traits' counted-slot bits: tracing
// and destruction read no bindings, which may have to be rebuilt.
template <class Visit>
static void forEachCountedSlot(ScriptObject* o, Traits* t, Visit&& visit) {
    if (!t || !t->hasCountedSlots()) return;
    char* area = reinterpret_cast<char*>(o) + t->nativeSize();
    const uint32_t words = (t->totalSize - t->nativeSize()) / 4;
    for (uint32_t w = 0; w < words; ++w)
        if (t->isCountedSlotWord(w)) visit(reinterpret_cast<uintptr_t*>(area + 4 * w));
}

void ScriptObject::traceSlotArea(HXgc::GC* gc) {
    forEachCountedSlot(this, traits(), [gc](uintptr_t* p) {
        // A pointer slot holds an untagged pointer; an atom slot an atom.
        if ((*p & 7) == 0)
            gc->tracePointer(reinterpret_cast<void*>(*p));
        else
            gc->traceAtom(*p);
    });
}

void ScriptObject::clearSlotArea() {
    const bool countedAtoms = !holdsUncountedAtomSlots();
    forEachCountedSlot(this, traits(), [countedAtoms](uintptr_t* p) {
        if ((*p & 7) == 0)
            HXgc::GC::clearRCSlot(p);
        else if (countedAtoms)
            HXgc::GC::clearAtomSlot(p);
        else
            *p = 0;
    });
}

bool ScriptObject::holdsUncountedAtomSlots() const {
    const Traits* t = traits();
    return t && t->positionKind() == Traits::kScript;
}

void ScriptObject::pinAtomSlotReferents(ScriptObject* global) {
    forEachCountedSlot(global, global->traits(), [](uintptr_t* p) {
        // A typed slot's untagged pointer is counted as usual.
        if ((*p & 7) == 0) return;
        if (const void* r = HXgc::detail::countedReferent(*p)) {
            uint32_t& word = HXgc::RCObject::compositeOf(r);
            if (word != 0) word |= HXgc::RCObject::kPinned;
        }
    });
}

// ---- The dynamic table

HeapHashtable** ScriptObject::heldTableSlot() const {
    return reinterpret_cast<HeapHashtable**>(reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) +
                                             traits()->hashTableOffset);
}

InlineHashtable* ScriptObject::dynamicTableIfAny() const {
    Traits* t = traits();
    if (!t || !t->hashTableOffset) return nullptr;
    if (t->flags & kHeldTableFlag) {
        HeapHashtable* held = *heldTableSlot();
        return held ? held->getTable() : nullptr;
    }
    return reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) +
                                              t->hashTableOffset);
}

InlineHashtable* ScriptObject::getDynamicTable() {
    Traits* t = traits();
    if (t->flags & kHeldTableFlag) {
        HeapHashtable** slot = heldTableSlot();
        if (!*slot) {
            HXgc::GC* gc = HXgc::GC::collectorOf(this);
            gc->barrierStore(this, slot, HeapHashtable::create(gc, kInitialTableCapacity));
            if (gc->sampler) gc->sampler->dynamicTableCreated(this, (*slot)->getTable());
        }
        return (*slot)->getTable();
    }
    auto* table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(this) + t->hashTableOffset);
    if (table->capacity() == 0) {
        HXgc::GC* gc = HXgc::GC::collectorOf(this);
        table->initialize(gc, kInitialTableCapacity);
        table->setDontEnumSupport();
        if (gc->sampler) gc->sampler->dynamicTableCreated(this, table);
    }
    return table;
}

bool ScriptObject::getOwnDynamicProperty(Atom key, Atom* value) {
    InlineHashtable* table = getDynamicTable();
    const Atom* atoms = table->atoms();
    const uint32_t slot = table->find(key, atoms, table->capacity());
    const Atom k = atoms[slot], v = atoms[slot + 1];
    if (k == 0 || v == 0 || (k & table->keyMask()) != (key & table->keyMask())) return false;
    *value = v;
    return true;
}

Atom ScriptObject::normalizeKey(Atom name) const {
    if (!atomIsString(name)) return name;
    String* s = asString(name);
    if (Atom i = s->toIntegerAtom()) return i;
    // Tables hash names by identity: a name that is not interned would
    // make a second entry for the same text.
    return s->isInterned() ? name : stringAtom(core()->internStringObject(s));
}

// ---- By name

Atom ScriptObject::getPropertyFromDelegates(Atom name, ScriptObject* first, const Traits* type) {
    if (first) {
        const Atom key = normalizeKey(name);
        for (ScriptObject* o = first; o; o = o->getDelegate()) {
            Atom v;
            if (o->traits()->hashTableOffset && o->getOwnDynamicProperty(key, &v)) return v;
        }
    }
    QvmCore* c = core();
    Multiname m(c->atomToString(name), c->publicNamespaces()->nsAt(QvmCore::kApiVmInternal));
    toplevel()->raiseReferenceErrorOnType(kPropertyNotFoundError, &m, type);
}

Atom ScriptObject::getPropertyByName(Atom name) {
    if (!isDynamic()) return getPropertyFromDelegates(name, getDelegate(), traits());
    const Atom key = normalizeKey(name);
    for (ScriptObject* o = this; o; o = o->getDelegate()) {
        Atom v;
        if (o->traits()->hashTableOffset && o->getOwnDynamicProperty(key, &v)) return v;
    }
    return undefinedAtom;
}

Multiname ScriptObject::newestPublicName(String* name) const {
    return Multiname(name, core()->publicNamespaces()->nsAt(QvmCore::kApiVmInternal));
}

void ScriptObject::raiseSealedWriteError(Atom name) {
    Multiname m = newestPublicName(core()->atomToInternedString(name));
    raiseSealedWriteError(m);
}

void ScriptObject::raiseSealedWriteError(const Multiname& m) {
    toplevel()->raiseReferenceErrorOnType(kCannotCreatePropertyError, &m, traits());
}

void ScriptObject::setPropertyByName(Atom name, Atom value) {
    if (!isDynamic()) raiseSealedWriteError(name);
    getDynamicTable()->add(normalizeKey(name), value, toplevel());
}

bool ScriptObject::deletePropertyByName(Atom name) {
    if (!isDynamic()) return false;
    getDynamicTable()->remove(normalizeKey(name));
    return true;
}

bool ScriptObject::hasPropertyByName(Atom name) {
    if (!isDynamic()) return false;
    return getDynamicTable()->contains(normalizeKey(name));
}

bool ScriptObject::isEnumerableByName(Atom name) {
    if (!isDynamic()) return false;
    return getDynamicTable()->isEnumerable(normalizeKey(name));
}

void ScriptObject::setEnumerableByName(Atom name, bool enumerable) {
    if (!isDynamic()) raiseSealedWriteError(name);
    getDynamicTable()->setEnumerable(normalizeKey(name), enumerable);
}

// ---- By multiname

bool ScriptObject::isValidDynamicName(const Multiname& m) {
    if (m.isAttribute() || m.isRuntimeName()) return false;
    if (!m.getName()) return false;
    if (m.isNsset()) {
        NamespaceSet* set = m.getNsset();
        return set && set->containsAnyPublicNamespace();
    }
    Namespace* ns = m.singleNamespace();
    return ns && ns->isPublicNamespace();
}

Atom ScriptObject::getPropertyByMultiname(const Multiname& m) {
    if (isValidDynamicName(m)) return getPropertyByName(stringAtom(m.getName()));
    toplevel()->raiseReferenceErrorOnType(m.isNsset() ? kPropertyNotFoundNsSetError : kPropertyNotFoundError,
                                          &m, traits());
}

void ScriptObject::setPropertyByMultiname(const Multiname& m, Atom value) {
    if (isDynamic() && isValidDynamicName(m)) return setPropertyByName(stringAtom(m.getName()), value);
    raiseSealedWriteError(m);
}

bool ScriptObject::deletePropertyByMultiname(const Multiname& m) {
    if (!isDynamic()) return false;
    return isValidDynamicName(m) && deletePropertyByName(stringAtom(m.getName()));
}

bool ScriptObject::hasPropertyByMultiname(const Multiname& m) {
    if (!isDynamic()) return false;
    return isValidDynamicName(m) && hasPropertyByName(stringAtom(m.getName()));
}

Atom ScriptObject::getDescendants(const Multiname&) {
    toplevel()->raiseTypeError1(kDescendantsNotSupportedError, core()->typeDisplayName(traits()));
}

Atom ScriptObject::callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) {
    const Atom f = getPropertyByMultiname(m);
    ScriptObject* fo = QvmCore::atomToScriptObject(f);
    if (!fo) toplevel()->raiseTypeError1(kNotAFunctionError, core()->multinameDisplayName(&m));
    argv[0] = atom();
    return fo->call(argc, argv);
}

// ---- By index

Atom ScriptObject::getPropertyByIndex(uint32_t i) {
    QvmCore* c = core();
    String* text = nullptr;
    if (i < kMaxIntegerKeyIndex) {
        if (isDynamic()) {
            const Atom key = c->uintToAtom(i);
            for (ScriptObject* o = this; o; o = o->getDelegate()) {
                Atom v;
                if (o->traits()->hashTableOffset && o->getOwnDynamicProperty(key, &v)) return v;
            }
            return undefinedAtom;
        }
        // No table can hold a name that was never interned.
        if (!c->findInternedUint(i, &text)) return undefinedAtom;
        return getPropertyFromDelegates(stringAtom(text), getDelegate(), traits());
    }
    if (!c->findInternedUint(i, &text)) return undefinedAtom;
    return getPropertyByName(stringAtom(text));
}

void ScriptObject::setPropertyByIndex(uint32_t i, Atom value) {
    QvmCore* c = core();
    if (i >= kMaxIntegerKeyIndex) return setPropertyByName(stringAtom(c->internUintText(i)), value);
    if (!isDynamic()) raiseSealedWriteError(newestPublicName(c->internUintText(i)));
    getDynamicTable()->add(c->uintToAtom(i), value, toplevel());
}

bool ScriptObject::deletePropertyByIndex(uint32_t i) {
    if (i >= kMaxIntegerKeyIndex) return deletePropertyByName(stringAtom(core()->internUintText(i)));
    if (!isDynamic()) return false;
    getDynamicTable()->remove(core()->uintToAtom(i));
    return true;
}

bool ScriptObject::hasPropertyByIndex(uint32_t i) {
    if (i >= kMaxIntegerKeyIndex) return hasPropertyByName(stringAtom(core()->internUintText(i)));
    if (!isDynamic()) return false;
    return getDynamicTable()->contains(core()->uintToAtom(i));
}

// ---- Default value

Atom ScriptObject::callByName(String* name) {
    Toplevel* t = toplevel();
    Multiname m(name, core()->currentPublicNamespace());
    const uint32_t b = t->lookupBinding(traits(), m);
    Atom argv[1] = {atom()};
    return t->callPropertyByBinding(atom(), m, 0, argv, vtable(), b);
}

Atom ScriptObject::toPrimitiveNumberHint() {
    QvmCore* c = core();
    Atom r = callByName(c->kstr_valueOf);
    if (atomKind(r) != kObjectType) return r;
    r = callByName(c->kstr_toString);
    if (atomKind(r) != kObjectType) return r;
    toplevel()->raiseTypeError1(kConvertToPrimitiveError, c->typeDisplayName(traits()));
}

String* ScriptObject::toPrimitiveStringHint() {
    QvmCore* c = core();
    Atom r = callByName(c->kstr_toString);
    if (atomKind(r) != kObjectType) return c->atomToString(r);
    r = callByName(c->kstr_valueOf);
    if (atomKind(r) != kObjectType) return c->atomToString(r);
    toplevel()->raiseTypeError1(kConvertToPrimitiveError, c->typeDisplayName(traits()));
}

// ---- Call, construct, type arguments

Atom ScriptObject::call(int32_t, Atom*) {
    Multiname m = newestPublicName(core()->kstr_value);
    toplevel()->raiseTypeError1(kNotAFunctionError, core()->multinameDisplayName(&m));
}

Atom ScriptObject::construct(int32_t, Atom*) {
    toplevel()->raiseTypeError(kInstantiateNonConstructorError);
}

Atom ScriptObject::applyTypeArguments(int32_t, Atom*) {
    toplevel()->raiseTypeError(kNonParameterizedTypeError);
}

// ---- Enumeration

int32_t ScriptObject::enumNextIndex(int32_t index) {
    if (!isDynamic()) return 0;
    return getDynamicTable()->nextEnumIndex(index);
}

Atom ScriptObject::enumName(int32_t index) {
    if (!isDynamic()) return nullStringAtom;
    const Atom k = getDynamicTable()->nthEnumerableKey(index);
    return k < 5 ? nullStringAtom : k;
}

Atom ScriptObject::enumValue(int32_t index) {
    if (!isDynamic()) return undefinedAtom;
    InlineHashtable* table = getDynamicTable();
    if (table->nthEnumerableKey(index) < 5) return nullStringAtom;
    return table->nthEnumerableValue(index);
}

// ---- Text, length, memory

String* ScriptObject::toString() {
    QvmCore* c = core();
    return c->joinStrings(c->joinStrings(c->stringFromStaticLatin1("[object "), traitsBareName(c, traits())),
                          c->stringFromStaticLatin1("]"));
}

PrintWriter& ScriptObject::describe(PrintWriter& writer) const {
    Traits* t = traits();
    if (t && t->name)
        writer.writeCString(t->displayName().c_str());
    else
        writer.writeCString("{}");
    return writer.writeChar('@').writeHex64(uint64_t(atom()));
}

uint32_t ScriptObject::getLength() {
    Multiname m = newestPublicName(core()->kstr_length);
    return uint32_t(core()->atomToInt32(toplevel()->getPropertyByMultiname(atom(), m, vtable())));
}

void ScriptObject::setLength(uint32_t length) {
    Multiname m = newestPublicName(core()->kstr_length);
    toplevel()->setPropertyByMultiname(atom(), m, core()->uintToAtom(length), vtable());
}

uint64_t ScriptObject::memorySize() {
    Traits* t = traits();
    uint64_t size = t ? t->totalSize : sizeof(ScriptObject);
    if (!isDynamic()) return size;
    if (t->flags & kHeldTableFlag) {
        if (HeapHashtable* held = *heldTableSlot()) size += held->bytesUsed();
        return size;
    }
    InlineHashtable* table = getDynamicTable();
    size += uint64_t(table->slotsAllocated()) * sizeof(Atom);
    return size;
}

void ScriptObject::visitStorage(HXgc::IMemorySampler* sampler) {
    if (!sampler || !isDynamic()) return;
    if (InlineHashtable* table = dynamicTableIfAny()) sampler->dynamicTableCreated(this, table);
}

// ---- Fixed slots

Atom ScriptObject::readSlotAtom(uint32_t slot) {
    TraitsBindings::Slot s;
    s.word = traits()->slotWord(slot);
    char* p = reinterpret_cast<char*>(this) + s.offset();
    switch (s.storage()) {
    case SlotStorage::kAtom:
        return *reinterpret_cast<Atom*>(p);
    case SlotStorage::kString:
        return reinterpret_cast<Atom>(*reinterpret_cast<void**>(p)) | kStringType;
    case SlotStorage::kNamespace:
        return reinterpret_cast<Atom>(*reinterpret_cast<void**>(p)) | kNamespaceType;
    case SlotStorage::kInt:
        return core()->intToAtom(*reinterpret_cast<int32_t*>(p));
    case SlotStorage::kUint:
        return core()->uintToAtom(*reinterpret_cast<uint32_t*>(p));
    case SlotStorage::kBoolean:
        return (Atom(*reinterpret_cast<int32_t*>(p) != 0) << 3) | kBooleanType;
    case SlotStorage::kDouble: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return core()->doubleToAtom(d);
    }
    default:
        return reinterpret_cast<Atom>(*reinterpret_cast<void**>(p)) | kObjectType;
    }
}

void ScriptObject::storeSlotCoerced(uint32_t slot, Atom v) {
    storeSlotCoerced(slot, v, traits()->getBindings());
}

void ScriptObject::storeSlotCoerced(uint32_t slot, Atom v, const TraitsBindings* bindings) {
    const TraitsBindings::Slot& s = bindings->slots[slot];
    char* p = reinterpret_cast<char*>(this) + s.offset();
    QvmCore* c = core();
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    switch (s.storage()) {
    case SlotStorage::kAtom:
        if (v == undefinedAtom && s.type && s.type->builtinType != BUILTIN_void) v = nullObjectAtom;
        if (holdsUncountedAtomSlots()) {
            if (HXgc::detail::atomCarriesPointer(v)) gc->barrierHit(this);
            *reinterpret_cast<Atom*>(p) = v;
            return;
        }
        gc->barrierStoreAtom(this, reinterpret_cast<uintptr_t*>(p), v);
        return;
    case SlotStorage::kInt:
    case SlotStorage::kUint:
        *reinterpret_cast<int32_t*>(p) = c->atomToInt32(v);
        return;
    case SlotStorage::kBoolean:
        *reinterpret_cast<int32_t*>(p) = QvmCore::atomToBool(v) ? 1 : 0;
        return;
    case SlotStorage::kDouble: {
        const double d = c->atomToNumber(v);
        std::memcpy(p, &d, sizeof d);
        return;
    }
    default:
        break;
    }
    void* target = nullptr;
    if (v >= 5) {
        if (s.storage() == SlotStorage::kString) {
            target = c->atomToString(v);
        } else if (s.storage() == SlotStorage::kNamespace) {
            if (!atomIsNamespace(v))
                toplevel()->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(c, v),
                                            c->typeDisplayName(s.type));
            target = atomPtr(v);
        } else {
            ScriptObject* o = QvmCore::atomToScriptObject(v);
            if (!o || !o->isSubtypeOf(s.type))
                toplevel()->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(c, v),
                                            c->typeDisplayName(s.type));
            target = o;
        }
    }
    gc->barrierStoreRC(this, p, target);
}

ScriptObject* ScriptObject::slotObject(uint32_t slot) {
    const TraitsBindings::Slot& s = traits()->getBindings()->slots[slot];
    char* p = reinterpret_cast<char*>(this) + s.offset();
    if (s.storage() == SlotStorage::kAtom) return QvmCore::atomToScriptObject(*reinterpret_cast<Atom*>(p));
    if (s.storage() == SlotStorage::kObject) return *reinterpret_cast<ScriptObject**>(p);
    return nullptr;
}

} // namespace qvmplus
