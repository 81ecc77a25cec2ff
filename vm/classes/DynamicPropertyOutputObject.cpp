#include "vm/classes/DynamicPropertyOutputObject.h"

#include "vm/classes/QvmPlusObjectOutput.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

DynamicPropertyOutputClass::DynamicPropertyOutputClass(VTable* cvtable)
    : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kDynamicPropertyOutput);
}

ScriptObject* DynamicPropertyOutputClass::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(DynamicPropertyOutputObject)))
        DynamicPropertyOutputObject(vt, cls->prototype());
}

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value) {
    if (writer_) writer_->writeDynamicProperty(name, value);
}

} // namespace qvmplus
