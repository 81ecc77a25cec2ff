#include "vm/classes/FunctionClass.h"

#include "vm/classes/FunctionObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

FunctionClass::FunctionClass(VTable* cvtable) : ClassClosure(cvtable) {
    Toplevel* t = toplevel();
    t->setFunctionClass(this);
    FunctionObject::installSiteCalls();
    // Constructing a function makes plain objects: its instances' table is
    // the Object instance table.
    if (!ivtable()->ivtable() && t->objectClass()) ivtable()->setIvtable(t->objectClass()->ivtable());
    ScriptObject* fn = createEmptyFunction();
    if (!fn) return;
    setPrototype(fn);
    if (ClassClosure* object = t->objectClass()) {
        fn->setDelegate(object->prototype());
        ObjectClass::initPrototype(t);
    }
}

ScriptObject* FunctionClass::createEmptyFunction() {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    Multiname m(c->internStaticLatin1("createEmptyFunction"), c->publicNamespace());
    const uint32_t binding = t->lookupBinding(traits(), m);
    if (!binding) return nullptr;
    Atom argv[1] = {atom()};
    return QvmCore::atomToScriptObject(t->callPropertyByBinding(atom(), m, 0, argv, vtable(), binding));
}

Atom FunctionClass::construct(int32_t argc, Atom*) {
    if (argc > 0) core()->raiseErrorOfClass(ErrorClass::kEvalError, kFunctionFormNotSupportedError);
    ScriptObject* fn = createEmptyFunction();
    return fn ? fn->atom() : undefinedAtom;
}

} // namespace qvmplus
