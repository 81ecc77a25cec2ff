#include "api/net/SecureSocketObject.h"

#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

ScriptObject* refuseSecureSocket(ClassClosure* cls) {
    cls->toplevel()->raiseIllegalOperationError(SecureSocketObject::kNotAvailableError);
}

String* optionalText(ScriptObject* self, const std::optional<std::string>& text) {
    return text ? self->core()->stringFromUTF8(text->data(), int32_t(text->size())) : nullptr;
}

} // namespace

ScriptObject* SecureSocketObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SecureSocketObject)))
        SecureSocketObject(cls->ivtable(), cls->prototype());
}

SecureSocketClass::SecureSocketClass(VTable* cvtable) : ClassClosure(cvtable, refuseSecureSocket) {}

void SecureSocketObject::addBinaryChainBuildingCertificate(ByteArrayObject* certificate, bool trusted) {
    (void)trusted;
    if (certificate && certificate->byteArray().sharedWithOthers())
        toplevel()->raiseArgumentError(kSharedByteArrayError);
    toplevel()->raiseArgumentError(kInvalidParameterError);
}

void SecureSocketObject::open(const std::string& host, int32_t port, bool retry) {
    failed_ = false;
    makeStream(true);
    if (stream_) stream_->connect(host, port, retry);
}

void SecureSocketObject::streamSecureResult(int32_t code) {
    connectionResultSet_ = true;
    connectionResult_ = uint32_t(code);
}

ScriptObject* X509CertificateObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(X509CertificateObject)))
        X509CertificateObject(cls->ivtable(), cls->prototype());
}

String* X509CertificateObject::field(const char* name) {
    return optionalText(this, data_.field(name));
}

ScriptObject* X500DistinguishedNameObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(X500DistinguishedNameObject)))
        X500DistinguishedNameObject(cls->ivtable(), cls->prototype());
}

String* X500DistinguishedNameObject::part(const char* name) {
    return optionalText(this, data_.part(name));
}

} // namespace qvmplus
