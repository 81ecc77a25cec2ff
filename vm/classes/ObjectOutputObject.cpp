#include "vm/classes/ObjectOutputObject.h"

#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/classes/QvmPlusObjectOutput.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ObjectOutputClass::ObjectOutputClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    makePlainPrototype();
    registerClassObject(this, RegisteredClass::kObjectOutput);
}

ScriptObject* ObjectOutputClass::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(ObjectOutputObject)))
        ObjectOutputObject(vt, cls->prototype());
}

QvmPlusObjectOutput& ObjectOutputObject::w() {
    if (!writer_) toplevel()->raiseIllegalOperationError(kCallSequenceError);
    return *writer_;
}

void ObjectOutputObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    QvmPlusObjectOutput& out = w();
    out.DataOutput::writeBytes(bytes->byteArray(), offset, length);
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    w().writeMultiByte(value, charSet);
}
void ObjectOutputObject::writeUTF(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    w().writeUTF(value);
}
void ObjectOutputObject::writeUTFBytes(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    w().writeUTFBytes(value);
}
void ObjectOutputObject::writeObject(Atom value) {
    w().writeAtom(value);
}

uint32_t ObjectOutputObject::get_objectEncoding() {
    return w().objectEncoding;
}
void ObjectOutputObject::set_objectEncoding(uint32_t encoding) {
    QvmPlusObjectOutput& out = w();
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "objectEncoding");
    out.objectEncoding = encoding;
}
String* ObjectOutputObject::get_endian() {
    return w().isLittleEndian() ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}
void ObjectOutputObject::set_endian(String* type) {
    QvmPlusObjectOutput& out = w();
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        out.endian = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        out.endian = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "type");
}

template class DataWriteNatives<ObjectOutputObject>;

} // namespace qvmplus
