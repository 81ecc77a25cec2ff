// The native half of vantel.system:IME. The input-method interface does
// nothing here (the script class answers every static member itself); the
// native side only makes the one IME object, which its toplevel keeps; it
// is an event dispatcher, though nothing here raises IME events.
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class IMEObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    // A new IME object, registered as its toplevel's IME object.
    static ScriptObject* createFor(ClassClosure* cls);
};

class IMEClass : public ClassClosure {
public:
    explicit IMEClass(VTable* cvtable) : ClassClosure(cvtable, IMEObject::createFor) { makePlainPrototype(); }
};

} // namespace qvmplus
