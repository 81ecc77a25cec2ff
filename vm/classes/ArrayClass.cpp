#include "vm/classes/ArrayClass.h"

#include "vm/classes/ArrayObject.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ArrayClass::ArrayClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    // The rest words of compiled calls read arrays' dense runs through this.
    DenseRunAccess access;
    access.length = [](ArrayObject* a) { return a->denseLength(); };
    access.copy = [](ArrayObject* a) { return a->copyDenseValues(); };
    setDenseRunAccess(access);
    // Rest and `arguments` arrays are Arrays of the caller's Toplevel.
    setRestArrayFactory([](Toplevel* toplevel, const Atom* atoms, uint32_t count) -> ScriptObject* {
        auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass());
        return arrays ? arrays->newArrayFromAtoms(atoms, count) : nullptr;
    });
    Toplevel* t = toplevel();
    t->setArrayClass(this);
    ScriptObject* objectPrototype = t->objectClass() ? t->objectClass()->prototype() : nullptr;
    setPrototype(ArrayObject::create(ivtable(), objectPrototype, 0));
}

ScriptObject* ArrayClass::createInstance(ClassClosure* cls) {
    return ArrayObject::create(cls->ivtable(), cls->prototype(), 0);
}

ArrayObject* ArrayClass::newArray(uint32_t capacity) {
    return ArrayObject::create(ivtable(), prototype(), capacity);
}

ArrayObject* ArrayClass::newArrayFromAtoms(const Atom* atoms, uint32_t count) {
    ArrayObject* a = newArray(count);
    a->push(atoms, int32_t(count));
    return a;
}

ArrayObject* ArrayClass::newArrayFromNativeArgs(MethodEnv* env, const uint64_t* args, uint32_t descriptor) {
    ArrayObject* a = newArray(uint32_t(ArgTypeDescriptor::count(descriptor)));
    a->appendNativeArgs(env, args, descriptor);
    return a;
}

ArrayObject* ArrayClass::newArrayFromNativeArgs(MethodEnv* env, const uint64_t* args,
                                                const uint8_t* descriptor) {
    ArrayObject* a = newArray(uint32_t(ArgTypeDescriptor::countString(descriptor)));
    a->appendNativeArgs(env, args, descriptor);
    return a;
}

Atom ArrayClass::call(int32_t argc, Atom* argv) {
    return construct(argc, argv);
}

} // namespace qvmplus
