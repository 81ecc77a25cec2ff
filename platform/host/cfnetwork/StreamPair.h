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

class StreamConnection;

class ReadStream {
public:
    ~ReadStream();
    bool open();
    void close();
    StreamStatus status();
    bool hasBytesAvailable();
    // Bytes read (0 at the end of the stream), -1 on error or when nothing
    // is there to read.
    long read(void* buffer, long size);
    // Only before any byte was read or written; false otherwise.
    bool setSecurityLevel(SecurityLevel level);
    // The last failure, in words (empty when none).
    std::string errorText();

private:
    friend bool createStreamPairWithSocketToHost(const std::string&, uint32_t,
                                                 std::unique_ptr<class ReadStream>*,
                                                 std::unique_ptr<class WriteStream>*);
    explicit ReadStream(std::shared_ptr<StreamConnection> connection) : connection_(std::move(connection)) {}
    std::shared_ptr<StreamConnection> connection_;
    bool opened_ = false;
};

class WriteStream {
public:
    ~WriteStream();
    bool open();
    void close();
    StreamStatus status();
    bool canAcceptBytes();
    // Bytes written, -1 on error.
    long write(const void* data, long length);
    bool setSecurityLevel(SecurityLevel level);

private:
    friend bool createStreamPairWithSocketToHost(const std::string&, uint32_t,
                                                 std::unique_ptr<class ReadStream>*,
                                                 std::unique_ptr<class WriteStream>*);
    explicit WriteStream(std::shared_ptr<StreamConnection> connection) : connection_(std::move(connection)) {}
    std::shared_ptr<StreamConnection> connection_;
    bool opened_ = false;
};

// Makes the pair (nothing connects before open). False for an empty host
// or a port above 65535.
bool createStreamPairWithSocketToHost(const std::string& host, uint32_t port,
                                      std::unique_ptr<ReadStream>* read, std::unique_ptr<WriteStream>* write);

// The certificates secure streams trust: a PEM file, or the system's store
// when empty (the default).
void setTrustAnchorsFile(const std::string& path);

} // namespace hostcfnet
