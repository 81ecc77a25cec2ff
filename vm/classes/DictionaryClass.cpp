#include "vm/classes/DictionaryClass.h"

#include "gc/GCWeakRef.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/String.h"
#include "vm/core/WeakKeyHashtable.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

DictionaryClass::DictionaryClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    itraits()->flags |= ScriptObject::kHeldTableFlag;
    registerClassObject(this, RegisteredClass::kDictionary);
}

ScriptObject* DictionaryClass::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(DictionaryObject))) DictionaryObject(vt, cls->prototype());
}

namespace {

// The pointer word that holds the table, at the Traits' dynamic-table offset.
HeapHashtable** tableSlot(DictionaryObject* d) {
    return reinterpret_cast<HeapHashtable**>(reinterpret_cast<char*>(d) + d->traits()->hashTableOffset);
}

} // namespace

void DictionaryObject::init(bool weakKeys) {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    HeapHashtable* table = weakKeys ? WeakKeyHashtable::create(gc, 2) : HeapHashtable::create(gc, 2);
    gc->barrierStore(this, tableSlot(this), table);
}

HeapHashtable* DictionaryObject::getTable() {
    HeapHashtable** slot = tableSlot(this);
    if (!*slot) {
        HXgc::GC* gc = HXgc::GC::collectorOf(this);
        gc->barrierStore(this, slot, HeapHashtable::create(gc, 2));
        if (gc->sampler) gc->sampler->dynamicTableCreated(this, (*slot)->getTable());
    }
    return *slot;
}

Atom DictionaryObject::getPropertyByName(Atom name) {
    if (!atomIsObject(name)) return ScriptObject::getPropertyByName(name);
    return getTable()->get(name);
}

void DictionaryObject::setPropertyByName(Atom name, Atom value) {
    if (!atomIsObject(name)) return ScriptObject::setPropertyByName(name, value);
    getTable()->add(name, value);
}

bool DictionaryObject::deletePropertyByName(Atom name) {
    if (!atomIsObject(name)) return ScriptObject::deletePropertyByName(name);
    getTable()->remove(name);
    return true;
}

bool DictionaryObject::hasPropertyByName(Atom name) {
    if (!atomIsObject(name)) return ScriptObject::hasPropertyByName(name);
    return getTable()->contains(name);
}

int32_t DictionaryObject::enumNextIndex(int32_t index) {
    return getTable()->nextEnumIndex(index);
}

Atom DictionaryObject::enumName(int32_t index) {
    HeapHashtable* table = getTable();
    const Atom k = table->getTable()->nthEnumerableKey(index);
    if (k < 5) return nullStringAtom;
    if (atomIsDoublePointer(k) && table->hasWeakKeys()) {
        auto* ref = static_cast<HXgc::GCWeakRef*>(atomPtr(k));
        const void* object = ref->get<void>();
        return object ? pointerAtom(object, kObjectType) : undefinedAtom;
    }
    return k;
}

Atom DictionaryObject::enumValue(int32_t index) {
    return getTable()->getTable()->nthEnumerableValue(index);
}

} // namespace qvmplus
