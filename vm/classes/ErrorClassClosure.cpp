#include "vm/classes/ErrorClassClosure.h"

#include "vm/classes/ErrorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ErrorClassClosure::ErrorClassClosure(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
}

ScriptObject* ErrorClassClosure::createInstance(ClassClosure* cls) {
    return ErrorObject::create(cls->ivtable(), cls->prototype());
}

String* ErrorClassClosure::getErrorMessage(int32_t id) {
    return core()->errorMessageFor(id);
}

NativeErrorClass::NativeErrorClass(VTable* cvtable)
    : ClassClosure(cvtable, ErrorClassClosure::createInstance) {
    makePlainPrototype();
}

PlainErrorClass::PlainErrorClass(VTable* cvtable) : ClassClosure(cvtable, ErrorClassClosure::createInstance) {
    makePlainPrototype();
}

} // namespace qvmplus
