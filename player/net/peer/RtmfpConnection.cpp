#include "player/net/peer/RtmfpConnection.h"

#include <algorithm>
#include <climits>

#include "player/net/peer/PeerStreamSettings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "bytes/AsciiCase.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/FixedMalloc.h"
#include "player/media/StreamMessage.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/rtmfp/EndpointDiscriminator.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/FlowSyncTable.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {

namespace {

uint64_t flowKey(uint32_t streamId, int mediaKind) {
    return uint64_t(streamId) << 2 | uint64_t(mediaKind & 3);
}

std::string hexText(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// The core connection as the owner of its peer session.
class CoreOwner : public RtmfpConnectionOwner {
public:
    explicit CoreOwner(NetConnection* connection) : connection_(connection) {}
    void queueStatus(const char* code, const char* level) override {
        connection_->queueStatusEvent(code, level, ScriptAtom::undefined());
    }
    std::string connectionUri() override { return connection_->uri(); }
    void requestPeerInfo() override { connection_->requestPeerInfo(); }
    std::string playerVersion() override { return connection_->playerVersionText(); }
    void queueRecord(NetEventRecord* record) override { connection_->events().push(record); }
    void connectRefused(const std::string& description) override {
        connection_->setConnectFailure(description);
    }
    void cancelRecords(NetStreamStatusLink* link) override {
        connection_->events().forEach([link](NetEventRecord& r) {
            if (r.stream == link) r.stream = nullptr;
        });
    }

private:
    NetConnection* connection_;
};

// The connection with the owner it was made with.
class CoreRtmfpConnection : public RtmfpConnection {
public:
    CoreRtmfpConnection(std::unique_ptr<CoreOwner> owner, const rtmfp::RtmfpCryptoSettings& settings)
        : RtmfpConnection(owner.get(), settings), owner_(std::move(owner)) {}

private:
    std::unique_ptr<CoreOwner> owner_;
};

bool isLoopbackOrLinkLocal(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (a >> 24) == 127 || (a >> 16) == 0xA9FE;
    }
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a);
}

} // namespace

// A stream on a group as its handle's listener. Its events reach the
// stream until the stream leaves (from any thread, its finaliser's too):
// from then on they reach no one, and the handle is closed later on the
// network thread.
PeerStreamRecord::PeerStreamRecord(uint32_t streamId) : streamId_(streamId) {}

PeerStreamRecord::~PeerStreamRecord() = default;

class RtmfpConnection::GroupStream : public rtmfp::groups::GroupListener {
public:
    GroupStream(RtmfpConnection* owner, uint32_t streamId, NetStreamStatusLink* link)
        : owner_(owner), streamId_(streamId), link_(link) {}
    ~GroupStream() override {
        if (handle) handle->closeHandle();
    }
    GroupStream(const GroupStream&) = delete;
    GroupStream& operator=(const GroupStream&) = delete;
    void onStreamMessage(rtmfp::groups::GroupHandle*, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                         uint32_t) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (link_) owner_->deliverGroupMessage(streamId_, bytes, length);
    }
    void onStreamStart(rtmfp::groups::GroupHandle*, void*) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (link_) owner_->queueStreamReset(link_);
    }
    // The stream's link, which hears nothing more; null once forgotten.
    NetStreamStatusLink* forget() {
        std::lock_guard<std::mutex> hold(lock_);
        NetStreamStatusLink* link = link_;
        link_ = nullptr;
        return link;
    }
    rtmfp::Ref<rtmfp::groups::GroupHandle> handle;

private:
    RtmfpConnection* owner_;
    uint32_t streamId_;
    std::mutex lock_;
    NetStreamStatusLink* link_;
};

// ---- Construction and the factory

RtmfpConnection::RtmfpConnection(RtmfpConnectionOwner* owner, const rtmfp::RtmfpCryptoSettings& settings)
    : owner_(owner), settings_(settings), resolver_(resolve),
      writableMember_(this, kWritablePipe, writablePipe_.descriptor()),
      closeMember_(this, kClosePipe, closePipe_.descriptor()),
      workMember_(this, kWorkPipe, workPipe_.descriptor()),
      callMember_(this, kCallPipe, callPipe_.descriptor()),
      networkChanges_([this] { instance_->pingOpenSessions(); },
                      [this] {
                          if (owner_) owner_->requestPeerInfo();
                      }) {}

RtmfpConnection::~RtmfpConnection() {
    // The owner may have gone: no records are cancelled now (a loop that
    // ran left no group streams behind).
    for (auto& entry : groupStreams_) delete entry.second;
    groupStreams_.clear();
    for (GroupStream* stream : leftGroupStreams_) delete stream;
    leftGroupStreams_.clear();
    tearDown();
}

void RtmfpConnection::install() {
    NetConnection::setPeerSessionFactory(makeFor);
}

PeerSessionLink* RtmfpConnection::makeFor(NetConnection* connection) {
    if (!connection) return nullptr;
    rtmfp::RtmfpCryptoSettings settings;
    CorePlayer* player = connection->player();
    if (player && player->globals())
        settings = rtmfp::RtmfpCryptoSettings::fromConfig(player->globals()->settings);
    auto* made = new CoreRtmfpConnection(std::make_unique<CoreOwner>(connection), settings);
    if (player && player->globals() && player->globals()->settings.rtmfpTurnProxy)
        made->setRelayServer(player->globals()->settings.rtmfpTurnProxy);
    return made;
}

void RtmfpConnection::retain() {
    refs_.fetch_add(1);
}

void RtmfpConnection::release() {
    if (refs_.fetch_sub(1) == 1) delete this;
}

std::string RtmfpConnection::unpinnedRefusal(const std::string& server) {
    return "The server " + server +
           " was refused: no RTMFPServerPin of the configuration names its identity, and only "
           "RTMFPAllowUnpinnedServers=1 lets the player use a server without one";
}

uint32_t RtmfpConnection::loopClock() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

bool RtmfpConnection::resolve(const std::string& host, int32_t port, std::vector<sockaddr_storage>* out) {
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(name.c_str(), service.c_str(), &hints, &found) != 0 || !found) return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        out->push_back(s);
    }
    freeaddrinfo(found);
    return !out->empty();
}

// ---- Connecting

bool RtmfpConnection::openSockets() {
    bool any = false;
    for (int family : {AF_INET, AF_INET6}) {
        PlatformUdpSocket& socket = family == AF_INET ? socket4_ : socket6_;
        SocketAddress any4;
        any4.anyAddress(family);
        if (!socket.open(family) || !socket.bind(any4)) {
            socket.close();
            continue;
        }
        any = true;
        (family == AF_INET ? port4_ : port6_).store(socket.localPort());
        (family == AF_INET ? member4_ : member6_).setDescriptor(socket.fd());
    }
    return any;
}

bool RtmfpConnection::connectTo(const char* host, int32_t port, const char* uri) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_.load() == kRunning) return true;
        if (closeRequested_ || state_.load() != kNew || connecting_) return false;
        connecting_ = true;
    }
    bool ok = openAll(host, port, uri);
    {
        std::lock_guard<std::mutex> hold(lock_);
        connecting_ = false;
        ok = ok && !closeRequested_;
        if (ok) {
            state_ = kRunning;
            // The loop the transport runs next holds the connection.
            retain();
            loopOwed_ = true;
        }
    }
    changed_.notify_all();
    return ok;
}

