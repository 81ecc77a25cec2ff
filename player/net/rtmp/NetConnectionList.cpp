#include "player/net/rtmp/NetConnectionList.h"

#include <chrono>
#include <thread>

#include "player/core/CorePlayer.h"
#include "player/legacy/ScriptAtom.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RemotingCall.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {

NetConnectionList::NetConnectionList(CorePlayer* player) : player_(player) {
    // Room for the objects of a pass, so that a pass allocates nothing.
    protection_.reserve(128);
}

NetConnectionList::~NetConnectionList() {
    shutdown();
}

NetConnectionList* NetConnectionList::install(CorePlayer* player) {
    auto service = std::make_unique<NetConnectionList>(player);
    NetConnectionList* raw = service.get();
    player->services().set(PlayerServiceSlot::connections, std::move(service));
    return raw;
}

NetConnectionList* NetConnectionList::of(CorePlayer* player) {
    return player ? dynamic_cast<NetConnectionList*>(player->services().get(PlayerServiceSlot::connections))
                  : nullptr;
}

void NetConnectionList::pushFront(NetConnection* connection) {
    connection->nextConnection = head_;
    head_ = connection;
}

void NetConnectionList::unlink(NetConnection* connection) {
    for (NetConnection** link = &head_; *link; link = &(*link)->nextConnection) {
        if (*link != connection) continue;
        *link = connection->nextConnection;
        connection->nextConnection = nullptr;
        return;
    }
}

bool NetConnectionList::contains(const NetConnection* connection) const {
    for (NetConnection* c = head_; c; c = c->nextConnection)
        if (c == connection) return true;
    return false;
}

size_t NetConnectionList::size() const {
    size_t n = 0;
    for (NetConnection* c = head_; c; c = c->nextConnection) ++n;
    return n;
}

NetConnection* NetConnectionList::takeAll() {
    NetConnection* all = head_;
    head_ = nullptr;
    return all;
}

void NetConnectionList::retire(NetConnectionIO* io) {
    NetConnectionIO::retire(&retired_, io);
}

void NetConnectionList::reapRetired(bool wait) {
    reapRetiredConnections(&retired_, wait);
}

void NetConnectionList::networkChanged(CorePlayer* player, const std::function<void()>& tellApplication) {
    if (tellApplication) tellApplication();
    if (NetConnectionList* list = of(player)) list->notifyConnections();
}

void NetConnectionList::notifyConnections() {
    if (shutDown_) return;
    std::vector<NetConnection*> snapshot;
    std::vector<ScriptObject*> kept;
    for (NetConnection* c = head_; c; c = c->nextConnection) {
        snapshot.push_back(c);
        if (ScriptObject* object = c->scriptObject()) {
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
            kept.push_back(object);
        }
    }
    for (NetConnection* c : snapshot) {
        // One that went meanwhile (the player shut down under a handler)
        // is not visited.
        if (shutDown_ || !contains(c)) continue;
        if (NetConnectionIO* io = c->transport()) io->onNetworkChange();
    }
    for (ScriptObject* object : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

void NetConnectionList::pause(bool paused) {
    if (shutDown_) return;
    // The connections' objects are held for the walk.
    std::vector<ScriptObject*> kept;
    for (NetConnection* c = head_; c; c = c->nextConnection)
        if (ScriptObject* object = c->scriptObject()) {
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
            kept.push_back(object);
        }
    for (NetConnection* c = head_; c; c = c->nextConnection)
        for (RtmpStreamSink* stream : c->streamList()) stream->setPlayerPaused(paused);
    for (ScriptObject* object : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

void NetConnectionList::tick() {
    if (shutDown_ || !player_ || player_->closing()) return;
    bool anyMedia = false, worked = false;
    if (head_) NetConnection::networkPass(player_, *this, &anyMedia, &worked);
    // The remoting batches that collected calls this frame go out.
    for (NetConnection* c = head_; c; c = c->nextConnection) {
        if (!c->remotingCalls()) continue;
        std::vector<RemotingCall*> due;
        for (RemotingCall* call = c->remotingCalls(); call; call = call->next)
            if (call->bodyCount() > 0 && !call->closed()) due.push_back(call);
        for (RemotingCall* call : due) call->send();
    }
    if (retired_) reapRetired(false);
}

void NetConnectionList::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    NetConnection::closeAll(*this);
    reapRetired(true);
}

} // namespace player
