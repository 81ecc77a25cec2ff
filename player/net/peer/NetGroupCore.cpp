#include "player/net/peer/NetGroupCore.h"

#include <mutex>

#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/UInt256.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetEventQueue.h"

namespace player {

using rtmfp::groups::GroupHandle;

// Passes the handle's events to the core while there is one: a core that
// goes first (its script object collected) leaves the handle to be closed
// later on the network thread, and events until then reach no one.
class NetGroupCore::Relay : public rtmfp::groups::GroupListener {
public:
    explicit Relay(NetGroupCore* core) : core_(core) {}
    void forget() {
        std::lock_guard<std::mutex> hold(lock_);
        core_ = nullptr;
    }
    template <class F>
    void pass(F f) {
        std::lock_guard<std::mutex> hold(lock_);
        if (core_) f(*core_);
    }
    void onNeighborConnect(GroupHandle* h, void* d, const std::string& a, const std::string& p) override {
        pass([&](NetGroupCore& c) { c.onNeighborConnect(h, d, a, p); });
    }
    void onNeighborDisconnect(GroupHandle* h, void* d, const std::string& a, const std::string& p) override {
        pass([&](NetGroupCore& c) { c.onNeighborDisconnect(h, d, a, p); });
    }
    void onLocalCoverageNotify(GroupHandle* h, void* d) override {
        pass([&](NetGroupCore& c) { c.onLocalCoverageNotify(h, d); });
    }
    void onPublishNotify(GroupHandle* h, void* d, const std::string& n) override {
        pass([&](NetGroupCore& c) { c.onPublishNotify(h, d, n); });
    }
    void onUnpublishNotify(GroupHandle* h, void* d, const std::string& n) override {
        pass([&](NetGroupCore& c) { c.onUnpublishNotify(h, d, n); });
    }
    void onPostingNotify(GroupHandle* h, void* d, const uint8_t* b, uint32_t n) override {
        pass([&](NetGroupCore& c) { c.onPostingNotify(h, d, b, n); });
    }
    void onSendToNotify(GroupHandle* h, void* d, const std::string& from, bool local, const uint8_t* b,
                        uint32_t n) override {
        pass([&](NetGroupCore& c) { c.onSendToNotify(h, d, from, local, b, n); });
    }
    void onFetchSendNotify(GroupHandle* h, void* d, uint64_t i) override {
        pass([&](NetGroupCore& c) { c.onFetchSendNotify(h, d, i); });
    }
    void onFetchFailed(GroupHandle* h, void* d, uint64_t i) override {
        pass([&](NetGroupCore& c) { c.onFetchFailed(h, d, i); });
    }
    void onReplicationRequest(GroupHandle* h, void* d, uint64_t i, uint32_t r) override {
        pass([&](NetGroupCore& c) { c.onReplicationRequest(h, d, i, r); });
    }
    void onFetchResult(GroupHandle* h, void* d, uint64_t i, const uint8_t* b, uint32_t n) override {
        pass([&](NetGroupCore& c) { c.onFetchResult(h, d, i, b, n); });
    }

private:
    std::mutex lock_;
    NetGroupCore* core_;
};

NetGroupCore::NetGroupCore(NetConnection* connection, NetGroupLink* link)
    : connection_(connection), link_(link) {
    if (connection_) connection_->addGroup(this);
}

NetGroupCore::~NetGroupCore() {
    // Reached from the collector's finaliser too: the handle is left on
    // the network thread later, without waiting for it.
    if (relay_) relay_->forget();
    if (handle_) {
        rtmfp::Ref<GroupHandle> handle = std::move(handle_);
        Relay* relay = relay_;
        relay_ = nullptr;
        RtmfpConnection* link = transport();
        // A loop that has ended closed the handle already; the handle then
        // goes here, with the task that did not run.
        if (!link || !link->post([handle = std::move(handle), relay]() mutable {
                handle->closeHandle();
                handle.reset();
                delete relay;
            }))
            delete relay;
        detachRecords();
    }
    delete relay_;
    if (connection_) connection_->removeGroup(this);
}

void NetGroupCore::detachRecords() {
    if (connection_)
        connection_->events().forEach([this](NetEventRecord& r) {
            if (r.group == link_) r.group = nullptr;
        });
}

RtmfpConnection* NetGroupCore::transport() const {
    return connection_ ? dynamic_cast<RtmfpConnection*>(connection_->peerSession()) : nullptr;
}

template <class F>
bool NetGroupCore::onHandle(F fn) {
    RtmfpConnection* link = transport();
    if (!link || !handle_) return false;
    bool ran = false;
    link->runOnNetworkThread([&] {
        if (!handle_->isOpen()) return;
        fn(handle_);
        ran = true;
    });
    return ran;
}

bool NetGroupCore::join(const std::string& specifier) {
    RtmfpConnection* link = transport();
    if (!link || handle_) return handle_ != nullptr;
    link->runOnNetworkThread([&] {
        rtmfp::groups::GroupManager* groups = link->groups();
        if (!relay_) relay_ = new Relay(this);
        GroupHandle* handle = groups ? groups->joinGroup(specifier.c_str(), nullptr, relay_) : nullptr;
        if (!handle) return;
        handle_.reset(handle);
        queueCode("NetGroup.Connect.Success", "status");
    });
    return handle_ != nullptr;
}

void NetGroupCore::close() {
    if (!handle_) return;
    rtmfp::Ref<GroupHandle> handle = std::move(handle_);
    RtmfpConnection* link = transport();
    // Left on the network thread; a loop that has ended already closed it.
    if (!link || !link->runOnNetworkThread([&] {
            handle->closeHandle();
            handle.reset();
        }))
        handle.reset();
    detachRecords();
}

NetEventRecord* NetGroupCore::record(uint32_t type, const char* code) const {
    auto* r = new NetEventRecord;
    r->type = type;
    r->group = link_;
    r->code = code;
    return r;
}

void NetGroupCore::push(NetEventRecord* r) {
    if (connection_ && link_)
        connection_->events().push(r);
    else
        delete r;
}

void NetGroupCore::queueCode(const char* code, const char* level) {
    NetEventRecord* r = record(NetEventRecord::kGroupCode, code);
    r->level = level;
    push(r);
}

// ---- Operations

int NetGroupCore::post(const std::vector<uint8_t>& bytes) {
    int answer = 0;
    onHandle([&](GroupHandle* h) { answer = h->postToGroup(bytes.data(), uint32_t(bytes.size()), false); });
    return answer;
}

int NetGroupCore::sendToNearest(const std::vector<uint8_t>& bytes, const std::string& address,
                                const char* rangeStart, const char* rangeEnd) {
    int answer = -2;
    onHandle([&](GroupHandle* h) {
        answer =
            h->sendToNearest(bytes.data(), uint32_t(bytes.size()), address.c_str(), rangeStart, rangeEnd);
    });
    return answer;
}

int NetGroupCore::sendToNeighbors(const std::vector<uint8_t>& bytes, int mode) {
    int answer = -2;
    onHandle(
        [&](GroupHandle* h) { answer = h->sendToNeighbors(bytes.data(), uint32_t(bytes.size()), mode); });
    return answer;
}

int NetGroupCore::receiveMode() {
    int mode = 0;
    onHandle([&](GroupHandle* h) { mode = h->group()->core()->receiveMode(); });
    return mode;
}

void NetGroupCore::setReceiveMode(int mode) {
    onHandle([&](GroupHandle* h) { h->group()->core()->setReceiveMode(mode); });
}

int NetGroupCore::replicationStrategy() {
    int strategy = -1;
    onHandle([&](GroupHandle* h) { strategy = h->group()->core()->replicationStrategy(); });
    return strategy;
}

void NetGroupCore::setReplicationStrategy(int strategy) {
    onHandle([&](GroupHandle* h) { h->group()->core()->setReplicationStrategy(strategy); });
}

double NetGroupCore::estimatedMemberCount() {
    double count = 0;
    onHandle([&](GroupHandle* h) { count = h->group()->core()->estimatedMemberCount(); });
    return count;
}

int NetGroupCore::neighborCount() {
    int count = 0;
    onHandle([&](GroupHandle* h) { count = h->group()->core()->neighborCount(); });
    return count;
}

std::string NetGroupCore::coverageFrom() {
    std::string text;
    onHandle([&](GroupHandle* h) { text = h->localCoverageFrom(); });
    return text;
}

std::string NetGroupCore::coverageTo() {
    std::string text;
    onHandle([&](GroupHandle* h) { text = h->localCoverageTo(); });
    return text;
}

void NetGroupCore::updateHave(bool add, uint64_t first, uint64_t last) {
    onHandle([&](GroupHandle* h) { h->updateHaveObjects(first, last, add); });
}

void NetGroupCore::updateWant(bool add, uint64_t first, uint64_t last) {
    onHandle([&](GroupHandle* h) { h->updateWantObjects(first, last, add); });
}

void NetGroupCore::writeRequested(uint32_t requestId, const std::vector<uint8_t>& bytes) {
    onHandle(
        [&](GroupHandle* h) { h->writeRequestedObject(requestId, bytes.data(), uint32_t(bytes.size())); });
}

void NetGroupCore::denyRequested(uint32_t requestId) {
    onHandle([&](GroupHandle* h) { h->denyRequestedObject(requestId); });
}

bool NetGroupCore::addNeighbor(const std::string& peerId, bool asMember) {
    int answer = 0;
    onHandle([&](GroupHandle* h) { answer = h->addPeerHint(peerId.c_str(), asMember); });
    return answer == 1;
}

std::string NetGroupCore::groupAddressOf(const std::string& peerId) {
    std::string text;
    onHandle([&](GroupHandle* h) {
        rtmfp::UInt256 address;
        if (h->convertPeerIdToGroupAddress(peerId.c_str(), &address))
            text = rtmfp::groups::groupAddressText(address);
    });
    return text;
}

bool NetGroupCore::rates(double (&figures)[8]) {
    return onHandle([&](GroupHandle* h) {
        const rtmfp::overlay::RtmfpGroup* g = h->group()->core();
        const double values[8] = {g->postingSendDataRate(),    g->postingSendControlRate(),
                                  g->postingReceiveDataRate(), g->postingReceiveControlRate(),
                                  g->routingSendRate(),        g->routingReceiveRate(),
                                  g->replicationSendRate(),    g->replicationReceiveRate()};
        for (int i = 0; i < 8; ++i) figures[i] = values[i];
    });
}

// ---- Events

void NetGroupCore::onNeighborConnect(GroupHandle*, void*, const std::string& groupAddress,
                                     const std::string& peerId) {
    NetEventRecord* r = record(NetEventRecord::kGroupNeighbor, "NetGroup.Neighbor.Connect");
    r->neighbor = groupAddress;
    r->peer = peerId;
    push(r);
}

void NetGroupCore::onNeighborDisconnect(GroupHandle*, void*, const std::string& groupAddress,
                                        const std::string& peerId) {
    NetEventRecord* r = record(NetEventRecord::kGroupNeighbor, "NetGroup.Neighbor.Disconnect");
    r->neighbor = groupAddress;
    r->peer = peerId;
    push(r);
}

void NetGroupCore::onLocalCoverageNotify(GroupHandle*, void*) {
    push(record(NetEventRecord::kGroupCode, "NetGroup.LocalCoverage.Notify"));
}

void NetGroupCore::onPublishNotify(GroupHandle*, void*, const std::string& name) {
    RtmfpConnection* link = transport();
    if (!link || !link->isConnected()) return;
    NetEventRecord* r = record(NetEventRecord::kGroupName, "NetGroup.MulticastStream.PublishNotify");
    r->name = name;
    push(r);
}

void NetGroupCore::onUnpublishNotify(GroupHandle*, void*, const std::string& name) {
    RtmfpConnection* link = transport();
    if (!link || !link->isConnected()) return;
    NetEventRecord* r = record(NetEventRecord::kGroupName, "NetGroup.MulticastStream.UnpublishNotify");
    r->name = name;
    push(r);
}

void NetGroupCore::onPostingNotify(GroupHandle*, void*, const uint8_t* bytes, uint32_t length) {
    NetEventRecord* r = record(NetEventRecord::kGroupPost, "NetGroup.Posting.Notify");
    r->data.assign(bytes, bytes + length);
    push(r);
}

void NetGroupCore::onSendToNotify(GroupHandle*, void*, const std::string& from, bool fromLocal,
                                  const uint8_t* bytes, uint32_t length) {
    NetEventRecord* r = record(NetEventRecord::kGroupMessage, "NetGroup.SendTo.Notify");
    r->peer = from;
    r->fromLocal = fromLocal;
    r->data.assign(bytes, bytes + length);
    // Routed messages are the one record a neighbour can send without
    // end: while the main thread lags, past the queue's budget they are
    // lost as a route may lose them.
    if (connection_ && link_)
        connection_->events().pushDroppable(r);
    else
        delete r;
}

void NetGroupCore::onFetchSendNotify(GroupHandle*, void*, uint64_t index) {
    NetEventRecord* r = record(NetEventRecord::kGroupIndex, "NetGroup.Replication.Fetch.SendNotify");
    r->index = index;
    push(r);
}

void NetGroupCore::onFetchFailed(GroupHandle*, void*, uint64_t index) {
    NetEventRecord* r = record(NetEventRecord::kGroupIndex, "NetGroup.Replication.Fetch.Failed");
    r->index = index;
    push(r);
}

void NetGroupCore::onReplicationRequest(GroupHandle*, void*, uint64_t index, uint32_t requestId) {
    NetEventRecord* r = record(NetEventRecord::kGroupRequest, "NetGroup.Replication.Request");
    r->index = index;
    r->requestId = int32_t(requestId);
    push(r);
}

void NetGroupCore::onFetchResult(GroupHandle*, void*, uint64_t index, const uint8_t* bytes, uint32_t length) {
    NetEventRecord* r = record(NetEventRecord::kGroupObject, "NetGroup.Replication.Fetch.Result");
    r->index = index;
    r->data.assign(bytes, bytes + length);
    push(r);
}

} // namespace player