bool RtmfpConnection::openAll(const char* host, int32_t port, const char* uri) {
    host_ = host ? host : "";
    serverless_ = bytes::asciiEqualIgnoringCase(host_.c_str(), "rtmfp:");
    port_ = port > 0 ? port : kDefaultPort;
    uri_ = uri ? uri : owner_ ? owner_->connectionUri() : std::string();
    if (!openSockets()) return false;
    // The wait set: the sockets, then the pipes.
    for (Member* m :
         {&member4_, &member6_, &relayMember_, &closeMember_, &callMember_, &workMember_, &writableMember_})
        waitSet_.add(m);
    loopTime_ = loopClock();
    if (!instance_) {
        crypto_ = rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(
            new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr, &settings_));
        if (!crypto_->ready()) return false;
        instance_ = rtmfp::Ref<rtmfp::RtmfpInstance>::adopt(new rtmfp::RtmfpInstance(this, this, crypto_));
        if (!instance_->ready()) return false;
        localPeerId_ = crypto_->localPeerIdText() ? crypto_->localPeerIdText() : "";
        if (socket4_.isOpen()) interface4_ = instance_->addInterface(1);
        if (socket6_.isOpen()) interface6_ = instance_->addInterface(2);
        if (!relayServer_.empty()) startRelay();
    }
    instance_->setSessionTimeout(kSessionTimeoutMs);
    instance_->setPeerKeepalive(kPeerKeepaliveMs);
    if (serverless_) {
        live_ = true;
        if (owner_) owner_->queueStatus("NetConnection.Connect.Success", "status");
    } else if (!openMainFlow()) {
        return false;
    }
    return true;
}

// ---- The relay

void RtmfpConnection::startRelay() {
    std::string host = relayServer_;
    int32_t port = kDefaultRelayPort;
    const size_t colon = host.rfind(':');
    const size_t bracket = host.rfind(']');
    const bool bareV6 = host.find(':') != colon;
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
        !(bareV6 && bracket == std::string::npos)) {
        port = std::atoi(host.c_str() + colon + 1);
        host = host.substr(0, colon);
    }
    // A relay that does not resolve is left out.
    if (port <= 0 || port > 65535 || !resolver_ || !resolver_(host, port, &relayAddresses_)) {
        relayAddresses_.clear();
        return;
    }
    relay_ = rtmfp::Ref<rtmfp::TurnClient>::adopt(new rtmfp::TurnClient(instance_, &relayLink_, nullptr));
    relay_->setSoftwareText(
        ("Corvane Vantel Player; " + (owner_ ? owner_->playerVersion() : std::string())).c_str());
    if (!openRelaySocket(0)) return;
    interfaceRelay_ = instance_->addInterface(3);
}

bool RtmfpConnection::openRelaySocket(size_t index) {
    if (index >= relayAddresses_.size() || !relay_) return false;
    relayIndex_ = index;
    const sockaddr_storage& server = relayAddresses_[index];
    relaySocket_.close();
    relayMember_.setDescriptor(-1);
    SocketAddress any;
    any.anyAddress(server.ss_family);
    if (!relaySocket_.open(server.ss_family) || !relaySocket_.bind(any)) {
        relaySocket_.close();
        return false;
    }
    relayMember_.setDescriptor(relaySocket_.fd());
    relay_->setRelayServer(reinterpret_cast<const sockaddr*>(&server), server.ss_family == AF_INET6 ? 30 : 2);
    return true;
}

std::string RtmfpConnection::relayedAddress() {
    std::lock_guard<std::mutex> hold(lock_);
    return relayedText_;
}

void RtmfpConnection::RelayLink::relayAllocated(rtmfp::TurnClient* client, void*) {
    sockaddr_storage relayed{};
    uint32_t length = 0;
    std::string text;
    if (client->copyRelayedAddress(&relayed, &length)) {
        char address[INET6_ADDRSTRLEN] = {};
        const bool six = relayed.ss_family == AF_INET6;
        const void* bytes =
            six ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&relayed)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&relayed)->sin_addr);
        const int port = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&relayed)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&relayed)->sin_port);
        if (inet_ntop(relayed.ss_family, bytes, address, sizeof address))
            text = six ? "[" + std::string(address) + "]:" + std::to_string(port)
                       : std::string(address) + ":" + std::to_string(port);
    }
    {
        std::lock_guard<std::mutex> hold(owner_->lock_);
        owner_->relayedText_ = text;
    }
    // Peers and the server hear of the new way in.
    owner_->onAddressChange();
}

void RtmfpConnection::RelayLink::relayFailed(rtmfp::TurnClient*, void*) {
    {
        std::lock_guard<std::mutex> hold(owner_->lock_);
        owner_->relayedText_.clear();
    }
    // The next of the relay's addresses, wrapping; after this call.
    RtmfpConnection* self = owner_;
    self->post([self] {
        if (self->relayAddresses_.empty()) return;
        self->openRelaySocket((self->relayIndex_ + 1) % self->relayAddresses_.size());
    });
}

void RtmfpConnection::RelayLink::relayReceive(rtmfp::TurnClient*, void*, const uint8_t* bytes,
                                              uint32_t length, const sockaddr* source, uint32_t, int) {
    rtmfp::NetAddress from;
    if (owner_->instance_ && owner_->interfaceRelay_ > 0 && from.setSockaddr(source))
        owner_->instance_->receivePacket(bytes, length, from, owner_->interfaceRelay_);
}

void RtmfpConnection::RelayLink::relaySend(rtmfp::TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                                           const sockaddr* destination, uint32_t destinationLength) {
    if (!owner_->relaySocket_.isOpen()) return;
    SocketAddress to;
    to.setRaw(destination, int(destinationLength));
    owner_->relaySocket_.sendTo(bytes, int(length), to);
}

bool RtmfpConnection::openMainFlow() {
    std::vector<sockaddr_storage> resolved;
    if (!resolver_ || !resolver_(host_, port_, &resolved)) return false;
    const std::vector<sockaddr_storage> chosen = PeerMessages::chooseCandidates(resolved);
    std::vector<rtmfp::NetAddress> addresses(chosen.size());
    std::vector<const rtmfp::NetAddress*> pointers;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (addresses[i].setSockaddr(reinterpret_cast<const sockaddr*>(&chosen[i])))
            pointers.push_back(&addresses[i]);
    if (pointers.empty()) return false;
    rtmfp::EndpointDiscriminator target;
    target.setAncillaryData(reinterpret_cast<const uint8_t*>(uri_.data()), uint32_t(uri_.size()));
    rtmfp::Ref<rtmfp::FlowMetadata> metadata =
        rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeStreamMetadata(0, 0));
    mainFlow_ = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(instance_->openFlow(
        pointers.data(), uint32_t(pointers.size()), 0, &target, metadata, PeerMessages::flowCapacity(2),
        PeerMessages::flowPriority(2, true), &connectionSlot_));
    metadata.reset();
    if (!mainFlow_) return false;
    mainFlow_->notifyWhenWritable();
    return true;
}

// ---- The loop

int RtmfpConnection::Member::onReadable() {
    owner_->fired_ = which_;
    switch (which_) {
    case kWritablePipe:
        return owner_->writablePipe_.onReadable() == 1 ? 1 : 0;
    case kClosePipe:
        return owner_->closePipe_.onReadable() == 1 ? 1 : 0;
    case kWorkPipe:
        return owner_->workPipe_.onReadable() == 1 ? 1 : 0;
    case kCallPipe:
        return owner_->callPipe_.onReadable() == 1 ? 1 : 0;
    default:
        return 1;
    }
}

