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
    return new (ScriptObject::allocate(ivt, sizeof(ByteArrayObject)))
        ByteArrayObject(ivt, cls->prototype(), static_cast<ByteArrayClass*>(cls));
}

} // namespace qvmplus
