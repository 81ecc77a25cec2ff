// The native half of vantel.system:IME. The input-method interface does
// nothing here (the script class answers every static member itself); the
// native side only makes the one IME object, which its toplevel keeps.
#pragma once

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class IMEObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // A new IME object, registered as its toplevel's IME object.
    static ScriptObject* createFor(ClassClosure* cls);
};

class IMEClass : public ClassClosure {
public:
    explicit IMEClass(VTable* cvtable) : ClassClosure(cvtable, IMEObject::createFor) { makePlainPrototype(); }
};

} // namespace qvmplus