int32_t RtmfpConnection::runNetworkLoop(NetConnectionIO* io) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!loopOwed_) return -1;
        loopOwed_ = false;
        loopRunning_ = true;
        loopThread_ = std::this_thread::get_id();
    }
    io_ = io;
    epoch_ = io ? uint32_t(io->playerClockMs()) : 0;
    int32_t result = 0;
    bool closeFirst = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closeFirst = closeRequested_;
    }
    if (closeFirst) closeOnLoop();
    while (state_.load() != kClosed && instance_) {
        int32_t timeout =
            wantWritable_[1] || wantWritable_[2] || wantWritable_[3] ? 0 : instance_->pollTimeout(true);
        if (state_.load() == kClosing) {
            if (loopTime_ - closingSince_ >= kClosingLimitMs) break;
            timeout = std::min<int32_t>(timeout, 100);
        }
        int error = 0;
        fired_ = 0;
        const int position = waitSet_.wait(uint32_t(timeout < 0 ? 0 : timeout), &error);
        loopTime_ = loopClock();
        if (position == 0 && error) {
            result = -1;
            break;
        }
        switch (position ? fired_ : 0) {
        case kClosePipe:
            closeOnLoop();
            break;
        case kWorkPipe:
            runOneWork();
            break;
        case kIPv4:
            readDatagram(socket4_, interface4_);
            break;
        case kIPv6:
            readDatagram(socket6_, interface6_);
            break;
        case kRelaySocket: {
            uint8_t datagram[kDatagramBytes];
            SocketAddress sender;
            const int got = relaySocket_.receiveFrom(datagram, sizeof datagram, &sender);
            if (got > 0 && relay_)
                relay_->receiveDatagram(datagram, uint32_t(got), static_cast<const sockaddr*>(sender.raw()),
                                        uint32_t(sender.length()), relaySocket_.fd());
            break;
        }
        case kWritablePipe:
            pumpSends();
            break;
        case kLanSocket:
            if (firedLan_) readLanDatagram(firedLan_);
            break;
        case kCallPipe: {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> hold(lock_);
                call.swap(call_);
            }
            if (call) call();
            {
                std::lock_guard<std::mutex> hold(lock_);
                callDone_ = true;
            }
            changed_.notify_all();
            break;
        }
        default:
            break;
        }
        instance_->runTimers();
        for (int kind : {1, 2, 3}) {
            const int id = kind == 1 ? interface4_ : kind == 2 ? interface6_ : interfaceRelay_;
            if (wantWritable_[kind] && id > 0)
                wantWritable_[kind] = instance_->onInterfaceWritable(id);
            else
                wantWritable_[kind] = false;
        }
    }
    tearDown();
    io_ = nullptr;
    endLoop();
    release();
    return result;
}

void RtmfpConnection::endLoop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        loopRunning_ = false;
        loopEnded_ = true;
        state_ = kClosed;
    }
    changed_.notify_all();
}

void RtmfpConnection::readDatagram(PlatformUdpSocket& socket, int interfaceId) {
    uint8_t datagram[kDatagramBytes];
    SocketAddress sender;
    const int got = socket.receiveFrom(datagram, sizeof datagram, &sender);
    if (got <= 0 || interfaceId <= 0) return;
    rtmfp::NetAddress from;
    if (from.setSockaddr(sender.raw())) instance_->receivePacket(datagram, uint32_t(got), from, interfaceId);
}

void RtmfpConnection::runOneWork() {
    WorkItem item;
    {
        std::lock_guard<std::mutex> hold(workLock_);
        if (work_.empty()) return;
        item = std::move(work_.front());
        work_.pop_front();
    }
    if (item.callback) {
        item.callback();
        return;
    }
    if (instance_) instance_->doWork(item.type, item.object);
}

void RtmfpConnection::releaseSyncTables() {
    syncTables_.clear();
}

void RtmfpConnection::closeOnLoop() {
    const int state = state_.load();
    if (state != kNew && state != kRunning) return;
    leaveAllGroupStreams();
    if (groups_) groups_->closeAllGroups();
    state_ = kClosing;
    closingSince_ = loopTime_;
    localPeerId_.clear();
    releaseSyncTables();
    if (instance_)
        instance_->close(rtmfp::RtmfpSession::kAbort);
    else
        state_ = kClosed;
}

rtmfp::groups::GroupManager* RtmfpConnection::groups() {
    if (!instance_ || instance_->isClosing() || state_.load() != kRunning) return nullptr;
    if (!groups_) {
        groups_ = rtmfp::Ref<rtmfp::groups::GroupManager>::adopt(new rtmfp::groups::GroupManager(instance_));
        groups_->setMulticastSocketProvider(&lanProvider_, nullptr);
    }
    if (mainFlow_ && mainFlow_ != groups_->serverFlow()) groups_->setServerFlow(mainFlow_, serverReturn_);
    return groups_;
}

void RtmfpConnection::tearDown() {
    // The round's timer is the instance's.
    networkChanges_.stop();
    leaveAllGroupStreams();
    if (groups_) {
        groups_->closeAllGroups();
        groups_.reset();
    }
    closeLanSockets();
    // Closing a flow may report it closed at once: the lists are taken
    // first.
    std::map<uint64_t, rtmfp::Ref<rtmfp::RtmfpSendFlow>> flows;
    flows.swap(streamFlows_);
    rtmfp::Ref<rtmfp::RtmfpSendFlow> main = std::move(mainFlow_);
    std::vector<rtmfp::Ref<rtmfp::RtmfpRecvFlow>> incoming;
    incoming.swap(incoming_);
    rtmfp::Ref<rtmfp::RtmfpRecvFlow> serverReturn = std::move(serverReturn_);
    releaseSyncTables();
    for (auto& entry : flows) entry.second->close();
    flows.clear();
    if (main) main->close();
    main.reset();
    incoming.clear();
    std::vector<PendingPeerFlow> pending;
    pending.swap(pendingPeers_);
    pending.clear();
    std::map<uint32_t, std::shared_ptr<PeerStreamRecord>> records;
    records.swap(peerRecords_);
    recvStreams_.clear();
    for (auto& entry : records) {
        PeerStreamRecord& record = *entry.second;
        closeRecord(record, true);
        for (rtmfp::RtmfpSendFlow*& mirror : record.flows) mirror = nullptr;
        record.request.reset();
    }
    serverReturn.reset();
    // The relay's timers are the instance's.
    if (relay_) {
        relay_->closeRelay();
        relay_.reset();
    }
    relaySocket_.close();
    if (instance_) {
        if (!instance_->isClosing()) instance_->close(rtmfp::RtmfpSession::kAbort);
        // The closing work the instance posted runs before it goes.
        while (true) {
            WorkItem item;
            {
                std::lock_guard<std::mutex> hold(workLock_);
                if (work_.empty()) break;
                item = std::move(work_.front());
                work_.pop_front();
            }
            if (!item.callback) instance_->doWork(item.type, item.object);
        }
        instance_.reset();
    }
    {
        std::lock_guard<std::mutex> hold(workLock_);
        work_.clear();
    }
    crypto_.reset();
    slots_.clear();
    socket4_.close();
    socket6_.close();
}

// ---- Other threads

void RtmfpConnection::wakeNetworkLoop() {
    if (live_.load()) writablePipe_.wake();
}

