// The class object of Object: the root prototype, plain result objects for
// the VM and the player, and the natives behind hasOwnProperty,
// propertyIsEnumerable, setPropertyIsEnumerable, isPrototypeOf and toString.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class ObjectClass : public ClassClosure {
public:
    // Registers itself; its prototype is a plain object with no delegate.
    explicit ObjectClass(VTable* cvtable);

    // A new plain object delegating to the Object prototype.
    ScriptObject* newObject();
    // Once Function exists: the global object and the Object class object
    // get their delegates (the Object and the Class prototype).
    static void initPrototype(Toplevel* toplevel);

    // A value that is not null or undefined is returned as it is; anything
    // else gives a new object.
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives (receiver o first; a null name reads as "null")

    bool hasOwnProperty(Atom o, String* name);
    bool propertyIsEnumerable(Atom o, String* name);
    void setPropertyIsEnumerable(Atom o, String* name, bool enumerable);
    bool isPrototypeOf(Atom o, Atom v);
    String* objectToString(Atom o);

    // The same under the names of Object's private statics.
    bool _hasOwnProperty(Atom o, String* name) { return hasOwnProperty(o, name); }
    bool _propertyIsEnumerable(Atom o, String* name) { return propertyIsEnumerable(o, name); }
    void _setPropertyIsEnumerable(Atom o, String* name, bool flag) { setPropertyIsEnumerable(o, name, flag); }
    bool _isPrototypeOf(Atom o, Atom v) { return isPrototypeOf(o, v); }
    String* _toString(Atom o) { return objectToString(o); }

private:
    String* internedName(String* name);
};

} // namespace qvmplus
