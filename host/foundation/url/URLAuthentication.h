// What an authentication challenge carries: the protection space (the
// server's scheme, host, port and realm, and the authentication method),
// how often it failed before, the failing response, and the answers its
// sender takes. Credentials are a user and a password kept for one
// request, or, for a server-trust challenge (a secure peer whose chain was
// refused), the one certificate of that trust the user accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/security/SecTrust.h"

#include "host/foundation/url/URLResponse.h"

namespace hostfoundation {

inline constexpr const char* kAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* kAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* kAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* kAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";

struct URLProtectionSpace {
    std::string protocol; // "http" or "https"
    std::string host;
    int32_t port = 0;
    std::string realm;
    std::string authenticationMethod = kAuthenticationMethodDefault;
    bool isProxy = false;
    // A server-trust space's trust: the chain the peer sent.
    std::shared_ptr<hostsec::SecTrust> serverTrust;
};

enum class URLCredentialPersistence { None, ForSession, Permanent };

struct URLCredential {
    std::string user;
    std::string password;
    URLCredentialPersistence persistence = URLCredentialPersistence::None;
    // A credential for a server trust: its leaf certificate.
    std::optional<hostsec::CertificateFingerprint> trustedCertificate;

    static URLCredential forTrust(const hostsec::SecTrust& trust) {
        URLCredential credential;
        credential.persistence = URLCredentialPersistence::ForSession;
        if (trust.certificateCount() > 0) credential.trustedCertificate = trust.leafFingerprint();
        return credential;
    }
};

class URLAuthenticationChallenge {
public:
    enum class Answer { UseCredential, Cancel, ContinueWithoutCredential };
    using Sender = std::function<void(Answer, const URLCredential&)>;

    URLAuthenticationChallenge(URLProtectionSpace space, int32_t previousFailureCount,
                               HTTPURLResponse failure, Sender sender)
        : space_(std::move(space)), failures_(previousFailureCount), failure_(std::move(failure)),
          sender_(std::move(sender)) {}

    const URLProtectionSpace& protectionSpace() const { return space_; }
    int32_t previousFailureCount() const { return failures_; }
    const HTTPURLResponse& failureResponse() const { return failure_; }

    // The sender's answers (any thread); the first one counts.
    void useCredential(const URLCredential& credential) { answer(Answer::UseCredential, credential); }
    void cancel() { answer(Answer::Cancel, {}); }
    void continueWithoutCredential() { answer(Answer::ContinueWithoutCredential, {}); }

private:
    void answer(Answer answer, const URLCredential& credential) {
        Sender sender = std::move(sender_);
        sender_ = nullptr;
        if (sender) sender(answer, credential);
    }
    URLProtectionSpace space_;
    int32_t failures_;
    HTTPURLResponse failure_;
    Sender sender_;
};

} // namespace hostfoundation