bool RtmfpConnection::runOnNetworkThread(const std::function<void()>& fn) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (loopRunning_ && loopThread_ == std::this_thread::get_id()) {
            if (state_.load() != kRunning) return false;
            fn();
            return true;
        }
    }
    std::lock_guard<std::mutex> order(callOrder_);
    std::unique_lock<std::mutex> hold(lock_);
    // A loop about to start takes the call when it does.
    if (state_.load() != kRunning || loopEnded_ || closeRequested_) return false;
    call_ = fn;
    callDone_ = false;
    callPipe_.wake();
    changed_.wait(hold, [this] { return callDone_ || loopEnded_; });
    const bool ran = callDone_;
    call_ = nullptr;
    return ran;
}

bool RtmfpConnection::post(std::function<void()> fn) {
    if (state_.load() != kRunning) return false;
    {
        std::lock_guard<std::mutex> hold(workLock_);
        WorkItem item;
        item.callback = std::move(fn);
        work_.push_back(std::move(item));
    }
    workPipe_.wake();
    return true;
}

void RtmfpConnection::close() {
    std::unique_lock<std::mutex> hold(lock_);
    closeRequested_ = true;
    if (loopRunning_ && loopThread_ == std::this_thread::get_id()) return;
    // A connect under way finishes first; a connection it made runs its
    // loop (the transport starts it next), which the close ends.
    changed_.wait(hold, [this] { return !connecting_; });
    if (state_.load() != kRunning || loopEnded_) return;
    closePipe_.wake();
    changed_.wait(hold, [this] { return loopEnded_; });
}

void RtmfpConnection::onAddressChange() {
    if (networkChanges_.noteChange()) post([this] { networkChanges_.startRound(instance_); });
}

std::string RtmfpConnection::identityText(int which) {
    std::string text;
    runOnNetworkThread([&] {
        switch (which) {
        case 0:
            text = localPeerId_;
            break;
        case 1:
            text = serverPeerId_;
            break;
        case 2:
        case 3:
            text = nonceText(which == 2);
            break;
        default:
            break;
        }
    });
    return text;
}

std::string RtmfpConnection::nonceText(bool near) {
    return mainFlow_ ? flowNonce(mainFlow_, near) : std::string();
}

std::string RtmfpConnection::flowNonce(rtmfp::RtmfpSendFlow* flow, bool near) {
    const int length = near ? flow->nearNonce(nullptr, 0) : flow->farNonce(nullptr, 0);
    if (length <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if ((near ? flow->nearNonce(bytes.data(), uint32_t(length))
              : flow->farNonce(bytes.data(), uint32_t(length))) != length)
        return {};
    return hexText(bytes.data(), bytes.size());
}

std::vector<std::string> RtmfpConnection::peerInfoAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        const int port = family == AF_INET ? port4_.load() : family == AF_INET6 ? port6_.load() : 0;
        if (port <= 0 || isLoopbackOrLinkLocal(a->ifa_addr)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes =
            family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
        if (!inet_ntop(family, bytes, text, sizeof text)) continue;
        out.push_back(family == AF_INET6 ? "[" + std::string(text) + "]:" + std::to_string(port)
                                         : std::string(text) + ":" + std::to_string(port));
    }
    freeifaddrs(list);
    const std::string relayed = relayedAddress();
    if (!relayed.empty()) out.push_back(relayed);
    return out;
}

// ---- Sending

void RtmfpConnection::pumpSends() {
    if (!io_ || state_.load() != kRunning) return;
    if (!serverless_ && !(mainFlow_ && mainFlow_->isWritable())) return;
    // The transport hands over one message a call.
    while (io_->sendLoop(7) == 1) {
    }
}

rtmfp::RtmfpSendFlow* RtmfpConnection::flowFor(uint32_t streamId, int mediaKind) {
    if (state_.load() == kClosing) return nullptr;
    if (streamId == 0) return mainFlow_;
    const uint64_t key = flowKey(streamId, mediaKind);
    auto found = streamFlows_.find(key);
    if (found != streamFlows_.end()) return found->second;
    auto record = peerRecords_.find(streamId);
    if (record != peerRecords_.end()) return openPeerFlow(*record->second, mediaKind);
    // A stream played from the server: a flow beside the main flow.
    if (!mainFlow_ || !instance_) return nullptr;
    auto slot = std::make_unique<FlowSlot>();
    slot->streamId = streamId;
    slot->mediaKind = mediaKind;
    rtmfp::Ref<rtmfp::FlowMetadata> metadata =
        rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeStreamMetadata(0, streamId));
    rtmfp::RtmfpSendFlow* flow =
        instance_->openFlowInSession(mainFlow_, metadata, PeerMessages::flowCapacity(mediaKind),
                                     PeerMessages::flowPriority(mediaKind, false), slot.get());
    metadata.reset();
    if (!flow) return nullptr;
    flow->notifyWhenWritable();
    slots_[key] = std::move(slot);
    streamFlows_[key] = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(flow);
    sendSync(streamId);
    return flow;
}

rtmfp::RtmfpSendFlow* RtmfpConnection::openFlowToPeer(uint32_t streamId, int mediaKind,
                                                      const std::string& peerId) {
    if (!instance_ || !mainFlow_ || !mainFlow_->session() || streamId == 0 || state_.load() != kRunning)
        return nullptr;
    const uint64_t key = flowKey(streamId, mediaKind);
    if (streamFlows_.count(key)) return streamFlows_[key];
    rtmfp::EndpointDiscriminator target;
    if (peerId.size() != 64 || !target.setPeerIdText(peerId.c_str())) return nullptr;
    const rtmfp::NetAddress* server[1] = {&mainFlow_->session()->farAddress()};
    auto slot = std::make_unique<FlowSlot>();
    slot->streamId = streamId;
    slot->mediaKind = mediaKind;
    rtmfp::Ref<rtmfp::FlowMetadata> metadata =
        rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeStreamMetadata(0, streamId));
    rtmfp::RtmfpSendFlow* flow =
        instance_->openFlow(server, 1, 0, &target, metadata, PeerMessages::flowCapacity(mediaKind),
                            PeerMessages::flowPriority(mediaKind, false), slot.get());
    metadata.reset();
    if (!flow) return nullptr;
    flow->notifyWhenWritable();
    slots_[key] = std::move(slot);
    streamFlows_[key] = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(flow);
    return flow;
}

rtmfp::RtmfpSendFlow* RtmfpConnection::openPeerFlow(PeerStreamRecord& record, int mediaKind) {
    if (record.closed || !instance_ || mediaKind < 0 || mediaKind > 3 || state_.load() != kRunning)
        return nullptr;
    const uint32_t streamId = record.streamId();
    rtmfp::RtmfpSendFlow* sibling = nullptr;
    for (rtmfp::RtmfpSendFlow* flow : record.flows)
        if (flow && flow->isOpen()) sibling = flow;
    if (!record.request && !sibling) {
        // The first flow of a stream played from a peer: the server
        // introduces the two.
        rtmfp::RtmfpSendFlow* flow = openFlowToPeer(streamId, mediaKind, record.target.text);
        record.flows[mediaKind] = flow;
        return flow;
    }
    rtmfp::Ref<rtmfp::RtmfpSendFlow> flow;
    auto slot = std::make_unique<FlowSlot>();
    slot->streamId = streamId;
    slot->mediaKind = mediaKind;
    rtmfp::Ref<rtmfp::FlowMetadata> metadata =
        rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeStreamMetadata(0, streamId));
    const uint32_t capacity = PeerMessages::flowCapacity(mediaKind);
    const int priority = PeerMessages::flowPriority(mediaKind, false);
    if (record.request) {
        // A stream made for a peer's request answers on the peer's session,
        // each flow naming the peer's flow as the one it returns.
        rtmfp::RtmfpSession* session = record.request->session();
        if (session)
            flow = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(
                instance_->openFlowOnSession(session, metadata, capacity, priority, slot.get()));
        if (flow && !flow->setReturnFlow(record.request)) {
            flow->close();
            flow.reset();
        }
    } else {
        flow = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(
            instance_->openFlowInSession(sibling, metadata, capacity, priority, slot.get()));
    }
    metadata.reset();
    if (!flow) return nullptr;
    flow->notifyWhenWritable();
    const uint64_t key = flowKey(streamId, mediaKind);
    slots_[key] = std::move(slot);
    // The flow table holds the flow; the record mirrors it.
    streamFlows_[key] = flow;
    record.flows[mediaKind] = flow;
    sendSync(streamId);
    return flow.get();
}

