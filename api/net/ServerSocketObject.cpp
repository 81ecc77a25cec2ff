#include "api/net/ServerSocketObject.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "api/net/SocketObject.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/foundation/ServerSocketHandle.h"
#include "player/foundation/TSafeThread.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// The listening socket and its accept thread. Its owner is read and
// cleared on the player's thread only; the thread touches the socket and
// its own messages.
class ServerSocketListener : public player::NetworkASync {
public:
    static constexpr int kRetryWaitMs = 20;
    static constexpr int kPollMs = 100;

    ServerSocketListener(player::CorePlayer* player, ServerSocketObject* owner)
        : NetworkASync(player->async().asyncManager(), &player->async()), owner(owner) {}
    ~ServerSocketListener() override {
        stopThread();
        socket.close();
        if (ServerSocketObject* o = owner) {
            owner = nullptr;
            o->listenerGone(this);
        }
    }

    // The player is closing: the thread ends at its next look.
    void onPlayerClosing() override { stopping_.store(true); }

    bool start(int32_t backlogValue) {
        backlog = backlogValue;
        setDone(false);
        if (!thread_.start(&ServerSocketListener::threadMain, this, player::TSafeThread::kModeHighPriority,
                           nullptr, nullptr)) {
            setDone(true);
            return false;
        }
        return true;
    }
    // Ends the thread (within its poll's wait) and the socket.
    void stop() {
        cancel();
        stopThread();
        socket.close();
        owner = nullptr;
    }

    player::ServerSocketHandle socket;
    ServerSocketObject* owner;
    int32_t backlog = 0;

private:
    void stopThread() {
        stopping_.store(true);
        if (thread_.isRunning() && thread_.stop(2000) == 0) thread_.cancel();
    }
    static int32_t threadMain(void* self) {
        auto* listener = static_cast<ServerSocketListener*>(self);
        listener->acceptLoop();
        listener->setDone(true);
        return 0;
    }
    void acceptLoop();

    player::TSafeThread thread_{0};
    std::atomic<bool> stopping_{false};
};

namespace {

// One accepted connection on its way to the player's thread; a descriptor
// nobody took is closed with the message.
class AcceptedConnectionMessage : public player::NetworkASyncMessageImpl {
public:
    explicit AcceptedConnectionMessage(int fd) : fd_(fd) {}
    void deliver(player::NetworkASync* target) override {
        auto* listener = static_cast<ServerSocketListener*>(target);
        if (!listener->owner) return;
        const int fd = fd_;
        fd_ = -1;
        listener->owner->acceptConnection(fd);
    }
    void release() override {
        if (fd_ != -1) ::close(fd_);
        delete this;
    }

private:
    int fd_;
};

player::CorePlayer* serverPlayerOf(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    return core ? core->player() : nullptr;
}

} // namespace

void ServerSocketListener::acceptLoop() {
    if (!socket.listen(backlog)) return;
    while (!isCancelled() && !stopping_.load()) {
        pollfd p{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready == 0) continue;
        const int fd = ready > 0 ? socket.accept() : -1;
        if (fd < 0) {
            // Retried, but not at once: a failure that persists (no
            // descriptors left) would otherwise spin.
            ::usleep(kRetryWaitMs * 1000);
            continue;
        }
        postCompletion(new AcceptedConnectionMessage(fd));
    }
}

ServerSocketObject::ServerSocketObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    codeContext_ = core()->currentCodeContext();
    captureStackTrace();
}

ServerSocketObject::~ServerSocketObject() {
    shutdown();
}

ScriptObject* ServerSocketObject::createFor(ClassClosure* cls) {
    auto* object = new (allocate(cls->ivtable(), sizeof(ServerSocketObject)))
        ServerSocketObject(cls->ivtable(), cls->prototype());
    player::checkApplicationSandbox(cls->toplevel());
    return object;
}

bool ServerSocketClass::get_isSupported() {
    player::CorePlayer* player = serverPlayerOf(this);
    return player && player::serverSocketsSupported(player->application().apiLevel());
}

