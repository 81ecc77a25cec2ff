#include "vm/classes/ObjectEncodingClass.h"

#include "vm/classes/RegisteredClasses.h"

namespace qvmplus {

// Script makes no instances: the class only holds constants and the writer.
ObjectEncodingClass::ObjectEncodingClass(VTable* cvtable) : ClassClosure(cvtable, refuseInstantiation) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kObjectEncoding);
}

ObjectEncodingClass::~ObjectEncodingClass() {
    dynamicPropertyWriter_.clear();
}

bool ObjectEncodingClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) dynamicPropertyWriter_.trace(gc);
    return more;
}

} // namespace qvmplus