std::shared_ptr<PeerStreamRecord> RtmfpConnection::peerRecord(uint32_t streamId) const {
    auto found = peerRecords_.find(streamId);
    return found == peerRecords_.end() ? nullptr : found->second;
}

void RtmfpConnection::takeOverStream(RtmpStreamSink* sink) {
    PeerStreamSettings* settings = sink ? sink->peerSettings() : nullptr;
    if (!settings || !sink->streamId() || settings->peerRecord()) return;
    const PeerTarget& target = settings->peerTarget();
    if (!target.isPeerId || target.text.empty()) return;
    auto record = std::make_shared<PeerStreamRecord>(sink->streamId());
    record->target = target;
    record->wantReadyReport();
    settings->adoptPeerRecord(record);
    // Its data channel sends once the flow to the peer can take messages.
    if (MessageChannel* data = sink->channel(2)) data->setFlow(record.get());
    post([this, record] {
        if (state_.load() != kRunning || peerRecords_.count(record->streamId())) return;
        peerRecords_[record->streamId()] = record;
        if (!openPeerFlow(*record, 2)) record->markPeerClosed();
    });
}

bool RtmfpConnection::takePeerStreamRequest(uint32_t* request, std::string* peerId) {
    std::lock_guard<std::mutex> hold(requestsLock_);
    if (newRequests_.empty()) return false;
    *request = newRequests_.front().first;
    *peerId = newRequests_.front().second;
    newRequests_.pop_front();
    return true;
}

void RtmfpConnection::answerPeerStream(uint32_t request, RtmpStreamSink* sink) {
    std::shared_ptr<PeerStreamRecord> record;
    PeerStreamSettings* settings = sink ? sink->peerSettings() : nullptr;
    if (settings && sink->streamId()) {
        record = std::make_shared<PeerStreamRecord>(sink->streamId());
        record->setReady(true);
        settings->adoptPeerRecord(record);
        // Its data channel answers the peer on the peer's session.
        if (MessageChannel* data = sink->channel(2)) data->setFlow(record.get());
    }
    post([this, request, record] {
        auto at = std::find_if(pendingPeers_.begin(), pendingPeers_.end(),
                               [&](const PendingPeerFlow& p) { return p.request == request; });
        if (at == pendingPeers_.end() || at->closed) {
            // The peer went away meanwhile.
            if (record) record->markPeerClosed();
            if (at != pendingPeers_.end()) pendingPeers_.erase(at);
            return;
        }
        rtmfp::Ref<rtmfp::RtmfpRecvFlow> flow = std::move(at->flow);
        pendingPeers_.erase(at);
        if (!record || state_.load() != kRunning || peerRecords_.count(record->streamId())) {
            // Refused: the peer hears the flow's end.
            if (record) record->markPeerClosed();
            flow->close();
            return;
        }
        record->request = flow;
        record->counted = true;
        ++peerStreamCount_;
        peerRecords_[record->streamId()] = record;
        recvStreams_[flow] = record->streamId();
        // What the peer sent while its request was held comes now.
        flow->setReceiveMode(rtmfp::RtmfpRecvFlow::kSequenced);
    });
}

void RtmfpConnection::closeRecord(PeerStreamRecord& record, bool byPeer) {
    if (byPeer) record.markPeerClosed();
    if (record.closed) return;
    record.closed = true;
    record.setReady(false);
    if (record.counted) {
        record.counted = false;
        --peerStreamCount_;
    }
}

void RtmfpConnection::closePeerStream(uint32_t streamId) {
    post([this, streamId] {
        auto found = peerRecords_.find(streamId);
        if (found == peerRecords_.end()) return;
        // What the stream queued last (its close) goes before its flows end.
        pumpSends();
        std::shared_ptr<PeerStreamRecord> record = found->second;
        peerRecords_.erase(found);
        closeRecord(*record, false);
        for (int kind = 0; kind < 4; ++kind) {
            record->flows[kind] = nullptr;
            auto flow = streamFlows_.find(flowKey(streamId, kind));
            if (flow == streamFlows_.end()) continue;
            rtmfp::Ref<rtmfp::RtmfpSendFlow> sending = std::move(flow->second);
            streamFlows_.erase(flow);
            sending->close();
        }
        if (rtmfp::Ref<rtmfp::RtmfpRecvFlow> request = std::move(record->request)) {
            recvStreams_.erase(request);
            request->close();
        }
        for (auto at = recvStreams_.begin(); at != recvStreams_.end();)
            at = at->second == streamId ? recvStreams_.erase(at) : std::next(at);
        // Its barriers go with it, and the flows they held.
        auto table = syncTables_.find(streamId);
        if (table != syncTables_.end()) syncTables_.erase(table);
    });
}

std::vector<uint32_t> RtmfpConnection::pendingPeerStreams() const {
    std::vector<uint32_t> out;
    for (const PendingPeerFlow& pending : pendingPeers_)
        if (!pending.closed && pending.flow->receiveMode() == rtmfp::RtmfpRecvFlow::kHold)
            out.push_back(pending.streamId);
    return out;
}

bool RtmfpConnection::acceptPeerStream(uint32_t streamId) {
    bool any = false;
    for (PendingPeerFlow& pending : pendingPeers_)
        if (!pending.closed && pending.streamId == streamId)
            any = pending.flow->setReceiveMode(rtmfp::RtmfpRecvFlow::kSequenced) || any;
    return any;
}

uint32_t RtmfpConnection::openFlowCount(uint32_t streamId) const {
    uint32_t count = 0;
    for (int kind = 0; kind < 4; ++kind) {
        auto found = streamFlows_.find(flowKey(streamId, kind));
        if (found != streamFlows_.end() && found->second->isOpen()) ++count;
    }
    return count;
}

void RtmfpConnection::sendSync(uint32_t streamId) {
    const uint32_t count = openFlowCount(streamId);
    if (count < 2) return;
    const std::vector<uint8_t> bytes = PeerMessages::syncMessage(nextSyncId_++, count);
    for (int kind = 0; kind < 4; ++kind) {
        auto found = streamFlows_.find(flowKey(streamId, kind));
        if (found == streamFlows_.end() || !found->second->isOpen()) continue;
        if (found->second->write(bytes.data(), uint32_t(bytes.size()))) ++syncMessagesSent_;
    }
}

