#include "player/net/sockets/SocketStream.h"

#include "host/cfnetwork/StreamPair.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerSocket.h"
#include "player/net/policy/SecurePolicySocketLoader.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

// A check under way: the stream it is for, cleared when the stream goes
// first.
struct SocketCheck {
    SocketStream* stream = nullptr;
};

// The connection of a stream, plain or TLS. It outlives the stream (the
// async manager deletes it once it is cancelled and its thread is done),
// so the stream forgets it when it closes and it forgets the stream when
// the stream goes.
class SocketConnection {
public:
    virtual ~SocketConnection() = default;
    virtual PlayerSocketBase& socket() = 0;
    virtual int connectByName(const std::string& host, int32_t port) = 0;
    virtual int connectTo(const SocketAddress& address, const std::string& host, int32_t port) = 0;
    virtual hostcfnet::TrustFailure trustFailure() const { return hostcfnet::TrustFailure::None; }
    void forget() { stream_ = nullptr; }

protected:
    explicit SocketConnection(SocketStream* stream, CorePlayer* player) : stream_(stream), player_(player) {}
    SocketStream* stream_;
    CorePlayer* player_;
};

namespace {

// What both kinds of connection tell their stream; Base is the player
// socket it is.
template <class Base>
class StreamConnection : public Base, public SocketConnection, public PlayerSocketHost {
public:
    StreamConnection(SocketStream* stream, CorePlayer* player)
        : Base(player->async().asyncManager(), &player->async(), this), SocketConnection(stream, player) {}

    PlayerSocketBase& socket() override { return *this; }

    void onData(int errorFlag, const char* data, int length) override {
        if (!stream_) return;
        if (errorFlag)
            stream_->connectionError();
        else
            stream_->connectionData(data, length);
    }
    void onStateChanged(int32_t from, int32_t to) override {
        if (stream_) stream_->connectionStateChanged(from, to);
    }
    void onSent(int sent, int pending) override {
        if (stream_) stream_->connectionSent(sent, pending);
    }
    bool readPaused() const override { return stream_ && stream_->connectionPaused(); }
    // Closing cancels the socket, and the stream hears of the close next;
    // cancelled by someone else (the player closing), the stream lets go of
    // it at once, as it may be deleted from now on.
    void setState(int32_t state) override {
        const bool outer = !inSetState_;
        inSetState_ = true;
        Base::setState(state);
        if (outer) inSetState_ = false;
    }
    void onCancel() override {
        if (inSetState_) return;
        if (SocketStream* stream = stream_) {
            stream_ = nullptr;
            stream->connectionCancelled();
        }
    }
    // What is waiting is read in one go, up to a megabyte a poll.
    int piecesPerPoll() const override { return 16; }

    // ---- PlayerSocketHost
    int rootContentVersion() const override { return player_->rootContentVersion(); }
    int modalDepth() const override { return player_->scriptClock().modalDepth(); }
    bool enterPlayer() override { return !player_->closing() && !player_->quitting().contentError(); }

private:
    bool inSetState_ = false;
};

class PlainConnection final : public StreamConnection<PlayerSocket> {
public:
    using StreamConnection::StreamConnection;
    bool adopt(int fd) { return adoptAccepted(fd); }
    int connectByName(const std::string& host, int32_t port) override { return connect(host.c_str(), port); }
    int connectTo(const SocketAddress& address, const std::string& host, int32_t port) override {
        return connectAddress(address, host.c_str(), port);
    }
};

class SecureConnection final : public StreamConnection<SecurePlayerSocket> {
public:
    using StreamConnection::StreamConnection;
    int connectByName(const std::string& host, int32_t port) override { return connect(host.c_str(), port); }
    int connectTo(const SocketAddress& address, const std::string& host, int32_t port) override {
        return connectAddress(address, host.c_str(), port);
    }
    hostcfnet::TrustFailure trustFailure() const override { return SecurePlayerSocket::trustFailure(); }
    bool polledByTick() const override { return true; }
    void tickPoll() override { poll(); }
};

int32_t resultOf(hostcfnet::TrustFailure failure) {
    using hostcfnet::TrustFailure;
    switch (failure) {
    case TrustFailure::HandshakeFailed:
        return kSecureHandshakeFailed;
    case TrustFailure::Expired:
        return kSecureCertExpired;
    case TrustFailure::NotYetValid:
        return kSecureCertNotYetValid;
    case TrustFailure::NameMismatch:
        return kSecureCertPrincipalMismatch;
    case TrustFailure::UntrustedSigners:
        return kSecureCertUntrustedSigners;
    case TrustFailure::InvalidChain:
        return kSecureCertInvalidChain;
    case TrustFailure::None:
    case TrustFailure::NoConnection:
        break;
    }
    return kSecureNoConnection;
}

} // namespace

