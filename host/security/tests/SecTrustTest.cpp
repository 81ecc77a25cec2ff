// Trust evaluation of server chains: certificates made here with libcrypto
// (an EC key, self-signed, for an IP address or a DNS name, valid now or
// long expired), checked with and without themselves as the anchor.
#include "host/security/SecTrust.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/security/HostSecCrypto.h"

namespace {

using hostsec::SecTrust;

// A self-signed certificate naming `altName` ("IP:..." or "DNS:..."),
// valid from `fromDays` to `toDays` days from now; its DER and PEM.
struct Made {
    std::vector<uint8_t> der;
    std::string pem;
};
Made makeCertificate(const char* altName, long fromDays = -1, long toDays = 2) {
    Made made;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, altName)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    const int length = i2d_X509(cert, nullptr);
    made.der.resize(size_t(length));
    unsigned char* at = made.der.data();
    i2d_X509(cert, &at);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio, &text);
    made.pem.assign(text, size_t(size));
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

class AnchorsFile {
public:
    explicit AnchorsFile(const std::string& pem) {
        char name[] = "/tmp/sectrust-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, pem.data(), pem.size()), ssize_t(pem.size()));
            close(fd);
            path_ = name;
        }
    }
    ~AnchorsFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(SecTrustTest, ResultsOfChainsNamesAndAnchors) {
    const Made ip = makeCertificate("IP:127.0.0.1");
    const Made dns = makeCertificate("DNS:peer.test");
    const Made expired = makeCertificate("IP:127.0.0.1", -30, -10);
    const AnchorsFile ipAnchor(ip.pem), dnsAnchor(dns.pem), expiredAnchor(expired.pem);
    ASSERT_FALSE(ipAnchor.path().empty());
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> chain;
        std::string host, anchors;
        hostsec::SecTrustResultType result;
    } cases[] = {
        {"anchored, its address",
         {ip.der},
         "127.0.0.1",
         ipAnchor.path(),
         hostsec::kSecTrustResultUnspecified},
        {"anchored, its name", {dns.der}, "peer.test", dnsAnchor.path(), hostsec::kSecTrustResultUnspecified},
        {"self-signed, nobody's anchor",
         {ip.der},
         "127.0.0.1",
         dnsAnchor.path(),
         hostsec::kSecTrustResultRecoverableTrustFailure},
        {"another address",
         {ip.der},
         "127.0.0.2",
         ipAnchor.path(),
         hostsec::kSecTrustResultRecoverableTrustFailure},
        {"another name",
         {dns.der},
         "other.test",
         dnsAnchor.path(),
         hostsec::kSecTrustResultRecoverableTrustFailure},
        {"expired",
         {expired.der},
         "127.0.0.1",
         expiredAnchor.path(),
         hostsec::kSecTrustResultRecoverableTrustFailure},
        {"no chain", {}, "127.0.0.1", ipAnchor.path(), hostsec::kSecTrustResultFatalTrustFailure},
        {"not a certificate",
         {{0x30, 0x03, 1, 2, 3}},
         "127.0.0.1",
         ipAnchor.path(),
         hostsec::kSecTrustResultFatalTrustFailure},
    };
    for (const Case& c : cases) {
        SecTrust trust(c.chain, c.host, c.anchors);
        hostsec::SecTrustResultType result = hostsec::kSecTrustResultInvalid;
        EXPECT_EQ(hostsec::SecTrustEvaluate(trust, &result), hostsec::kErrSecSuccess) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
    SecTrust trust({ip.der}, "127.0.0.1");
    EXPECT_EQ(hostsec::SecTrustEvaluate(trust, nullptr), hostsec::kErrSecParam);
}

TEST(SecTrustTest, TheLeafFingerprintIsTheSha256OfItsDer) {
    const Made one = makeCertificate("IP:127.0.0.1"), two = makeCertificate("IP:127.0.0.1");
    hostsec::Sha256Context sha;
    sha.update(one.der.data(), one.der.size());
    hostsec::CertificateFingerprint expected{};
    sha.finish(expected.data());
    EXPECT_EQ(SecTrust({one.der, two.der}, "x").leafFingerprint(), expected);
    EXPECT_NE(SecTrust({two.der}, "x").leafFingerprint(), expected);
    EXPECT_EQ(SecTrust({}, "x").leafFingerprint(), hostsec::CertificateFingerprint{});
    EXPECT_EQ(hostsec::fingerprintText(expected).size(), 32u * 3 - 1);
}

} // namespace
