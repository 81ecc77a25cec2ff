#include "host/security/SecTrust.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace hostsec {

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parse(const std::vector<uint8_t>& der) {
    const unsigned char* at = der.data();
    X509Ptr cert(d2i_X509(nullptr, &at, long(der.size())));
    if (cert && at != der.data() + der.size()) cert.reset();
    return cert;
}

bool isNumericHost(const std::string& host) {
    return host.find(':') != std::string::npos ||
           (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos);
}

} // namespace

CertificateFingerprint certificateFingerprint(const std::vector<uint8_t>& der) {
    CertificateFingerprint out{};
    unsigned int length = 0;
    EVP_Digest(der.data(), der.size(), out.data(), &length, EVP_sha256(), nullptr);
    return out;
}

std::string fingerprintText(const CertificateFingerprint& fingerprint) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : fingerprint) {
        if (!out.empty()) out += ':';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

CertificateFingerprint SecTrust::leafFingerprint() const {
    return chain_.empty() ? CertificateFingerprint{} : certificateFingerprint(chain_.front());
}

int32_t SecTrustEvaluate(SecTrust& trust, SecTrustResultType* result) {
    if (!result) return kErrSecParam;
    trust.verifyError_ = 0;
    *result = kSecTrustResultFatalTrustFailure;
    if (trust.chain_.empty()) return kErrSecSuccess;
    X509Ptr leaf = parse(trust.chain_.front());
    if (!leaf) return kErrSecSuccess;
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    std::vector<X509Ptr> held;
    for (size_t i = 1; i < trust.chain_.size(); ++i)
        if (X509Ptr cert = parse(trust.chain_[i])) {
            sk_X509_push(untrusted, cert.get());
            held.push_back(std::move(cert));
        }
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    const bool anchored = store && context &&
                          (trust.anchorsFile_.empty()
                               ? X509_STORE_set_default_paths(store) == 1
                               : X509_STORE_load_locations(store, trust.anchorsFile_.c_str(), nullptr) == 1);
    if (!anchored || X509_STORE_CTX_init(context, store, leaf.get(), untrusted) != 1) {
        *result = kSecTrustResultOtherError;
    } else {
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
        const bool named =
            trust.host_.empty() ||
            (isNumericHost(trust.host_) ? X509_VERIFY_PARAM_set1_ip_asc(param, trust.host_.c_str())
                                        : X509_VERIFY_PARAM_set1_host(param, trust.host_.c_str(), 0)) == 1;
        if (!named) {
            *result = kSecTrustResultOtherError;
        } else if (X509_verify_cert(context) == 1) {
            *result = kSecTrustResultUnspecified;
        } else {
            trust.verifyError_ = X509_STORE_CTX_get_error(context);
            switch (trust.verifyError_) {
            case X509_V_ERR_CERT_REVOKED:
                *result = kSecTrustResultFatalTrustFailure;
                break;
            case X509_V_ERR_OUT_OF_MEM:
                *result = kSecTrustResultOtherError;
                break;
            default:
                *result = kSecTrustResultRecoverableTrustFailure;
                break;
            }
        }
    }
    if (context) X509_STORE_CTX_free(context);
    if (store) X509_STORE_free(store);
    sk_X509_free(untrusted);
    return kErrSecSuccess;
}

} // namespace hostsec