void RtmfpConnection::sendMessage(StreamMessage* message, MessageChannel* channel) {
    std::unique_ptr<StreamMessage> owned(message);
    if (!message || state_.load() != kRunning) return;
    const uint32_t streamId = message->streamId();
    const int kind = message->mediaKind();
    RtmpStreamSink* sink = channel ? channel->stream() : nullptr;
    PeerStreamSettings* settings = sink ? sink->peerSettings() : nullptr;
    const uint32_t start = settings ? settings->startTimeMs() : epoch_;
    // A stream on a group publishes into the group, or sends nothing.
    if (rtmfp::groups::GroupHandle* handle = streamId ? groupStreamHandle(streamId) : nullptr) {
        if (!handle->publishedStream()) return;
        const std::vector<uint8_t> bytes = PeerMessages::encode(*message, start);
        handle->writeToStream(bytes.data(), uint32_t(bytes.size()));
        return;
    }
    rtmfp::RtmfpSendFlow* flow = flowFor(streamId, kind);
    if (!flow) return;
    // A switch between data and media on a stream aligns its flows first.
    const int group = kind == 2 ? 1 : 2;
    if (streamId != 0 && lastMediaKind_ != 0 && lastMediaKind_ != group) sendSync(streamId);
    lastMediaKind_ = group;
    // What the stream asks, when it tells (its times count from its start).
    const PeerReliability reliability = settings ? settings->reliability() : PeerReliability();
    const PeerMessages::Lifetime lifetime = PeerMessages::lifetimeFor(
        *message, streamId ? &reliability : nullptr, flow->sessionRetransmitTimeout());
    const std::vector<uint8_t> bytes = PeerMessages::encode(*message, start);
    const rtmfp::MessageLimits limits{lifetime.startWithin, lifetime.finishWithin};
    flow->write(bytes.data(), uint32_t(bytes.size()), lifetime.partial() ? &limits : nullptr);
}

// ---- Streams on groups

rtmfp::groups::GroupHandle* RtmfpConnection::groupStreamHandle(uint32_t streamId) const {
    std::lock_guard<std::mutex> hold(groupStreamsLock_);
    auto found = groupStreams_.find(streamId);
    return found == groupStreams_.end() ? nullptr : found->second->handle.get();
}

bool RtmfpConnection::joinGroupStream(uint32_t streamId, const std::string& specifier,
                                      NetStreamStatusLink* link) {
    if (streamId == 0) return false;
    bool joined = false;
    runOnNetworkThread([&] {
        if (groupStreamHandle(streamId)) {
            joined = true;
            return;
        }
        rtmfp::groups::GroupManager* manager = groups();
        if (!manager) return;
        auto stream = std::make_unique<GroupStream>(this, streamId, link);
        rtmfp::groups::GroupHandle* handle = manager->joinGroup(specifier.c_str(), nullptr, stream.get());
        if (!handle) return;
        stream->handle.reset(handle);
        std::lock_guard<std::mutex> hold(groupStreamsLock_);
        groupStreams_[streamId] = stream.release();
        joined = true;
    });
    return joined;
}

bool RtmfpConnection::playGroupStream(uint32_t streamId, const char* name) {
    bool taken = false;
    runOnNetworkThread([&] {
        if (rtmfp::groups::GroupHandle* handle = groupStreamHandle(streamId))
            taken = handle->playStream(name) == 1;
    });
    return taken;
}

bool RtmfpConnection::publishGroupStream(uint32_t streamId, const char* name) {
    bool taken = false;
    runOnNetworkThread([&] {
        rtmfp::groups::GroupHandle* handle = groupStreamHandle(streamId);
        if (!handle) return;
        if (name) {
            taken = handle->publishStream(name) == 1;
        } else {
            handle->stopPublishing();
            taken = true;
        }
    });
    return taken;
}

void RtmfpConnection::leaveGroupStream(uint32_t streamId) {
    // Reached from the stream's finaliser too, so nothing here waits for
    // the network thread: the stream hears nothing from now on, and its
    // handle is closed there later (or at the teardown, when the loop has
    // ended first).
    GroupStream* stream = nullptr;
    {
        std::lock_guard<std::mutex> hold(groupStreamsLock_);
        auto found = groupStreams_.find(streamId);
        if (found == groupStreams_.end()) return;
        stream = found->second;
        groupStreams_.erase(found);
        leftGroupStreams_.push_back(stream);
    }
    if (NetStreamStatusLink* link = stream->forget()) owner_->cancelRecords(link);
    post([this] { dropLeftGroupStreams(); });
}

void RtmfpConnection::dropLeftGroupStreams() {
    std::vector<GroupStream*> left;
    {
        std::lock_guard<std::mutex> hold(groupStreamsLock_);
        left.swap(leftGroupStreams_);
    }
    for (GroupStream* stream : left) delete stream;
}

double RtmfpConnection::groupStreamSetting(uint32_t streamId, int index) {
    double value = 0;
    runOnNetworkThread([&] {
        const rtmfp::groups::GroupHandle* h = groupStreamHandle(streamId);
        if (!h) return;
        switch (index) {
        case 0:
            value = double(h->pushNeighborLimit);
            break;
        case 1:
            value = h->windowDuration;
            break;
        case 2:
            value = h->relayMargin;
            break;
        case 3:
            value = h->availabilityUpdatePeriod;
            break;
        case 4:
            value = h->fetchPeriod;
            break;
        case 5:
            value = h->availabilitySendToAll ? 1 : 0;
            break;
        default:
            break;
        }
    });
    return value;
}

void RtmfpConnection::setGroupStreamSetting(uint32_t streamId, int index, uint32_t value) {
    // Waited for: a posted setting could lose its place to a later read
    // (the calls and the posted work wake the loop through different pipes).
    runOnNetworkThread([this, streamId, index, value] {
        rtmfp::groups::GroupHandle* h = groupStreamHandle(streamId);
        if (!h) return;
        switch (index) {
        case 0:
            h->pushNeighborLimit = value;
            break;
        case 1:
            h->windowDuration = value;
            break;
        case 2:
            h->relayMargin = value;
            break;
        case 3:
            h->availabilityUpdatePeriod = value;
            break;
        case 4:
            h->fetchPeriod = value;
            break;
        case 5:
            h->availabilitySendToAll = value != 0;
            break;
        default:
            return;
        }
        // The stream it plays or publishes now follows at once.
        h->applySettings(h->publishedStream());
        h->applySettings(h->playedStream());
    });
}

bool RtmfpConnection::groupStreamStatistics(uint32_t streamId, MulticastStatistics* out) {
    rtmfp::groups::MulticastStreamInfo info;
    bool filled = false;
    runOnNetworkThread([&] {
        const rtmfp::groups::GroupHandle* h = groupStreamHandle(streamId);
        filled = h && h->getMulticastInfo(&info) == 1;
    });
    if (!filled) return false;
    *out = multicastFigures(info);
    return true;
}

MulticastStatistics RtmfpConnection::multicastFigures(const rtmfp::groups::MulticastStreamInfo& info) {
    MulticastStatistics out;
    const double values[MulticastStatistics::kFields] = {
        info.sendDataRate,
        info.sendControlRate,
        info.receiveDataRate,
        info.receiveControlRate,
        double(info.bytesPushedToPeers),
        double(info.fragmentsPushedToPeers),
        double(info.bytesRequestedByPeers),
        double(info.fragmentsRequestedByPeers),
        double(info.bytesPushedFromPeers),
        double(info.fragmentsPushedFromPeers),
        double(info.bytesRequestedFromPeers),
        double(info.fragmentsRequestedFromPeers),
        info.sendControlRateToServer,
        info.receiveDataRateFromServer,
        double(info.bytesFromServer),
        double(info.fragmentsFromServer),
        info.receiveDataRateFromIpMulticast,
        double(info.bytesFromIpMulticast),
        double(info.fragmentsFromIpMulticast),
    };
    std::copy(values, values + MulticastStatistics::kFields, out.values);
    return out;
}