void ServerSocketObject::internalBind(uint32_t localPort, String* localAddress) {
    Toplevel* t = toplevel();
    if (bound_ || closed_ || listener_) t->raiseIOError(kInvalidSocketError);
    if (localPort >= 65536) t->raiseRangeError(kInvalidPortError);
    std::string host = localAddress ? std::string(UTF8StringCopy(localAddress).c_str()) : std::string();
    if (host.empty()) host = "0.0.0.0";
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(localPort);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list) {
        if (list) freeaddrinfo(list);
        t->raiseArgumentError(kInvalidParameterError);
    }
    player::CorePlayer* player = serverPlayerOf(this);
    if (!player) {
        freeaddrinfo(list);
        t->raiseIOError(kInvalidSocketError);
    }
    listener_ = new ServerSocketListener(player, this);
    closeArmed_ = true;
    const bool ok = listener_->socket.bind(list) == 1;
    freeaddrinfo(list);
    if (!ok) {
        ServerSocketListener* listener = listener_;
        listener_ = nullptr;
        listener->stop();
        t->raiseIOError(kInvalidSocketError);
    }
    bound_ = true;
}

bool ServerSocketObject::internalListen(int32_t backlog) {
    Toplevel* t = toplevel();
    if (!bound_) t->raiseIOError(kInvalidSocketError);
    if (backlog < 0) t->raiseRangeError(kIndexOutOfBoundsError);
    if (!listener_) t->raiseIOError(kInvalidSocketError);
    if (!listener_->start(backlog)) t->raiseIOError(kInvalidSocketError);
    listening_ = true;
    return true;
}

void ServerSocketObject::internalClose() {
    if (!listener_) toplevel()->raiseIOError(kInvalidSocketError);
    closeArmed_ = false;
    shutdown();
}

String* ServerSocketObject::get_localAddress() {
    if (!listener_) return nullptr;
    const player::VantelString text = listener_->socket.localAddressText();
    return core()->stringFromUTF8(text.c_str(), -1);
}

int32_t ServerSocketObject::get_localPort() {
    return listener_ ? listener_->socket.localPort() : 0;
}

void ServerSocketObject::shutdown() {
    if (ServerSocketListener* listener = listener_) {
        listener_ = nullptr;
        listener->stop();
        player::CorePlayer* player = serverPlayerOf(this);
        if (player && !player->closing() && !player->isShutDown()) dispatchCloseOnce();
    }
    listening_ = false;
    bound_ = false;
    closed_ = true;
    closeArmed_ = false;
}

void ServerSocketObject::dispatchCloseOnce() {
    if (!closeArmed_) return;
    closeArmed_ = false;
    dispatchSimpleEvent(this, core()->internStaticLatin1("close"), false, false);
}

void ServerSocketObject::listenerGone(ServerSocketListener* listener) {
    if (listener_ == listener) {
        listener_ = nullptr;
        player::CorePlayer* player = serverPlayerOf(this);
        if (player && !player->closing() && !player->isShutDown()) dispatchCloseOnce();
    }
    listening_ = false;
    bound_ = false;
    closed_ = true;
}

void ServerSocketObject::acceptConnection(int fd) {
    auto* toplevel = dynamic_cast<player::PlayerToplevel*>(this->toplevel());
    ClassClosure* sockets = toplevel ? toplevel->playerClassNamed("vantel.net:Socket") : nullptr;
    if (!sockets) {
        ::close(fd);
        return;
    }
    CodeContextFrame context(core(), codeContext_);
    Atom none[1] = {nullObjectAtom};
    auto* socket = dynamic_cast<SocketObject*>(core()->atomToScriptObject(sockets->construct(0, none)));
    if (!socket || !socket->attachConnected(fd)) {
        ::close(fd);
        return;
    }
    dispatchServerSocketConnectEvent(this, core()->internStaticLatin1("connect"), false, false, socket);
}

} // namespace qvmplus
