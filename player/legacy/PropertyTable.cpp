// Property tables and their records.
#include "player/legacy/PropertyTable.h"

#include <new>

#include "gc/GC.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/PropertyRecord.h"

namespace player {

// ---- Records

PropertyRecord* PropertyRecord::create(HXgc::GC* gc) {
    // Not finalized: the object that holds the table releases the atoms,
    // and a record dying with it in one sweep stays readable meanwhile.
    void* memory = gc->allocate(sizeof(PropertyRecord),
                                HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kZero);
    return memory ? new (memory) PropertyRecord() : nullptr;
}

bool PropertyRecord::gcTrace(HXgc::GC* gc, size_t) {
    traceScriptAtom(gc, watchCallback);
    traceScriptAtom(gc, watchData);
    traceScriptAtom(gc, getter);
    traceScriptAtom(gc, setter);
    return false;
}

void PropertyRecord::noteStore() {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (gc->marking) gc->barrierHit(this);
}

void PropertyRecord::setWatch(ScriptAtom callback, ScriptAtom data) {
    ScriptAtom::assignCounted(&watchCallback, callback.unboxed());
    ScriptAtom::assignCounted(&watchData, data.unboxed());
    noteStore();
}

void PropertyRecord::setAccessors(ScriptAtom g, ScriptAtom s) {
    ScriptAtom::assignCounted(&getter, g.unboxed());
    ScriptAtom::assignCounted(&setter, s.unboxed());
    noteStore();
}

bool PropertyRecord::clearAccessors() {
    ScriptAtom::release(&getter);
    ScriptAtom::release(&setter);
    return watchCallback.isUndefined();
}

void PropertyRecord::releaseAll() {
    ScriptAtom::release(&watchCallback);
    ScriptAtom::release(&watchData);
    ScriptAtom::release(&getter);
    ScriptAtom::release(&setter);
}

// ---- The table

PropertyTable* PropertyTable::create(HXgc::GC* gc) {
    void* memory =
        gc->allocate(sizeof(PropertyTable), HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kZero);
    if (!memory) return nullptr;
    auto* table = new (memory) PropertyTable();
    if (!table->map_.init(gc, kInitialCapacity)) return nullptr;
    return table;
}

bool PropertyTable::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(map_.entries());
    return false;
}

PropertyRecord* PropertyTable::find(StringRep16* name, bool caseSensitive) const {
    uintptr_t value = 0;
    return map_.find(name, caseSensitive, value) ? reinterpret_cast<PropertyRecord*>(value) : nullptr;
}

void PropertyTable::insert(HXgc::GC* gc, StringRep16* name, PropertyRecord* record, bool caseSensitive) {
    map_.insert(gc, name, reinterpret_cast<uintptr_t>(record), caseSensitive);
}

bool PropertyTable::remove(HXgc::GC* gc, StringRep16* name, bool caseSensitive) {
    PropertyRecord* record = find(name, caseSensitive);
    if (!record) return false;
    record->releaseAll();
    return map_.remove(gc, name, caseSensitive);
}

void PropertyTable::releaseAll() {
    const AtomMap::Entry* entries = map_.entries();
    for (uint32_t i = 0; entries && i < map_.capacity(); ++i)
        if (entries[i].key > 1 && entries[i].value)
            reinterpret_cast<PropertyRecord*>(entries[i].value)->releaseAll();
}

} // namespace player
