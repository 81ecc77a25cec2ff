// A read and a write stream over one TCP connection to a host and port, as
// the system's stream pair gives them. Opening starts a non-blocking
// connect; the streams report "opening" until it completes (and, with the
// negotiated security level, until the TLS handshake has completed and the
// peer's chain and host name were verified against the trust anchors).
// Nothing blocks: every call looks at the socket once and answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hostcfnet {

enum class StreamStatus { NotOpen, Opening, Open, Reading, Writing, AtEnd, Closed, Error };
enum class SecurityLevel { None, NegotiatedSSL };

// Why a secure stream failed: no connection was made, the handshake failed
// (a peer speaking no TLS, no common protocol), or the peer's certificate
// did not pass the check, by the first fault the check found.
enum class TrustFailure {
    None,
    NoConnection,
    HandshakeFailed,
    Expired,
    NotYetValid,
    NameMismatch,
    UntrustedSigners,
    InvalidChain,
};

class StreamConnection;
class WriteStream;

// What both streams of a pair do: open and close their half of the shared
// connection, report its status, set its security level.
class Stream {
public:
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // False when this stream is open already.
    bool open();
    void close();
    StreamStatus status();
    // Only before any byte was read or written; false otherwise.
    bool setSecurityLevel(SecurityLevel level);
    // The last failure, in words (empty when none).
    std::string errorText();
    // What ended a secure stream that failed (None while it has not).
    TrustFailure trustFailure();

protected:
    Stream(std::shared_ptr<StreamConnection> connection, bool reading)
        : connection_(std::move(connection)), reading_(reading) {}
    std::shared_ptr<StreamConnection> connection_;
    bool reading_;
    bool opened_ = false;
};

class ReadStream : public Stream {
public:
    bool hasBytesAvailable();
    // A duplicate of the connected socket's descriptor, for a caller that
    // waits on it without the stream (it closes it); -1 while the
    // connection is not open, or when bytes already wait in the TLS layer.
    int duplicateNativeHandle();
    // Bytes read (0 at the end of the stream), -1 on error or when nothing
    // is there to read.
    long read(void* buffer, long size);

private:
    friend bool createStreamPairWithSocketToHost(const std::string&, uint32_t, std::unique_ptr<ReadStream>*,
                                                 std::unique_ptr<class WriteStream>*);
    explicit ReadStream(std::shared_ptr<StreamConnection> connection) : Stream(std::move(connection), true) {}
};

class WriteStream : public Stream {
public:
    bool canAcceptBytes();
    // Bytes written, -1 on error.
    long write(const void* data, long length);

private:
    friend bool createStreamPairWithSocketToHost(const std::string&, uint32_t, std::unique_ptr<ReadStream>*,
                                                 std::unique_ptr<WriteStream>*);
    explicit WriteStream(std::shared_ptr<StreamConnection> connection)
        : Stream(std::move(connection), false) {}
};

// Makes the pair (nothing connects before open). False for an empty host
// or a port above 65535.
bool createStreamPairWithSocketToHost(const std::string& host, uint32_t port,
                                      std::unique_ptr<ReadStream>* read, std::unique_ptr<WriteStream>* write);

// The certificates secure streams trust: a PEM file, or the system's store
// when empty (the default).
void setTrustAnchorsFile(const std::string& path);
std::string trustAnchorsFile();

} // namespace hostcfnet
