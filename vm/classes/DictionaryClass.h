// Dictionary: a dynamic object whose keys may be objects, matched by
// identity and optionally held weakly. Primitive keys behave as ordinary
// dynamic properties. All entries live in one separate hash table that the
// instance holds through a pointer word at its dynamic-table offset.
#pragma once

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class HeapHashtable;

class DictionaryClass : public ClassClosure {
public:
    // Gives the class a plain prototype and marks its instances as holding
    // their table through a pointer.
    explicit DictionaryClass(VTable* cvtable);

    static ScriptObject* createInstance(ClassClosure* cls);
};

class DictionaryObject : public ScriptObject {
public:
    DictionaryObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // The constructor's native: a new empty table (weak object keys when
    // asked), replacing any earlier one.
    void init(bool weakKeys);
    // The table; a strong one is made when the constructor has not run.
    HeapHashtable* getTable();

    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;
};

} // namespace qvmplus