SocketStream::SocketStream(CorePlayer* player, SecurityContext* context, qvmplus::Toplevel* toplevel,
                           SocketStreamOwner* owner, bool secure)
    : player_(player), context_(context), toplevel_(toplevel), owner_(owner), secure_(secure) {
    const int32_t limitKB =
        player && player->globals() ? player->globals()->settings.socketReceiveLimitKB : 0;
    receiveLimit_ = size_t(limitKB > 0 ? limitKB : 16384) * 1024;
    if (secure)
        connection_ = new SecureConnection(this, player);
    else
        connection_ = new PlainConnection(this, player);
}

SocketStream::~SocketStream() {
    detach();
}

template <class Report>
void SocketStream::report(Report&& report) {
    SocketStreamOwner* owner = owner_;
    if (!owner) return;
    enterPlayer(*player_, [&] { report(owner); });
}

bool SocketStream::adoptConnected(int fd) {
    if (secure_ || !connection_ || state() != kClosed) return false;
    adopting_ = true;
    const bool adopted = static_cast<PlainConnection*>(connection_)->adopt(fd);
    adopting_ = false;
    if (adopted) {
        everConnected_ = true;
        addressKind_ = kConnectByName;
    }
    return adopted;
}

int32_t SocketStream::state() const {
    return connection_ ? connection_->socket().state() : kClosed;
}

void SocketStream::read(void* dst, uint32_t n) {
    if (uint32_t(input_.available()) < n) throwEOFError();
    if (n && uint32_t(input_.read(dst, int(n), false)) != n) throwEOFError();
}

void SocketStream::write(const void* src, uint32_t n) {
    if (state() == kClosed || n == 0) return;
    connection_->socket().queueSend(src, int(n));
}

uint32_t SocketStream::bytesPending() const {
    return state() == kClosed ? 0 : uint32_t(connection_->socket().queuedBytes());
}

void SocketStream::flush() {
    if (state() == kConnected) connection_->socket().flushSendQueue();
}

void SocketStream::closeGracefully() {
    // Nothing is reported from here on: the owner is letting go.
    owner_ = nullptr;
    flush();
    detach();
}

void SocketStream::setContentFile(ScriptPlayer* file) {
    if (connection_) connection_->socket().setContentFile(file);
}

void SocketStream::detach() {
    owner_ = nullptr;
    if (check_) {
        check_->stream = nullptr;
        check_ = nullptr;
    }
    if (SocketConnection* connection = connection_) {
        connection_ = nullptr;
        connection->forget();
        PlayerSocketBase& socket = connection->socket();
        if (socket.state() != kClosed)
            socket.setState(kClosed);
        else
            socket.cancel();
    }
}

// ---- The check

void SocketStream::connect(const std::string& host, int32_t port, bool retry) {
    if (!connection_ || !context_) return;
    host_ = host;
    port_ = port;
    std::string canonical = canonicalIpText(host);
    if (canonical.empty()) canonical = host;
    const std::string suffix = ":" + std::to_string(port);
    const std::string target = (secure_ ? "tlssocket://" : "xmlsocket://") + canonical + suffix;
    const std::string label = host + suffix;
    const ConfigSettings& settings = player_->globals()->settings;
    if (settings.disableSockets) {
        bool listed = false;
        for (const DomainListNode* n = settings.enableSocketsTo.head(); n && !listed; n = n->next)
            listed = equalsIgnoringAsciiCase(n->text.c_str(), host);
        if (!listed) {
            failure_ = false;
            const std::string first = context_->urlText();
            report([&](SocketStreamOwner* owner) { owner->streamHostRefused(first, target); });
            return;
        }
    }
    const int32_t mode = context_->usesCurrentDomain() || port < 1024 ? 1 : 2;
    auto* request = new SecurityCheckRequest(securityOf(player_), context_, checkDone, context_->urlText(),
                                             target, context_->effectiveUrlText(), label, mode, true, false);
    request->tls = secure_;
    request->addressOrigin = retry ? 1 : 0;
    check_ = new SocketCheck;
    check_->stream = this;
    request->userData = check_;
    player_->urlChecks().checkUrlSecurity(request);
}