void RtmfpConnection::leaveAllGroupStreams() {
    std::map<uint32_t, GroupStream*> streams;
    {
        std::lock_guard<std::mutex> hold(groupStreamsLock_);
        streams.swap(groupStreams_);
    }
    for (auto& entry : streams) {
        if (NetStreamStatusLink* link = entry.second->forget()) owner_->cancelRecords(link);
        delete entry.second;
    }
    dropLeftGroupStreams();
}

void RtmfpConnection::deliverGroupMessage(uint32_t streamId, const uint8_t* bytes, uint32_t length) {
    std::unique_ptr<StreamMessage> message(PeerMessages::decode(bytes, length, streamId));
    if (message && io_) io_->processReceived(1, message.release(), nullptr, this);
}

void RtmfpConnection::queueStreamReset(NetStreamStatusLink* link) {
    auto* record = new NetEventRecord;
    record->type = NetEventRecord::kStreamMulticastReset;
    record->stream = link;
    owner_->queueRecord(record);
}

// ---- Platform

bool RtmfpConnection::postWork(rtmfp::RtmfpWork type, void* object) {
    {
        std::lock_guard<std::mutex> hold(workLock_);
        WorkItem item;
        item.type = type;
        item.object.reset(static_cast<rtmfp::RefObject*>(object));
        work_.push_back(std::move(item));
    }
    workPipe_.wake();
    return true;
}

bool RtmfpConnection::wantWritable(int interfaceKind) {
    if (interfaceKind < 1 || interfaceKind > 3) return false;
    wantWritable_[interfaceKind] = true;
    return true;
}

void RtmfpConnection::sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::NetAddress& address,
                                 int interfaceKind) {
    const int state = state_.load();
    if (state != kRunning && state != kClosing && state != kNew) return;
    if (interfaceKind == 3) {
        sockaddr_storage raw{};
        socklen_t rawLength = sizeof raw;
        if (relay_ && relaySocket_.isOpen() &&
            address.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength))
            relay_->sendThroughRelay(bytes, length, reinterpret_cast<const sockaddr*>(&raw));
        return;
    }
    PlatformUdpSocket* socket = nullptr;
    if (interfaceKind == 1 && address.family() == 2) socket = &socket4_;
    if (interfaceKind == 2 && address.family() == 30) socket = &socket6_;
    if (!socket || !socket->isOpen()) return;
    sockaddr_storage raw{};
    socklen_t rawLength = sizeof raw;
    if (!address.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength)) return;
    SocketAddress to;
    to.setRaw(&raw, int(rawLength));
    socket->sendTo(bytes, int(length), to);
}

void RtmfpConnection::onClosed() {
    if (state_.load() == kClosing) state_ = kClosed;
}

// ---- The groups' LAN sockets (network thread)

int RtmfpConnection::LanSocket::onReadable() {
    owner_->fired_ = kLanSocket;
    owner_->firedLan_ = this;
    return 1;
}

int RtmfpConnection::LanSockets::join(rtmfp::groups::GroupManager*, void*, const rtmfp::NetAddress& group,
                                      const rtmfp::NetAddress* source, int index) {
    const int family = group.family() == rtmfp::NetAddress::kFamilyIPv4   ? AF_INET
                       : group.family() == rtmfp::NetAddress::kFamilyIPv6 ? AF_INET6
                                                                          : 0;
    if (!family || (source && source->family() != group.family())) return -1;
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    bool ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
    sockaddr_storage groupRaw{}, sourceRaw{};
    socklen_t groupLength = sizeof groupRaw, sourceLength = sizeof sourceRaw;
    ok = ok && group.copySockaddr(reinterpret_cast<sockaddr*>(&groupRaw), &groupLength);
    if (ok && source) ok = source->copySockaddr(reinterpret_cast<sockaddr*>(&sourceRaw), &sourceLength);
    if (ok && family == AF_INET) {
        const auto& g = reinterpret_cast<const sockaddr_in&>(groupRaw);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = g.sin_port;
        ok = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
        if (ok && source) {
            ip_mreq_source request{};
            request.imr_multiaddr = g.sin_addr;
            request.imr_sourceaddr = reinterpret_cast<const sockaddr_in&>(sourceRaw).sin_addr;
            ok = setsockopt(fd, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &request, sizeof request) == 0;
        } else if (ok) {
            ip_mreq request{};
            request.imr_multiaddr = g.sin_addr;
            ok = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
        }
    } else if (ok) {
        const auto& g = reinterpret_cast<const sockaddr_in6&>(groupRaw);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_port = g.sin6_port;
        ok = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0 &&
             bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
        if (ok && source) {
            group_source_req request{};
            std::memcpy(&request.gsr_group, &groupRaw, sizeof(sockaddr_in6));
            std::memcpy(&request.gsr_source, &sourceRaw, sizeof(sockaddr_in6));
            ok = setsockopt(fd, IPPROTO_IPV6, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request) == 0;
        } else if (ok) {
            ipv6_mreq request{};
            request.ipv6mr_multiaddr = g.sin6_addr;
            ok = setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0;
        }
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> hold(owner_->lanLock_);
    const int id = owner_->nextLanId_++;
    owner_->lanSockets_.push_back(std::make_unique<LanSocket>(owner_, fd, id, index));
    owner_->waitSet_.add(owner_->lanSockets_.back().get());
    return id;
}

void RtmfpConnection::LanSockets::leave(rtmfp::groups::GroupManager*, void*, int socketId) {
    std::lock_guard<std::mutex> hold(owner_->lanLock_);
    for (auto& socket : owner_->lanSockets_)
        if (socket->id == socketId && socket->fd >= 0) {
            ::close(socket->fd);
            socket->fd = -1;
        }
}

void RtmfpConnection::LanSockets::send(rtmfp::groups::GroupManager*, void*, const uint8_t* bytes,
                                       uint32_t length, const rtmfp::NetAddress& group) {
    const bool v4 = group.family() == rtmfp::NetAddress::kFamilyIPv4;
    PlatformUdpSocket& socket = v4 ? owner_->socket4_ : owner_->socket6_;
    sockaddr_storage raw{};
    socklen_t rawLength = sizeof raw;
    if (!socket.isOpen() || !group.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength)) return;
    SocketAddress to;
    to.setRaw(&raw, int(rawLength));
    socket.sendTo(bytes, int(length), to);
}

void RtmfpConnection::readLanDatagram(LanSocket* socket) {
    uint8_t datagram[rtmfp::groups::Group::kDatagramLimit + 1];
    sockaddr_storage sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t got = ::recvfrom(socket->fd, datagram, sizeof datagram, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 0 || !groups_) return;
    rtmfp::NetAddress from;
    if (from.setSockaddr(reinterpret_cast<const sockaddr*>(&sender)))
        groups_->receiveLanDatagram(datagram, uint32_t(got), from, socket->index);
}

void RtmfpConnection::closeLanSockets() {
    std::lock_guard<std::mutex> hold(lanLock_);
    for (auto& socket : lanSockets_)
        if (socket->fd >= 0) {
            ::close(socket->fd);
            socket->fd = -1;
        }
    firedLan_ = nullptr;
}

