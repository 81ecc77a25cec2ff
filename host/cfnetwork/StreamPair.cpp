#include "host/cfnetwork/StreamPair.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace hostcfnet {

namespace {

std::mutex trustLock;
std::string trustFile;

std::string trustAnchors() {
    std::lock_guard<std::mutex> hold(trustLock);
    return trustFile;
}

} // namespace

void setTrustAnchorsFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(trustLock);
    trustFile = path;
}

std::string trustAnchorsFile() {
    return trustAnchors();
}

// The connection both streams share; every member is used under lock_.
class StreamConnection {
public:
    StreamConnection(std::string host, uint32_t port) : host_(std::move(host)), port_(port) {}
    ~StreamConnection() { shut(); }

    bool open() {
        std::lock_guard<std::mutex> hold(lock_);
        // The second stream of the pair shares the connection (and its
        // state, a failure included).
        if (++opens_ > 1) return true;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        const std::string service = std::to_string(port_);
        if (getaddrinfo(host_.c_str(), service.c_str(), &hints, &addresses_) != 0 || !addresses_) {
            fail("the host name does not resolve");
            return true; // the failure shows in the status, as a failed connect would
        }
        next_ = addresses_;
        startConnect();
        return true;
    }

    void close() {
        std::lock_guard<std::mutex> hold(lock_);
        if (--opens_ <= 0) {
            shut();
            state_ = State::Closed;
        }
    }

    StreamStatus status(bool reading) {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        switch (state_) {
        case State::Idle:
            return StreamStatus::NotOpen;
        case State::Connecting:
        case State::Handshaking:
            return StreamStatus::Opening;
        case State::Open:
            return reading && atEnd_ ? StreamStatus::AtEnd : StreamStatus::Open;
        case State::Closed:
            return StreamStatus::Closed;
        case State::Error:
            return StreamStatus::Error;
        }
        return StreamStatus::Error;
    }

    bool hasBytesAvailable() {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        if (state_ != State::Open || atEnd_) return false;
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
    }

    int duplicateHandle() {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        if (state_ != State::Open || atEnd_ || fd_ == -1) return -1;
        if (ssl_ && SSL_pending(ssl_) > 0) return -1;
        return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    }

    bool canAcceptBytes() {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        if (state_ != State::Open) return false;
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    }

    long read(void* buffer, long size) {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        if (state_ != State::Open || size < 0) return -1;
        if (atEnd_) return 0;
        exchanged_ = true;
        if (ssl_) {
            const int n = SSL_read(ssl_, buffer, int(size > INT32_MAX ? INT32_MAX : size));
            if (n > 0) return n;
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_ZERO_RETURN) {
                atEnd_ = true;
                return 0;
            }
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -1;
            fail("the secure connection failed");
            return -1;
        }
        const ssize_t n = ::recv(fd_, buffer, size_t(size), 0);
        if (n > 0) return long(n);
        if (n == 0) {
            atEnd_ = true;
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
        fail(std::strerror(errno));
        return -1;
    }