void SocketStream::checkDone(SecurityCheckRequest* request, int result) {
    std::unique_ptr<SocketCheck> check(static_cast<SocketCheck*>(request->userData));
    request->userData = nullptr;
    if (!check || !check->stream) return;
    SocketStream* stream = check->stream;
    if (stream->check_ == check.get()) stream->check_ = nullptr;
    stream->checked(request, result);
}

void SocketStream::checked(SecurityCheckRequest* request, int result) {
    if (!connection_) return;
    if (result != 1) {
        failure_ = true;
        return;
    }
    SocketAddress resolved;
    if (!request->targetAddress.empty())
        resolved.setRaw(request->targetAddress.data(), int(request->targetAddress.size()));
    bool started;
    if (resolved.isValid()) {
        if (address_.isValid() && SocketAddress::equals(address_, resolved)) {
            report([](SocketStreamOwner* owner) { owner->streamFailed(); });
            return;
        }
        address_ = SocketAddress::copyFrom(resolved, port_);
        addressKind_ = request->addressOrigin;
        started = open(address_);
    } else {
        addressKind_ = kConnectByName;
        started = open(SocketAddress());
    }
    if (!started) report([](SocketStreamOwner* owner) { owner->streamFailed(); });
}

bool SocketStream::open(const SocketAddress& address) {
    if (!connection_) return false;
    if (address.isValid()) return connection_->connectTo(address, host_, port_) != 0;
    return connection_->connectByName(host_, port_) != 0;
}

// ---- The connection's reports

void SocketStream::secureOutcome() {
    if (!secure_ || resultReported_ || !owner_) return;
    resultReported_ = true;
    owner_->streamSecureResult(everConnected_ ? kSecureOk : resultOf(connection_->trustFailure()));
}

void SocketStream::connectionStateChanged(int32_t from, int32_t to) {
    (void)from;
    if (adopting_) return;
    if (to == kConnected) {
        everConnected_ = true;
        secureOutcome();
        if (timedOut_) {
            // Too late: the script half has given up on it.
            failure_ = true;
            report([](SocketStreamOwner* owner) { owner->streamAbandoned(); });
            return;
        }
        report([](SocketStreamOwner* owner) { owner->streamConnected(); });
        return;
    }
    if (to != kClosed) return;
    // The connection is over: it goes once its thread is done.
    secureOutcome();
    SocketConnection* connection = connection_;
    connection_ = nullptr;
    if (connection) connection->forget();
    if (!everConnected_) {
        if (addressKind_ == 2) {
            const std::string host = host_;
            const int32_t port = port_;
            report([&](SocketStreamOwner* owner) { owner->streamReopen(host, port); });
            return;
        }
        report([](SocketStreamOwner* owner) { owner->streamFailed(); });
        return;
    }
    report([](SocketStreamOwner* owner) { owner->streamClosed(); });
}

void SocketStream::connectionData(const char* data, int length) {
    if (length <= 0) return;
    if (!input_.append(data, length)) {
        report([](SocketStreamOwner* owner) { owner->streamFailed(); });
        return;
    }
    report([&](SocketStreamOwner* owner) { owner->streamData(length); });
}

void SocketStream::connectionCancelled() {
    connection_ = nullptr;
}

void SocketStream::connectionError() {
    report([](SocketStreamOwner* owner) { owner->streamFailed(); });
}

void SocketStream::connectionSent(int sent, int pending) {
    sentTotal_ += uint64_t(sent);
    const uint64_t total = sentTotal_ + uint64_t(pending);
    if (pending == 0) sentTotal_ = 0;
    report([&](SocketStreamOwner* owner) {
        owner->streamOutputProgress(uint32_t(pending), uint32_t(total > UINT32_MAX ? UINT32_MAX : total));
    });
}

} // namespace player
