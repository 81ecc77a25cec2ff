#include "vm/classes/MutexClass.h"

#include "vm/classes/MutexObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

MutexClass::MutexClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kMutex);
}

ScriptObject* MutexClass::createInstance(ClassClosure* cls) {
    return MutexObject::create(cls->ivtable(), cls->prototype(), nullptr);
}

bool MutexClass::get_isSupported() {
    return MutexObject::isSupported(toplevel());
}

} // namespace qvmplus
