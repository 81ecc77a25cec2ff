#include "vm/classes/ConditionClass.h"

#include "vm/classes/ConditionObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ConditionClass::ConditionClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kCondition);
}

ScriptObject* ConditionClass::createInstance(ClassClosure* cls) {
    return ConditionObject::create(cls->ivtable(), cls->prototype(), nullptr);
}

bool ConditionClass::get_isSupported() {
    return ConditionObject::isSupported(toplevel());
}

} // namespace qvmplus
