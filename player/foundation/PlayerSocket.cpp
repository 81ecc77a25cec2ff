#include "player/foundation/PlayerSocket.h"

#include <cstdlib>
#include <vector>

#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerClock.h"

namespace player {

PlayerSocketBase::PlayerSocketBase(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host,
                                   int32_t state)
    : NetworkASync(manager, player), host_(host), state_(state) {}

void PlayerSocketBase::setState(int32_t state) {
    const int32_t from = state_;
    state_ = state;
    if (state == kClosed) {
        closeConnection();
        sendQueue_.clear();
        cancel();
    }
    onStateChanged(from, state);
}

void PlayerSocketBase::onData(int errorFlag, const char* data, int length) {
    if (errorFlag) {
        ++readErrors_;
        return;
    }
    if (data && length > 0) received_.append(data, size_t(length));
}

void PlayerSocketBase::queueSend(const void* data, int length) {
    if (data && length > 0) sendQueue_.append(static_cast<const char*>(data), size_t(length));
}

void PlayerSocketBase::flushSendQueue() {
    int sent = 0;
    while (sent < int(sendQueue_.size())) {
        const int n = sendBytes(sendQueue_.data() + sent, int(sendQueue_.size()) - sent);
        if (n <= 0) break;
        sent += n;
    }
    if (sent == 0) return;
    sendQueue_.erase(0, size_t(sent));
    onSent(sent, int(sendQueue_.size()));
}

PlayerSocket::PlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host)
    : PlayerSocketBase(manager, player, host, kClosed) {}

PlayerSocket::PlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host, AcceptedTag)
    : PlayerSocketBase(manager, player, host, kConnected) {}

PlayerSocket* PlayerSocket::fromAccepted(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host,
                                         int fd) {
    auto* socket = new PlayerSocket(manager, player, host, AcceptedTag{});
    socket->socket_.adopt(fd);
    socket->socket_.setNonBlocking();
    return socket;
}

PlayerSocket::~PlayerSocket() {
    socket_.setAborted(true);
    socket_.close();
    event_.signal();
    // The thread may be blocked in name resolution, which no close wakes.
    if (thread_.stop(2000) == 0) thread_.cancel();
    std::free(buffer_);
}

int PlayerSocket::startConnectThread() {
    setDone(false);
    if (!thread_.start(&PlayerSocket::connectThreadMain, this, TSafeThread::kModeNormal, nullptr, nullptr)) {
        setDone(true);
        pendingState_.store(kClosed);
    }
    return 1;
}

int PlayerSocket::connect(const char* host, int port) {
    if (state() != kClosed) return 0;
    host_.assign(host);
    port_ = port;
    byAddress_ = false;
    connectStarted_.store(false);
    socket_.setAborted(false);
    setState(kConnectingByHost);
    return startConnectThread();
}

int PlayerSocket::connectAddress(const SocketAddress& address, const char* host, int port) {
    if (state() != kClosed) return 0;
    host_.assign(host);
    port_ = port;
    address_ = address;
    byAddress_ = true;
    connectStarted_.store(false);
    socket_.setAborted(false);
    setState(kConnectingByAddress);
    return startConnectThread();
}

bool PlayerSocket::adoptAccepted(int fd) {
    if (state() != kClosed || fd < 0) return false;
    socket_.adopt(fd);
    if (!socket_.setNonBlocking()) {
        socket_.adopt(-1);
        return false;
    }
    address_ = socket_.peer();
    setState(kConnected);
    return true;
}

void PlayerSocket::close() {
    socket_.setAborted(true);
    socket_.close();
}

int32_t PlayerSocket::connectThreadMain(void* self) {
    auto* socket = static_cast<PlayerSocket*>(self);
    socket->connectBody();
    socket->setDone(true);
    return 0;
}

void PlayerSocket::connectBody() {
    connectStart_.store(getTimerMs());
    connectStarted_.store(true);
    if (byAddress_) {
        if (!socket_.connectAddress(address_)) {
            pendingState_.store(kClosed);
            return;
        }
    } else {
        if (!socket_.connect(host_.c_str(), port_, false)) {
            pendingState_.store(kClosed);
            return;
        }
        address_ = socket_.peer();
    }
    pendingState_.store(socket_.setNonBlocking() ? kConnected : kClosed);
}

void PlayerSocket::poll() {
    const int32_t pending = pendingState_.exchange(-1);
    if (pending != -1) {
        if (state() == kConnectingByHost && pending == kConnected) setState(kConnectingByAddress);
        setState(pending);
    }
    switch (state()) {
    case kConnectingByHost:
    case kConnectingByAddress: {
        if (thread_.isRunning() && connectStarted_.load() &&
            getTimerMs() - connectStart_.load() > kConnectLimitMs)
            setState(kClosed);
        return;
    }
    case kConnected: {
        if (socket_.pendingError() < 0) {
            socket_.close();
            setState(kClosed);
            return;
        }
        flushSendQueue();
        const int size = host() && host()->rootContentVersion() < contentversion::kLargeSocketReads
                             ? kSmallReadBytes
                             : kLargeReadBytes;
        if (bufferSize_ != size) {
            char* buffer = static_cast<char*>(std::realloc(buffer_, size_t(size)));
            if (!buffer) return;
            buffer_ = buffer;
            bufferSize_ = size;
        }
        for (int piece = piecesPerPoll(); piece > 0 && state() == kConnected && !readPaused(); --piece) {
            const int readable = socket_.isReadable();
            if (readable == -1) {
                onData(1, nullptr, 0);
                return;
            }
            if (readable == 0) return;
            const int n = socket_.receive(buffer_, size);
            if (n <= 0) {
                socket_.close();
                setState(kClosed);
                return;
            }
            onData(0, buffer_, n);
        }
        return;
    }
    default:
        return;
    }
}

void pollPlayerSockets(ASyncManager& manager, ASyncPlayer* player) {
    // A poll runs the socket's handlers, which take locks of their own and
    // may make or close sockets: it runs outside the manager's lock, over
    // the ids taken under it. Each socket is looked up again before its
    // poll, as one polled before may have ended it; only this thread
    // deletes objects, so one found stays for its poll. The list is kept
    // from one poll to the next (a poll within a poll makes its own).
    static thread_local std::vector<int32_t> kept;
    static thread_local bool keptInUse = false;
    std::vector<int32_t> own;
    const bool useKept = !keptInUse;
    std::vector<int32_t>& ids = useKept ? kept : own;
    struct Release {
        bool active;
        ~Release() {
            if (active) keptInUse = false;
        }
    } release{useKept};
    keptInUse = true;
    ids.clear();
    {
        ASyncManager::Iterator objects(manager, player);
        while (NetworkASync* object = objects.next())
            if (!object->isCancelled() && object->socketStream()) ids.push_back(object->id());
    }
    for (int32_t id : ids) {
        NetworkASync* object = manager.findById(id);
        if (!object || !object->socketStream()) continue;
        auto* socket = dynamic_cast<PlayerSocketBase*>(object->socketStream());
        if (!socket || !socket->polledByTick()) continue;
        ASyncPlayer* owner = socket->player();
        if (!owner || owner->isClosing() || owner->hasContentError()) return;
        if (socket->host() && socket->host()->modalDepth() > 0) continue;
        socket->tickPoll();
    }
}

} // namespace player
