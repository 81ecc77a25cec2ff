#include "vm/classes/ObjectEncodingClass.h"

#include "vm/classes/RegisteredClasses.h"

namespace qvmplus {

ObjectEncodingClass::ObjectEncodingClass(VTable* cvtable) : ClassClosure(cvtable) {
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
