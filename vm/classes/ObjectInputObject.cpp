#include "vm/classes/ObjectInputObject.h"

#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/classes/QvmPlusObjectInput.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ObjectInputClass::ObjectInputClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kObjectInput);
}

ScriptObject* ObjectInputClass::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(ObjectInputObject)))
        ObjectInputObject(vt, cls->prototype());
}

QvmPlusObjectInput& ObjectInputObject::r() {
    if (!reader_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return *reader_;
}

void ObjectInputObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    QvmPlusObjectInput& in = r();
    in.readBytes(bytes->byteArray(), offset, length);
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return r().readMultiByte(length, charSet);
}
uint32_t ObjectInputObject::get_bytesAvailable() {
    return r().available();
}
Atom ObjectInputObject::readObject() {
    return r().readAtom();
}

uint32_t ObjectInputObject::get_objectEncoding() {
    return r().objectEncoding;
}
void ObjectInputObject::set_objectEncoding(uint32_t encoding) {
    QvmPlusObjectInput& in = r();
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "objectEncoding");
    in.objectEncoding = encoding;
}
String* ObjectInputObject::get_endian() {
    return r().isLittleEndian() ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}
void ObjectInputObject::set_endian(String* type) {
    QvmPlusObjectInput& in = r();
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        in.endian = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        in.endian = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "type");
}

template class DataReadNatives<ObjectInputObject>;

} // namespace qvmplus