    long write(const void* data, long length) {
        std::lock_guard<std::mutex> hold(lock_);
        advance();
        if (state_ != State::Open || length < 0) return -1;
        if (length == 0) return 0;
        exchanged_ = true;
        if (ssl_) {
            const int n = SSL_write(ssl_, data, int(length > INT32_MAX ? INT32_MAX : length));
            if (n > 0) return n;
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
            fail("the secure connection failed");
            return -1;
        }
        const ssize_t n = ::send(fd_, data, size_t(length), MSG_NOSIGNAL);
        if (n >= 0) return long(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        fail(std::strerror(errno));
        return -1;
    }

    bool setSecurityLevel(SecurityLevel level) {
        std::lock_guard<std::mutex> hold(lock_);
        if (exchanged_ || ssl_ || state_ == State::Error || state_ == State::Closed) return false;
        secure_ = level == SecurityLevel::NegotiatedSSL;
        if (secure_ && state_ == State::Open) startHandshake();
        return true;
    }

    std::string errorText() {
        std::lock_guard<std::mutex> hold(lock_);
        return error_;
    }

    TrustFailure trustFailure() {
        std::lock_guard<std::mutex> hold(lock_);
        return trustFailure_;
    }

private:
    enum class State { Idle, Connecting, Handshaking, Open, Closed, Error };

    void fail(const std::string& why, TrustFailure failure = TrustFailure::None) {
        if (secure_ && failure == TrustFailure::None)
            failure =
                state_ == State::Handshaking ? TrustFailure::HandshakeFailed : TrustFailure::NoConnection;
        trustFailure_ = failure;
        shut();
        error_ = why;
        state_ = State::Error;
    }

    void shut() {
        if (ssl_) {
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (context_) {
            SSL_CTX_free(context_);
            context_ = nullptr;
        }
        if (fd_ != -1) {
            ::close(fd_);
            fd_ = -1;
        }
        if (addresses_) {
            freeaddrinfo(addresses_);
            addresses_ = nullptr;
            next_ = nullptr;
        }
    }

    // Connects to the next address of the list, non-blocking.
    void startConnect() {
        while (next_) {
            const addrinfo* at = next_;
            next_ = next_->ai_next;
            fd_ = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
            if (fd_ == -1) continue;
            if (::connect(fd_, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS) {
                state_ = State::Connecting;
                return;
            }
            ::close(fd_);
            fd_ = -1;
        }
        fail("no address of the host accepts the connection");
    }

    void connected() {
        if (secure_)
            startHandshake();
        else
            state_ = State::Open;
    }

    void startHandshake() {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_) return fail("no TLS context");
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        const std::string anchors = trustAnchors();
        if (anchors.empty() ? SSL_CTX_set_default_verify_paths(context_) != 1
                            : SSL_CTX_load_verify_locations(context_, anchors.c_str(), nullptr) != 1)
            return fail("the trust anchors cannot be read");
        ssl_ = SSL_new(context_);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return fail("no TLS session");
        in6_addr probe;
        const bool numeric =
            inet_pton(AF_INET, host_.c_str(), &probe) == 1 || inet_pton(AF_INET6, host_.c_str(), &probe) == 1;
        const bool named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str()) == 1
                                   : SSL_set1_host(ssl_, host_.c_str()) == 1 &&
                                         SSL_set_tlsext_host_name(ssl_, host_.c_str()) == 1;
        if (!named) return fail("the host name cannot be checked");
        state_ = State::Handshaking;
        stepHandshake();
    }

    void stepHandshake() {
        ERR_clear_error();
        const int result = SSL_connect(ssl_);
        if (result == 1) {
            if (const long verify = SSL_get_verify_result(ssl_); verify != X509_V_OK)
                return fail("the peer's certificate is not trusted", trustFailureOf(verify));
            state_ = State::Open;
            return;
        }
        const int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
        const long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK)
            return fail(std::string("certificate check failed: ") + X509_verify_cert_error_string(verify),
                        trustFailureOf(verify));
        fail("the TLS handshake failed", TrustFailure::HandshakeFailed);
    }

    static TrustFailure trustFailureOf(long verify) {
        switch (verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CRL_HAS_EXPIRED:
            return TrustFailure::Expired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CRL_NOT_YET_VALID:
            return TrustFailure::NotYetValid;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
        case X509_V_ERR_EMAIL_MISMATCH:
            return TrustFailure::NameMismatch;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return TrustFailure::UntrustedSigners;
        default:
            return TrustFailure::InvalidChain;
        }
    }

    // Moves a connect or a handshake on as far as the socket allows now.
    void advance() {
        if (state_ == State::Connecting) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) return;
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) return connected();
            ::close(fd_);
            fd_ = -1;
            startConnect();
            return;
        }
        if (state_ == State::Handshaking) stepHandshake();
    }

    std::mutex lock_;
    std::string host_;
    uint32_t port_;
    int opens_ = 0;
    State state_ = State::Idle;
    addrinfo* addresses_ = nullptr;
    const addrinfo* next_ = nullptr;
    int fd_ = -1;
    bool secure_ = false;
    bool exchanged_ = false;
    bool atEnd_ = false;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string error_;
    TrustFailure trustFailure_ = TrustFailure::None;
};

bool createStreamPairWithSocketToHost(const std::string& host, uint32_t port,
                                      std::unique_ptr<ReadStream>* read,
                                      std::unique_ptr<WriteStream>* write) {
    if (host.empty() || port > 65535) return false;
    auto connection = std::make_shared<StreamConnection>(host, port);
    read->reset(new ReadStream(connection));
    write->reset(new WriteStream(connection));
    return true;
}

Stream::~Stream() {
    close();
}
bool Stream::open() {
    if (opened_) return false;
    opened_ = true;
    return connection_->open();
}
void Stream::close() {
    if (!opened_) return;
    opened_ = false;
    connection_->close();
}
StreamStatus Stream::status() {
    return opened_ ? connection_->status(reading_) : StreamStatus::NotOpen;
}
bool Stream::setSecurityLevel(SecurityLevel level) {
    return connection_->setSecurityLevel(level);
}
std::string Stream::errorText() {
    return connection_->errorText();
}
TrustFailure Stream::trustFailure() {
    return connection_->trustFailure();
}

bool ReadStream::hasBytesAvailable() {
    return opened_ && connection_->hasBytesAvailable();
}
int ReadStream::duplicateNativeHandle() {
    return opened_ ? connection_->duplicateHandle() : -1;
}
long ReadStream::read(void* buffer, long size) {
    return opened_ ? connection_->read(buffer, size) : -1;
}

bool WriteStream::canAcceptBytes() {
    return opened_ && connection_->canAcceptBytes();
}
long WriteStream::write(const void* data, long length) {
    return opened_ ? connection_->write(data, length) : -1;
}

} // namespace hostcfnet
