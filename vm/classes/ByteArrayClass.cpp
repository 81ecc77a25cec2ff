#include "vm/classes/ByteArrayClass.h"

#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ByteArrayClass::ByteArrayClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kByteArray);
}

ScriptObject* ByteArrayClass::createInstance(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    // A script subclass's class object is a plain one: the default encoding
    // is ByteArray's own.
    auto* byteArrayClass = dynamic_cast<ByteArrayClass*>(cls);
    if (!byteArrayClass)
        byteArrayClass = dynamic_cast<ByteArrayClass*>(
            registeredClassObject(ivt->toplevel(), RegisteredClass::kByteArray));
    return new (ScriptObject::allocate(ivt, sizeof(ByteArrayObject)))
        ByteArrayObject(ivt, cls->prototype(), byteArrayClass);
}

} // namespace qvmplus
