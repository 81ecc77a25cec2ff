// Secure read streams against a loopback TLS server whose certificate
// names 127.0.0.1 only: the name checked is the name of the host the
// stream connected to, however the URL writes it, pinned or not.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/cfnetwork/HttpReadStream.h"
#include "host/cfnetwork/StreamPair.h"
#include "tests/support/scratch/ScratchFolder.h"

namespace hostcfnet {
namespace {

// A self-signed P-256 certificate with the given subject alternative name.
struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    explicit Certificate(const char* altName) {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("loopback"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, altName}, {NID_basic_constraints, "CA:TRUE"}})
            if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
                X509_add_ext(cert, extension, -1);
                X509_EXTENSION_free(extension);
            }
        X509_sign(cert, key, EVP_sha256());
    }
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    HttpReadStream::CertificateDigest digest() const {
        HttpReadStream::CertificateDigest out{};
        unsigned int length = 0;
        X509_digest(cert, EVP_sha256(), out.data(), &length);
        return out;
    }
};

// Answers every request on 127.0.0.1 with a 200 "ok" over TLS.
class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(const Certificate& certificate) {
        // A client that refuses the certificate after the handshake has
        // gone when the answer is written.
        std::signal(SIGPIPE, SIG_IGN);
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate.cert);
        SSL_CTX_use_PrivateKey(context_, certificate.key);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackTlsServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }
    int port() const { return port_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) continue;
            timeval wait{5, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, peer);
            if (SSL_accept(ssl) == 1) {
                // An answer only to a whole request: a client that refused
                // the certificate sends none.
                std::string head;
                char buffer[1024];
                while (head.find("\r\n\r\n") == std::string::npos) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) break;
                    head.append(buffer, size_t(n));
                }
                static const char answer[] =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                if (head.find("\r\n\r\n") != std::string::npos) {
                    SSL_write(ssl, answer, int(sizeof answer - 1));
                    SSL_shutdown(ssl);
                }
            }
            SSL_free(ssl);
            ::close(peer);
        }
    }

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The outcome of one exchange: the status, or the failure's code.
class Outcome : public HttpReadStreamClient {
public:
    void httpStreamHasResponseHeader(HttpReadStream&, const HttpMessage& response) override {
        std::lock_guard<std::mutex> hold(lock_);
        status_ = response.status();
    }
    void httpStreamHasBytes(HttpReadStream&, std::vector<uint8_t>&&) override {}
    void httpStreamEnded(HttpReadStream&) override { finish(std::to_string(status_)); }
    void httpStreamFailed(HttpReadStream&, int32_t code, const std::string&) override {
        finish("failed " + std::to_string(code));
    }
    std::string wait() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(30), [this] { return end_.has_value(); });
        return end_.value_or("no end");
    }

private:
    void finish(std::string text) {
        std::lock_guard<std::mutex> hold(lock_);
        end_ = std::move(text);
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    int32_t status_ = 0;
    std::optional<std::string> end_;
};

TEST(HttpReadStreamTls, TheCertificateMustNameTheHostConnectedTo) {
    const Certificate certificate("IP:127.0.0.1");
    const nimbra::testing::ScratchFolder scratch("nimbra-tls-anchor");
    const std::string path = scratch.file("anchor.pem");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    PEM_write_X509(file, certificate.cert);
    std::fclose(file);
    setTrustAnchorsFile(path);
    LoopbackTlsServer server(certificate);
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    HttpReadStream::CertificateDigest otherPin{};
    otherPin.fill(0x5a);
    struct Case {
        std::string url;
        std::optional<HttpReadStream::CertificateDigest> pin;
        std::string expected;
    };
    const std::string untrusted = "failed " + std::to_string(kUrlErrorServerCertificateUntrusted);
    const Case cases[] = {
        {"https://127.0.0.1:" + port + "/", std::nullopt, "200"},
        {"https://localhost:" + port + "/", std::nullopt, untrusted},
        // The backslash ends the authority: the host is localhost, however
        // the text after it reads as user information and a host.
        {"https://localhost:" + port + "\\@127.0.0.1:" + port + "/", std::nullopt, untrusted},
        {"https://localhost:" + port + "\\@127.0.0.1:" + port + "/", otherPin, untrusted},
        {"https://localhost:" + port + "/", otherPin, untrusted},
        // User information before the last "@" names no host.
        {"https://localhost@127.0.0.1:" + port + "/", otherPin, "200"},
        {"https://127.0.0.1@localhost:" + port + "/", otherPin, untrusted},
        // The one accepted certificate passes whatever it names.
        {"https://localhost:" + port + "/", certificate.digest(), "200"},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        auto stream = HttpReadStream::create(HttpMessage::request("GET", c.url));
        if (c.pin) stream->setPinnedCertificate(*c.pin);
        ASSERT_TRUE(stream->open(&outcome)) << c.url;
        EXPECT_EQ(outcome.wait(), c.expected) << c.url << (c.pin ? " pinned" : "");
        stream->close();
    }
    setTrustAnchorsFile("");
}

} // namespace
} // namespace hostcfnet
