// Trust evaluation of a server's certificate chain for the SSL policy: the
// chain as the peer sent it (leaf first, DER), the host name it must name,
// and the anchors it must reach (a PEM file; none: the system's store).
// SecTrustEvaluate checks the chain with libcrypto's verifier, the host
// name included, and answers one of the results below; a chain that fails
// only in ways the user may choose to accept (an unknown or self-signed
// root, a wrong name, a date outside its validity) is a recoverable
// failure, one that cannot be read at all a fatal one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsec {

enum SecTrustResultType : int32_t {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

inline constexpr int32_t kErrSecSuccess = 0;
inline constexpr int32_t kErrSecParam = -50;

using CertificateFingerprint = std::array<uint8_t, 32>;

class SecTrust {
public:
    SecTrust(std::vector<std::vector<uint8_t>> chain, std::string host, std::string anchorsFile = {})
        : chain_(std::move(chain)), host_(std::move(host)), anchorsFile_(std::move(anchorsFile)) {}

    size_t certificateCount() const { return chain_.size(); }
    const std::string& host() const { return host_; }
    const std::string& anchorsFile() const { return anchorsFile_; }
    // The SHA-256 of the leaf's DER; all zero without a leaf.
    CertificateFingerprint leafFingerprint() const;
    // The last evaluation's verifier code (0 when it passed or none ran).
    long verifyError() const { return verifyError_; }

private:
    friend int32_t SecTrustEvaluate(SecTrust& trust, SecTrustResultType* result);
    std::vector<std::vector<uint8_t>> chain_;
    std::string host_;
    std::string anchorsFile_;
    long verifyError_ = 0;
};

// kErrSecParam without a result to write; otherwise kErrSecSuccess with the
// result written.
int32_t SecTrustEvaluate(SecTrust& trust, SecTrustResultType* result);

// The SHA-256 of a certificate's DER.
CertificateFingerprint certificateFingerprint(const std::vector<uint8_t>& der);
// Lower-case hex, two digits a byte, colon-separated.
std::string fingerprintText(const CertificateFingerprint& fingerprint);

} // namespace hostsec
