// The byte stream of one script socket connection: a data input over the
// bytes received and not yet read, a data output into the connection's send
// queue, and the connection itself (a player TCP socket, or a TLS one whose
// peer must pass the certificate check), which the player's frame service
// polls. A connect first passes the player's check of "xmlsocket://host:port"
// ("tlssocket://" for TLS) unless the administrator's socket host list
// leaves the host out; it then connects to the address the check resolved,
// or by name.
//
// The stream reports to its owner (the script object); every report runs
// inside the player-entry protocol and is the last thing the stream does
// in that call, so an owner may detach and delete the stream from it.
// Received bytes wait in the input queue; while it holds the receive limit
// or more (SocketReceiveLimitKB, 16 MiB) the connection is not read, so
// the peer waits on TCP's window until script reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/SocketAddress.h"
#include "player/media/ChunkedByteQueue.h"
#include "vm/classes/DataIO.h"

namespace player {

class CorePlayer;
class ScriptPlayer;
class SecurityCheckRequest;
class SecurityContext;
class SocketConnection;
struct SocketCheck;

// The outcome codes of a TLS connection, as the secure socket records them.
enum SecureConnectionResult : int32_t {
    kSecureOk = 0,
    kSecureNoConnection = 2,
    kSecureHandshakeFailed = 3,
    kSecureCertExpired = 5,
    kSecureCertPrincipalMismatch = 6,
    kSecureCertUntrustedSigners = 7,
    kSecureCertInvalidChain = 10,
    kSecureCertNotYetValid = 11,
};

class SocketStreamOwner {
public:
    virtual ~SocketStreamOwner() = default;
    // The connection is up.
    virtual void streamConnected() = 0;
    // count bytes were added to the input.
    virtual void streamData(int32_t count) = 0;
    // The peer closed the connection.
    virtual void streamClosed() = 0;
    // A flush sent bytes: pending still queued of total.
    virtual void streamOutputProgress(uint32_t pending, uint32_t total) = 0;
    // The connection failed or broke (the error path).
    virtual void streamFailed() = 0;
    // The administrator's host list leaves the host out: the two texts of
    // the refused check.
    virtual void streamHostRefused(const std::string& target, const std::string& label) = 0;
    // The connection came up after the script half had asked whether it
    // failed: it is dropped, no event.
    virtual void streamAbandoned() = 0;
    // A connection to the host's cached address failed: open again with a
    // retried check.
    virtual void streamReopen(const std::string& host, int32_t port) = 0;
    // A TLS connection's outcome (SecureConnectionResult).
    virtual void streamSecureResult(int32_t code) { (void)code; }
};

class SocketStream : public qvmplus::DataInput, public qvmplus::DataOutput {
public:
    // The TCP socket's states.
    static constexpr int32_t kClosed = 0;
    static constexpr int32_t kConnected = 3;
    static constexpr int32_t kConnectByName = 3;

    SocketStream(CorePlayer* player, SecurityContext* context, qvmplus::Toplevel* toplevel,
                 SocketStreamOwner* owner, bool secure);
    // Closes the connection and forgets a check under way.
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    qvmplus::Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return uint32_t(input_.available()); }
    // EOFError 2030 when fewer than n bytes were received; nothing is taken.
    void read(void* dst, uint32_t n) override;
    // Into the send queue while the socket is not closed; dropped otherwise.
    void write(const void* src, uint32_t n) override;

    // Starts the check of host:port (retry: a second try for the same
    // host, the first address having failed).
    void connect(const std::string& host, int32_t port, bool retry);
    // A connection accepted elsewhere, already up (plain streams only):
    // nothing is reported for it.
    bool adoptConnected(int fd);
    int32_t state() const;
    bool connected() const { return state() == kConnected; }
    // The send queue while the socket is open, else 0.
    uint32_t bytesPending() const;
    void flush();
    // Sends what is queued as far as the connection takes it now, then
    // closes.
    void closeGracefully();
    // Closes the connection and forgets the owner: nothing more is
    // reported.
    void detach();
    // The content file the connection works for.
    void setContentFile(ScriptPlayer* file);

    // The script half asked whether the connection failed: a success
    // after this is dropped.
    void setTimedOut() { timedOut_ = true; }
    bool timedOut() const { return timedOut_; }
    bool failure() const { return failure_; }
    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }
    bool secure() const { return secure_; }
    size_t receiveLimit() const { return receiveLimit_; }

    // ---- The connection's reports (main thread, from its poll)
    void connectionStateChanged(int32_t from, int32_t to);
    void connectionData(const char* data, int length);
    void connectionError();
    void connectionCancelled();
    void connectionSent(int sent, int pending);
    bool connectionPaused() const { return size_t(input_.available()) >= receiveLimit_; }

private:
    static void checkDone(SecurityCheckRequest* request, int result);
    void checked(SecurityCheckRequest* request, int result);
    bool open(const SocketAddress& address);
    void secureOutcome();
    // Runs the owner's report inside the player-entry protocol.
    template <class Report>
    void report(Report&& report);

    CorePlayer* player_;
    SecurityContext* context_;
    qvmplus::Toplevel* toplevel_;
    SocketStreamOwner* owner_;
    const bool secure_;
    ChunkedByteQueue input_;
    size_t receiveLimit_;
    SocketConnection* connection_ = nullptr;
    SocketCheck* check_ = nullptr;
    SocketAddress address_;
    int32_t addressKind_ = 0;
    std::string host_;
    int32_t port_ = 0;
    bool timedOut_ = false;
    bool failure_ = false;
    bool everConnected_ = false;
    bool resultReported_ = false;
    bool adopting_ = false;
    // Bytes sent since the send queue was last empty.
    uint64_t sentTotal_ = 0;
};

} // namespace player
