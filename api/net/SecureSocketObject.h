// The native half of vantel.net:SecureSocket and of the certificate
// classes of vantel.security. This platform offers no secure sockets to
// script: isSupported is false and the class refuses every instance with
// 2014; the object itself (which C++ can make) is a socket whose stream
// runs over TLS, connecting only to a peer whose chain the trust anchors
// vouch for and whose certificate names the host asked for, and whose
// outcome it records in the codes of the certificate status. The
// certificate objects answer from data objects that hold no certificate.
#pragma once

#include <cstdint>

#include "api/net/SocketObject.h"
#include "api/system/CertificateService.h"
#include "api/system/DistinguishedNameService.h"

namespace qvmplus {

class SecureSocketObject : public SocketObject {
public:
    static constexpr int32_t kNotAvailableError = 2014;
    static constexpr int32_t kSharedByteArrayError = 3735;

    SecureSocketObject(VTable* ivtable, ScriptObject* prototype) : SocketObject(ivtable, prototype) {}
    // The instance itself, as the class would make it were the feature
    // offered.
    static ScriptObject* createFor(ClassClosure* cls);

    ScriptObject* get_serverCertificate() { return nullptr; }
    // Always an ArgumentError: 3735 for a shared array, else 2004.
    void addBinaryChainBuildingCertificate(ByteArrayObject* certificate, bool trusted);
    bool getConnectionResultSet() const { return connectionResultSet_; }
    uint32_t getConnectionResult() const { return connectionResult_; }

    void open(const std::string& host, int32_t port, bool retry) override;
    void streamSecureResult(int32_t code) override;

protected:
    void connectStarting() override { connectionResultSet_ = false; }

private:
    bool connectionResultSet_ = false;
    uint32_t connectionResult_ = 0;
};

class SecureSocketClass : public ClassClosure {
public:
    explicit SecureSocketClass(VTable* cvtable);
    bool get_isSupported() { return false; }
};

class X509CertificateObject : public ScriptObject {
public:
    X509CertificateObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    static ScriptObject* createFor(ClassClosure* cls);

    uint32_t get_version() const { return uint32_t(data_.version()); }
    String* get_serialNumber() { return field("serialNumber"); }
    String* get_signatureAlgorithmOID() { return field("signatureAlgorithmOID"); }
    ByteArrayObject* get_signatureAlgorithmParams() { return nullptr; }
    ScriptObject* get_issuer() { return nullptr; }
    ScriptObject* get_validNotBefore() { return nullptr; }
    ScriptObject* get_validNotAfter() { return nullptr; }
    ScriptObject* get_subject() { return nullptr; }
    String* get_subjectPublicKeyAlgorithmOID() { return field("subjectPublicKeyAlgorithmOID"); }
    String* get_subjectPublicKey() { return field("subjectPublicKey"); }
    String* get_issuerUniqueID() { return field("issuerUniqueID"); }
    String* get_subjectUniqueID() { return field("subjectUniqueID"); }
    ByteArrayObject* get_encoded() { return nullptr; }

private:
    String* field(const char* name);
    CertificateService data_;
};

class X509CertificateClass : public ClassClosure {
public:
    explicit X509CertificateClass(VTable* cvtable)
        : ClassClosure(cvtable, X509CertificateObject::createFor) {}
};

class X500DistinguishedNameObject : public ScriptObject {
public:
    X500DistinguishedNameObject(VTable* ivtable, ScriptObject* prototype)
        : ScriptObject(ivtable, prototype) {}
    static ScriptObject* createFor(ClassClosure* cls);

    String* get_commonName() { return part("commonName"); }
    String* get_organizationName() { return part("organizationName"); }
    String* get_organizationalUnitName() { return part("organizationalUnitName"); }
    String* get_localityName() { return part("localityName"); }
    String* get_stateOrProvinceName() { return part("stateOrProvinceName"); }
    String* get_countryName() { return part("countryName"); }
    String* toString() { return part("toString"); }

private:
    String* part(const char* name);
    DistinguishedNameService data_;
};

class X500DistinguishedNameClass : public ClassClosure {
public:
    explicit X500DistinguishedNameClass(VTable* cvtable)
        : ClassClosure(cvtable, X500DistinguishedNameObject::createFor) {}
};

} // namespace qvmplus