// ---- Flow events

void RtmfpConnection::onIncomingFlow(rtmfp::RtmfpRecvFlow* flow) {
    const rtmfp::FlowMetadata* metadata = flow->metadata();
    uint32_t streamId = 0;
    if (!metadata || metadata->kind() != rtmfp::FlowMetadata::kStream || !metadata->value(&streamId)) return;
    rtmfp::RtmfpSendFlow* answers = flow->returnFlow();
    // A flow answering none of ours is a peer asking for a stream published
    // here: it waits held until the stream takes it.
    if (!answers) {
        const size_t waiting = size_t(std::count_if(pendingPeers_.begin(), pendingPeers_.end(),
                                                    [](const PendingPeerFlow& p) { return !p.closed; }));
        if (!flow->accept(kIncomingCapacity, nullptr, rtmfp::RtmfpRecvFlow::kHold)) return;
        if (waiting >= pendingPeerLimit_) {
            // Past the bound the peer hears its flow's end at once.
            flow->close();
            return;
        }
        PendingPeerFlow pending;
        pending.flow.reset(flow);
        pending.streamId = streamId;
        pending.request = nextRequest_++;
        pendingPeers_.push_back(pending);
        std::string peerId;
        if (rtmfp::RtmfpCertificate* far = flow->farIdentity()) {
            rtmfp::EndpointDiscriminator identity;
            if (identity.setFromCertificate(far) && identity.peerIdText()) peerId = identity.peerIdText();
            crypto_->releaseCertificate(far);
        }
        std::lock_guard<std::mutex> hold(requestsLock_);
        newRequests_.emplace_back(pending.request, peerId);
        return;
    }
    void* context = nullptr;
    if (answers == mainFlow_ && streamId == 0) {
        serverReturn_.reset(flow);
        context = &connectionSlot_;
    } else {
        context = answers->userContext();
        incoming_.emplace_back(flow);
        // The far end's flow names its own stream id; what it carries
        // reaches the stream whose flow it answers.
        if (context && context != &connectionSlot_)
            recvStreams_[flow] = static_cast<FlowSlot*>(context)->streamId;
    }
    flow->accept(kIncomingCapacity, context, 0);
}

void RtmfpConnection::onFlowMessage(rtmfp::RtmfpRecvFlow* flow, void*, const uint8_t* bytes, uint32_t length,
                                    uint64_t, uint32_t) {
    uint32_t streamId = 0;
    const rtmfp::FlowMetadata* metadata = flow->metadata();
    if (!metadata || !metadata->value(&streamId)) streamId = 0;
    auto local = recvStreams_.find(flow);
    if (local != recvStreams_.end()) streamId = local->second;
    std::unique_ptr<StreamMessage> message(PeerMessages::decode(bytes, length, streamId));
    if (!message) return;
    const bool fromServer = mainFlow_ && flow->session() == mainFlow_->session();
    uint32_t server = 0, peer = 0;
    if (streamId == 0 && fromServer && PeerMessages::keepaliveSettings(*message, &server, &peer)) {
        serverKeepalive_ = server;
        mainFlow_->setSessionKeepalive(server);
        instance_->setPeerKeepalive(peer);
        return;
    }
    uint32_t syncId = 0, count = 0;
    if (PeerMessages::syncFields(*message, &syncId, &count)) {
        // The flows of a stream's switch are held until all have come to
        // the point; connection messages have no stream to align.
        if (streamId == 0) return;
        rtmfp::Ref<rtmfp::FlowSyncTable>& table = syncTables_[streamId];
        if (!table) table = rtmfp::Ref<rtmfp::FlowSyncTable>::adopt(new rtmfp::FlowSyncTable);
        table->addFlowToBarrier(flow, syncId, count);
        return;
    }
    // A stream played from a peer keeps what its flows measure.
    if (streamId != 0 && !fromServer) {
        auto record = peerRecords_.find(streamId);
        if (record != peerRecords_.end())
            record->second->noteFlow(message->mediaKind(), double(flow->sessionRoundTrip()), flow->quality());
    }
    if (io_) io_->processReceived(1, message.release(), nullptr, this);
}

void RtmfpConnection::onRecvFlowClosed(rtmfp::RtmfpRecvFlow* flow, void*, int) {
    for (PendingPeerFlow& pending : pendingPeers_)
        if (pending.flow == flow) pending.closed = true;
    // A closed flow holds no barrier: a table left without one goes.
    for (auto table = syncTables_.begin(); table != syncTables_.end();) {
        table->second->forgetFlow(flow);
        if (table->second->pendingBarriers()) {
            ++table;
            continue;
        }
        table = syncTables_.erase(table);
    }
    auto local = recvStreams_.find(flow);
    if (local != recvStreams_.end()) {
        // A peer that ends the flow it asked with is gone from the stream.
        const uint32_t streamId = local->second;
        recvStreams_.erase(local);
        auto record = peerRecords_.find(streamId);
        if (record != peerRecords_.end() && record->second->request == flow) {
            closeRecord(*record->second, true);
            record->second->request.reset();
            return;
        }
    }
    if (flow == serverReturn_) {
        serverReturn_.reset();
        return;
    }
    for (auto at = incoming_.begin(); at != incoming_.end(); ++at) {
        if (*at != flow) continue;
        incoming_.erase(at);
        return;
    }
}

int RtmfpConnection::onSendFlowWritable(rtmfp::RtmfpSendFlow* flow, void* userContext) {
    live_ = true;
    if (flow == mainFlow_ && userContext == &connectionSlot_) {
        if (serverPeerId_.empty()) {
            if (rtmfp::RtmfpCertificate* far = flow->farIdentity()) {
                rtmfp::EndpointDiscriminator identity;
                if (identity.setFromCertificate(far) && identity.peerIdText())
                    serverPeerId_ = identity.peerIdText();
                crypto_->releaseCertificate(far);
            }
            flow->setSessionKeepalive(serverKeepalive_);
            flow->setSessionTimeout(kServerSessionTimeoutMs);
        }
    } else if (userContext && userContext != &connectionSlot_) {
        auto* slot = static_cast<FlowSlot*>(userContext);
        auto record = peerRecords_.find(slot->streamId);
        if (record != peerRecords_.end() && record->second->flows[slot->mediaKind] == flow) {
            record->second->setNonces(flowNonce(flow, true), flowNonce(flow, false));
            if (slot->mediaKind == 2) record->second->setReady(true);
        }
    }
    pumpSends();
    return 0;
}

void RtmfpConnection::onSendFlowClosed(rtmfp::RtmfpSendFlow* flow, void*, int) {
    if (flow == mainFlow_) {
        if (flow->openFailure() == rtmfp::RtmfpSession::kFailedUnpinnedServer && owner_)
            owner_->connectRefused(unpinnedRefusal(flow->openFailureServer()));
        // Without its main flow the connection is over.
        mainFlow_.reset();
        serverPeerId_.clear();
        closeOnLoop();
        return;
    }
    for (auto& record : peerRecords_)
        for (rtmfp::RtmfpSendFlow*& mirror : record.second->flows)
            if (mirror == flow) {
                // A stream played from a peer that the peer ended or never
                // reached.
                mirror = nullptr;
                if (!record.second->request) closeRecord(*record.second, true);
            }
    for (auto at = streamFlows_.begin(); at != streamFlows_.end(); ++at) {
        if (at->second != flow) continue;
        streamFlows_.erase(at);
        return;
    }
}

} // namespace player
