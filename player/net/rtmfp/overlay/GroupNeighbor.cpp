#include "player/net/rtmfp/overlay/GroupNeighbor.h"

#include <algorithm>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"

namespace rtmfp::overlay {

namespace {

constexpr uint64_t kAskReplyOption = 0;
constexpr uint64_t kAddressesOption = 10;
constexpr uint64_t kObservedOption = 13;
constexpr uint64_t kCrowdedOption = 15;
constexpr uint32_t kMaxAddressBytes = 32;
constexpr uint32_t kLingerMs = 30000;

std::string encodedAddress(const NetAddress& address, int origin) {
    NetAddress copy;
    copy.assign(&address);
    copy.setOrigin(origin);
    uint8_t bytes[kMaxAddressBytes];
    uint32_t used = copy.encode(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), used);
}

bool isLinkLocal(const NetAddress& address) {
    const uint8_t* bytes = address.addressBytes();
    return address.addressLength() == 16 && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

// One option of a list: false at the end option or when malformed (ok
// tells which).
bool readOption(const uint8_t*& at, const uint8_t* end, uint64_t* type, const uint8_t** value,
                uint32_t* valueLength, bool* ok) {
    uint32_t length = 0;
    uint32_t used = decodeVluLength(at, &length, end);
    *ok = used != 0;
    if (!used) return false;
    at += used;
    if (length == 0) return false;
    uint32_t typeUsed = decodeVlu(at, type, at + length);
    if (!typeUsed) {
        *ok = false;
        return false;
    }
    *value = at + typeUsed;
    *valueLength = length - typeUsed;
    at += length;
    return true;
}

// Addresses packed one after another; the valid ones, at most limit.
void readAddresses(const uint8_t* at, const uint8_t* end, std::vector<std::string>& out, size_t limit) {
    while (at < end && out.size() < limit) {
        NetAddress address;
        uint32_t used = address.decode(at, end);
        if (!used) return;
        if (!isLinkLocal(address) && address.port() != 0) {
            std::string encoded(reinterpret_cast<const char*>(at), used);
            if (std::find(out.begin(), out.end(), encoded) == out.end()) out.push_back(encoded);
        }
        at += used;
    }
}

struct RangeWriter {
    Blob* blob;
    bool first = true;
    uint64_t previousHigh = 0;
};

int writeRange(uint64_t low, uint64_t high, void* context) {
    auto* writer = static_cast<RangeWriter*>(context);
    if (writer->first)
        appendVlu(low, writer->blob);
    else
        appendVlu(low - writer->previousHigh - 2, writer->blob);
    appendVlu(high - low, writer->blob);
    writer->first = false;
    writer->previousHigh = high;
    return 1;
}

} // namespace

GroupNeighbor::GroupNeighbor(RtmfpGroup* group, const std::string& peerKey)
    : group_(group), peerKey_(peerKey) {
    group->manager()->ringAddressOf(peerKey, &ringAddress_);
    lastKeepaliveSent_ = activeSince_ = group->seconds();
}

GroupNeighbor::~GroupNeighbor() {
    for (Timer* timer : {activationTimer_.get(), lingerTimer_.get()})
        if (timer) timer->cancel();
}

GroupMember* GroupNeighbor::member() const {
    return group_->findMember(peerKey_, false);
}

uint32_t GroupNeighbor::smoothedRtt() const {
    RtmfpSession* session = controlOut_ ? controlOut_->session() : nullptr;
    return session ? uint32_t(session->smoothedRtt()) : 0xFFFFFFFFu;
}

double GroupNeighbor::replicationRate(bool incoming) const {
    const RtmfpFlow* flow = incoming ? static_cast<const RtmfpFlow*>(replicationIn_) : replicationOut_;
    return flow ? flow->sendRate() : 0.0;
}

// ---- Control

bool GroupNeighbor::openControl(RtmfpRecvFlow* incoming) {
    if (isClosed()) return false;
    if (controlOut_) return true;
    std::vector<Ref<NetAddress>> addresses;
    std::vector<const NetAddress*> pointers;
    bool relayed = false;
    if (!incoming)
        if (GroupMember* m = member())
            for (const std::string& encoded : m->addresses) {
                Ref<NetAddress> address = Ref<NetAddress>::adopt(new NetAddress);
                auto* bytes = reinterpret_cast<const uint8_t*>(encoded.data());
                if (!address->decode(bytes, bytes + encoded.size())) continue;
                relayed = relayed || address->origin() == 3;
                pointers.push_back(address);
                addresses.push_back(std::move(address));
            }
    controlOut_ = Ref<RtmfpSendFlow>::adopt(
        group_->manager()->openFlow(28, incoming ? incoming->session() : nullptr, peerKey_, pointers.data(),
                                    uint32_t(pointers.size()), relayed ? 5000 : 0, 3, this));
    pointers.clear();
    addresses.clear();
    if (!controlOut_) {
        close();
        return false;
    }
    controlOut_->setKind(GroupManager::kControlKind);
    group_->manager()->bindNeighborFlow(this, controlOut_);
    activationTimer_ = Ref<Timer>::adopt(
        group_->instance()->scheduleTimer(kActivationLimitMs, 0, onActivationTimer, this, 0));
    controlOut_->notifyWhenWritable();
    return true;
}

bool GroupNeighbor::acceptControl(RtmfpRecvFlow* flow) {
    if (controlIn_ || isClosed()) return false;
    controlIn_.reset(flow);
    flow->setUserContext(this);
    flow->setKind(GroupManager::kControlKind);
    if (!openControl(flow)) return false;
    controlOut_->notifyWhenWritable();
    return true;
}

void GroupNeighbor::onActivationTimer(Timer*, uint32_t, void* context) {
    auto* neighbor = static_cast<GroupNeighbor*>(context);
    if (!neighbor->isActive()) neighbor->close();
}

bool GroupNeighbor::writeControl(const uint8_t* bytes, uint32_t length) {
    return controlOut_ && !isClosed() && controlOut_->write(bytes, length);
}

int GroupNeighbor::onControlWritable(RtmfpSendFlow* flow) {
    if (flow != controlOut_ || isClosed()) return 0;
    if (!(flags_ & kJoinSent)) {
        Blob join;
        uint8_t type = kJoin;
        join.append(&type, 1);
        appendOption(GroupManager::kGroupIdOption, group_->groupId().bytes(), group_->groupId().length(),
                     &join);
        if (const Blob* key = group_->authKey()) {
            uint8_t nonce[64], proof[32];
            int nonceLength = controlOut_->farNonce(nonce, sizeof nonce);
            if (nonceLength > 0 && group_->instance()->crypto()->computeHmacSha256(
                                       key->bytes(), key->length(), nonce, uint32_t(nonceLength), proof))
                appendOption(GroupManager::kProofOption, proof, sizeof proof, &join);
        }
        appendOption(GroupManager::kTargetOption, peerKey_.data(), uint32_t(peerKey_.size()), &join);
        appendVlu(0, &join);
        if (!writeControl(join.bytes(), join.length())) return 0;
        flags_ |= kJoinSent;
    }
    if (controlIn_ && !(flags_ & kHelloSent)) {
        uint8_t hello = kHello;
        if (!writeControl(&hello, 1)) return 0;
        flags_ |= kHelloSent;
        sendModeChange();
    }
    return 0;
}

bool GroupNeighbor::sendModeChange() {
    if (!(flags_ & kHelloSent)) return false;
    uint8_t mode = group_->receiveMode() == RtmfpGroup::kNearest ? kModeNearest : kModeExact;
    return writeControl(&mode, 1);
}

bool GroupNeighbor::tryActivate() {
    if (isActive() || !controlOut_ || !controlIn_ || !(flags_ & kJoinSent) || isClosed()) return false;
    flags_ |= kActive;
    activeSince_ = lastKeepaliveSent_ = group_->seconds();
    stopTimer(activationTimer_);
    Ref<GroupNeighbor> keep(this);
    group_->onNeighborConnected(this);
    if (!isClosed()) {
        sendPeerExchange(false);
        acceptPending();
        if (!group_->haveSet().isEmpty() || !group_->wantSet().isEmpty()) openReplication();
    }
    return true;
}

void GroupNeighbor::onControlMessage(const uint8_t* bytes, uint32_t length) {
    // What the far end says before our join is out is not taken.
    if (!(flags_ & kJoinSent) || isClosed()) return;
    Ref<GroupNeighbor> keep(this);
    tryActivate();
    if (GroupMember* m = group_->findMember(peerKey_, true)) group_->touch(m, group_->seconds());
    if (length && isActive() && !isClosed()) {
        switch (bytes[0]) {
        case kPeerExchange:
            onPeerExchange(bytes + 1, bytes + length);
            break;
        case kKeepalive:
            if (group_->seconds() - activeSince_ >= kMinimumLifeSeconds) {
                std::vector<GroupMember*> desired;
                group_->selectDesired(group_->localRingAddress(), desired, true);
                GroupMember* m = member();
                if (!m || std::find(desired.begin(), desired.end(), m) == desired.end()) close();
            }
            break;
        case kModeExact:
        case kModeNearest:
            if (bytes[0] == kModeNearest)
                flags_ |= kNearest;
            else
                flags_ &= uint16_t(~kNearest);
            group_->recomputeResponsibility();
            break;
        default:
            break;
        }
    }
}

// ---- Peer exchange

bool GroupNeighbor::sendPeerExchange(bool askReply) {
    if (!isActive() || isClosed()) return false;
    Blob message;
    uint8_t type = kPeerExchange;
    bool ok = message.append(&type, 1);
    if (askReply) ok = ok && appendOption(kAskReplyOption, nullptr, 0, &message);
    if (group_->tooManyNeighbors()) ok = ok && appendOption(kCrowdedOption, nullptr, 0, &message);
    if (controlIn_ && controlIn_->session()) {
        std::string seen = encodedAddress(controlIn_->session()->farAddress(), 2);
        ok = ok && appendOption(kObservedOption, seen.data(), uint32_t(seen.size()), &message);
    }
    std::string own;
    for (const std::string& address : group_->bootstrapAddresses()) {
        bool observed = false;
        for (auto& entry : group_->neighbors())
            observed = observed || entry.second->observedAddress() == address;
        if (!observed) own += address;
    }
    if (!own.empty()) ok = ok && appendOption(kAddressesOption, own.data(), uint32_t(own.size()), &message);
    ok = ok && appendVlu(0, &message);
    std::vector<GroupMember*> desired;
    group_->selectDesired(ringAddress_, desired, false);
    uint32_t now = group_->seconds();
    for (GroupMember* m : desired) {
        if (!ok) break;
        if (m->peerKey == peerKey_) continue;
        std::string addresses;
        for (const std::string& address : m->addresses) addresses += address;
        ok = appendVlu(m->peerKey.size(), &message) &&
             message.append(m->peerKey.data(), uint32_t(m->peerKey.size())) &&
             appendVlu(int32_t(now - m->lastHeard) > 0 ? now - m->lastHeard : 0, &message) &&
             (addresses.empty() ||
              appendOption(kAddressesOption, addresses.data(), uint32_t(addresses.size()), &message)) &&
             appendVlu(0, &message);
    }
    return ok && writeControl(message.bytes(), message.length());
}

void GroupNeighbor::onPeerExchange(const uint8_t* at, const uint8_t* end) {
    std::vector<std::string> addresses;
    if (controlOut_ && controlOut_->session())
        addresses.push_back(encodedAddress(controlOut_->session()->farAddress(), 2));
    flags_ &= uint16_t(~kCrowded);
    bool answer = false, replaced = false, ok = true;
    uint64_t type = 0;
    const uint8_t* value = nullptr;
    uint32_t valueLength = 0;
    while (readOption(at, end, &type, &value, &valueLength, &ok)) {
        if (type == kObservedOption) {
            NetAddress seen;
            if (seen.decode(value, value + valueLength) == valueLength)
                observedAddress_.assign(reinterpret_cast<const char*>(value), valueLength);
        } else if (type == kCrowdedOption) {
            flags_ |= kCrowded;
        } else if (type == kAddressesOption) {
            replaced = true;
            readAddresses(value, value + valueLength, addresses, GroupMember::kMaxAddresses);
        } else if (type == kAskReplyOption) {
            answer = true;
        }
    }
    if (GroupMember* own = group_->findMember(peerKey_, true)) {
        if (replaced) own->addresses.clear();
        for (const std::string& address : addresses) own->addAddress(address);
    }
    uint32_t now = group_->seconds();
    uint32_t lifetime = (group_->memberLifetime + 999) / 1000;
    while (ok && at < end) {
        uint32_t keyLength = 0;
        uint32_t used = decodeVluLength(at, &keyLength, end);
        if (!used || keyLength == 0) break;
        std::string key(reinterpret_cast<const char*>(at + used), keyLength);
        at += used + keyLength;
        uint64_t age = 0;
        used = decodeVlu(at, &age, end);
        if (!used) break;
        at += used;
        std::vector<std::string> entryAddresses;
        while (readOption(at, end, &type, &value, &valueLength, &ok))
            if (type == kAddressesOption)
                readAddresses(value, value + valueLength, entryAddresses, GroupMember::kMaxAddresses);
        if (!ok || age > lifetime) continue;
        UInt256 address;
        if (!group_->manager()->ringAddressOf(key, &address)) continue;
        GroupMember* m = group_->findMember(key, true, true);
        if (!m) continue;
        group_->touch(m, now - uint32_t(age));
        if (!m->neighbor)
            for (const std::string& entryAddress : entryAddresses) m->addAddress(entryAddress);
    }
    Ref<GroupNeighbor> keep(this);
    if (answer && !isClosed()) sendPeerExchange(false);
    if (!group_->isClosed()) group_->onPeerExchangeSeen();
}

void GroupNeighbor::sendKeepaliveIfDue() {
    if (!isActive() || isClosed() || group_->seconds() - lastKeepaliveSent_ < kKeepaliveSeconds) return;
    uint8_t keepalive = kKeepalive;
    if (writeControl(&keepalive, 1)) lastKeepaliveSent_ = group_->seconds();
}

void GroupNeighbor::closeIfStale() {
    if (isActive() && group_->seconds() - activeSince_ >= kMinimumLifeSeconds) close();
}

// ---- Routing

RtmfpSendFlow* GroupNeighbor::openFlow(uint32_t code, int priority, int kind, RtmfpRecvFlow* answers) {
    // A flow goes on the session of the flow it answers: the far end finds
    // that flow by its id, which names it only there (two members may hold
    // a session each way, their links' flows on either).
    RtmfpRecvFlow* answered = answers ? answers : controlIn_;
    if (!controlIn_ || !answered || !answered->session()) return nullptr;
    RtmfpSendFlow* flow =
        group_->manager()->openFlow(code, answered->session(), peerKey_, nullptr, 0, 0, priority, this);
    if (!flow) return nullptr;
    flow->setKind(kind);
    flow->setReturnFlow(answered);
    group_->manager()->bindNeighborFlow(this, flow);
    return flow;
}

bool GroupNeighbor::sendRouted(const uint8_t* bytes, uint32_t length, uint32_t lifetime) {
    if (!isActive() || isClosed() || !controlIn_) return false;
    if (!routingOut_) routingOut_ = Ref<RtmfpSendFlow>::adopt(openFlow(29, 2, GroupManager::kRoutingKind));
    if (!routingOut_) return false;
    MessageLimits limits{int(lifetime), int(lifetime)};
    return routingOut_->write(bytes, length, lifetime ? &limits : nullptr);
}

void GroupNeighbor::onRoutingFlow(RtmfpRecvFlow* flow) {
    if (!isActive()) {
        pending_.emplace_back(flow);
        return;
    }
    if (flow->accept(kFlowBuffer, this, RtmfpRecvFlow::kSequenced)) routingIn_.emplace_back(flow);
}

void GroupNeighbor::onRoutingMessage(const uint8_t* bytes, uint32_t length) {
    if (isClosed() || group_->isClosed()) return;
    group_->listener()->onRoutedMessage(group_, group_->listenerContext(), ringAddress_, 0, bytes, length);
}

void GroupNeighbor::onRoutingFlowClosed(RtmfpRecvFlow* flow) {
    auto at = std::find(routingIn_.begin(), routingIn_.end(), flow);
    if (at == routingIn_.end()) return;
    Ref<RtmfpRecvFlow> gone = std::move(*at);
    routingIn_.erase(at);
    flow->setUserContext(nullptr);
}

void GroupNeighbor::acceptStreamControl(RtmfpRecvFlow* flow) {
    if (!isActive()) tryActivate();
    if (!isActive() || isClosed()) return;
    if (!flow->accept(kControlBuffer, this, RtmfpRecvFlow::kSequenced)) return;
    streamFlows_.emplace_back(flow);
}

void GroupNeighbor::acceptStreamData(RtmfpRecvFlow* flow) {
    if (!isActive() || isClosed()) return;
    RtmfpSendFlow* answered = flow->returnFlow();
    for (auto& entry : group_->streams()) {
        StreamPeer* peer = entry.second->peerOf(this);
        if (peer && peer->controlOut == answered) {
            peer->takeDataIn(flow);
            return;
        }
    }
}

void GroupNeighbor::onStreamMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    if (isClosed() || group_->isClosed()) return;
    Ref<GroupNeighbor> keep(this);
    auto waiting = std::find(streamFlows_.begin(), streamFlows_.end(), flow);
    if (waiting != streamFlows_.end()) {
        Ref<RtmfpRecvFlow> taken = std::move(*waiting);
        streamFlows_.erase(waiting);
        MulticastStream* stream = group_->onStreamAnnounced(bytes, length);
        StreamPeer* peer = nullptr;
        if (stream && !stream->isClosed()) {
            stream->onNeighborAdded(this);
            peer = stream->peerOf(this);
        }
        if (peer)
            peer->takeControlIn(flow);
        else {
            flow->setUserContext(nullptr);
            flow->close();
        }
    } else {
        auto found = streamInputs_.find(flow);
        if (found != streamInputs_.end()) {
            StreamPeer* peer = found->second;
            if (flow == peer->controlIn)
                peer->onControlMessage(bytes, length);
            else
                peer->onDataMessage(bytes, length);
        }
    }
}

void GroupNeighbor::onStreamFlowClosed(RtmfpRecvFlow* flow) {
    auto waiting = std::find(streamFlows_.begin(), streamFlows_.end(), flow);
    if (waiting != streamFlows_.end()) streamFlows_.erase(waiting);
    streamInputs_.erase(flow);
}

RtmfpSendFlow* GroupNeighbor::openStreamFlow(uint32_t code, int kind, RtmfpRecvFlow* returnFlow) {
    if (!isActive() || isClosed()) return nullptr;
    return openFlow(code, 1, kind, returnFlow);
}

void GroupNeighbor::bindStreamInput(RtmfpRecvFlow* flow, StreamPeer* peer) {
    flow->setUserContext(this);
    streamInputs_[flow] = peer;
}

void GroupNeighbor::unbindStreamInput(RtmfpRecvFlow* flow) {
    streamInputs_.erase(flow);
}

void GroupNeighbor::acceptPending() {
    std::vector<Ref<RtmfpRecvFlow>> waiting;
    waiting.swap(pending_);
    for (RtmfpRecvFlow* flow : waiting) {
        if (flow->kind() == GroupManager::kRoutingKind)
            onRoutingFlow(flow);
        else if (flow->kind() == GroupManager::kReplicationKind)
            onReplicationFlow(flow);
        else if (flow->kind() == GroupManager::kPostingControlKind ||
                 flow->kind() == GroupManager::kPostingDataKind)
            acceptPostingFlow(flow);
    }
}

// ---- Replication

bool GroupNeighbor::writeReplication(const uint8_t* bytes, uint32_t length) {
    return replicationOut_ && !isClosed() && replicationOut_->write(bytes, length);
}

void GroupNeighbor::openReplication() {
    if (replicationOut_ || !isActive() || isClosed()) return;
    replicationOut_ = Ref<RtmfpSendFlow>::adopt(openFlow(21, 0, GroupManager::kReplicationKind));
    if (!replicationOut_) return;
    if (!group_->haveSet().isEmpty()) sendHaveRanges(group_->haveSet(), true);
    announceInterest();
}

bool GroupNeighbor::sendHaveRanges(const RangeSet& ranges, bool added) {
    if (!replicationOut_ || ranges.isEmpty()) return false;
    Blob message;
    uint8_t type = added ? kHaveAdded : kHaveRemoved;
    message.append(&type, 1);
    if (ranges.rangeCount() == 1 && ranges.lowest() == ranges.highest()) {
        appendVlu(ranges.lowest(), &message);
    } else {
        RangeWriter writer{&message};
        ranges.forEachRange(writeRange, &writer);
    }
    return writeReplication(message.bytes(), message.length());
}

void GroupNeighbor::announceInterest() {
    if (!replicationOut_ || isClosed()) return;
    RangeSet common;
    common.addAll(&theirHave_);
    common.intersectWith(&group_->wantSet());
    bool interested = !common.isEmpty();
    if (interested == bool(flags_ & kWeAreInterested)) return;
    uint8_t type = interested ? kInterested : kNotInterested;
    if (!writeReplication(&type, 1)) return;
    if (interested)
        flags_ |= kWeAreInterested;
    else
        flags_ &= uint16_t(~kWeAreInterested);
}

void GroupNeighbor::allowFetch() {
    if (flags_ & kTheyMayFetch || isClosed()) return;
    openReplication();
    uint8_t type = kMayFetch;
    if (!writeReplication(&type, 1)) return;
    flags_ |= kTheyMayFetch;
    denialCount_ = 0;
}

void GroupNeighbor::refuseFetch() {
    if (!(flags_ & kTheyMayFetch) || isClosed()) return;
    uint8_t type = kMayNotFetch;
    writeReplication(&type, 1);
    flags_ &= uint16_t(~kTheyMayFetch);
    std::deque<uint64_t> queued;
    queued.swap(requestQueue_);
    for (uint64_t index : queued) {
        Blob message;
        uint8_t denied = kDenied;
        message.append(&denied, 1);
        appendVlu(index, &message);
        writeReplication(message.bytes(), message.length());
    }
}

void GroupNeighbor::requestNext() {
    if (!(flags_ & kWeMayFetch) || !replicationOut_ || !(flags_ & kWeAreInterested) || isClosed()) return;
    uint64_t index = 0;
    while (inFlight_.valueCount() < uint64_t(kMaxRequestsOut) && group_->chooseRequest(this, &index)) {
        Blob message;
        uint8_t type = kRequest;
        message.append(&type, 1);
        appendVlu(index, &message);
        if (!writeReplication(message.bytes(), message.length())) {
            group_->inFlightSet().remove(index);
            return;
        }
        inFlight_.add(index);
    }
}

bool GroupNeighbor::sendObject(uint64_t index, const uint8_t* bytes, uint32_t length) {
    Blob message;
    uint8_t type = kObject;
    message.append(&type, 1);
    appendVlu(index, &message);
    message.append(bytes, length);
    flags_ &= uint16_t(~kRequestWithHost);
    bool ok = writeReplication(message.bytes(), message.length());
    if (replicationOut_ && !requestQueue_.empty()) replicationOut_->notifyWhenWritable();
    return ok;
}

bool GroupNeighbor::sendDenied(uint64_t index) {
    Blob message;
    uint8_t type = kDenied;
    message.append(&type, 1);
    appendVlu(index, &message);
    flags_ &= uint16_t(~kRequestWithHost);
    bool ok = writeReplication(message.bytes(), message.length());
    // The third denial after an allow takes the permission back.
    if (denialCount_++ > 1) refuseFetch();
    if (replicationOut_ && !requestQueue_.empty()) replicationOut_->notifyWhenWritable();
    return ok;
}

int GroupNeighbor::onReplicationWritable() {
    if (isClosed() || flags_ & kRequestWithHost || requestQueue_.empty()) return 0;
    uint64_t index = requestQueue_.front();
    requestQueue_.pop_front();
    flags_ |= kRequestWithHost;
    Ref<GroupNeighbor> keep(this);
    group_->onObjectRequested(this, index);
    // A host that answered at once may take the next request now.
    return !isClosed() && !(flags_ & kRequestWithHost) && !requestQueue_.empty();
}

void GroupNeighbor::onReplicationFlow(RtmfpRecvFlow* flow) {
    if (!isActive()) {
        pending_.emplace_back(flow);
        return;
    }
    if (replicationIn_ || !flow->accept(kFlowBuffer, this, RtmfpRecvFlow::kSequenced)) return;
    flow->setQualityWindow(kLingerMs);
    replicationIn_.reset(flow);
}

void GroupNeighbor::onReplicationMessage(const uint8_t* bytes, uint32_t length) {
    if (!length) return;
    // A closed link still takes the answers it waits for while its
    // incoming flow lingers.
    if (isClosed() && (!lingerTimer_ || (bytes[0] != kObject && bytes[0] != kDenied))) return;
    const uint8_t* at = bytes + 1;
    const uint8_t* end = bytes + length;
    uint64_t index = 0;
    Ref<GroupNeighbor> keep(this);
    switch (bytes[0]) {
    case kHaveAdded:
    case kHaveRemoved: {
        std::vector<uint64_t> values;
        while (at < end) {
            uint64_t value = 0;
            uint32_t used = decodeVlu(at, &value, end);
            if (!used) break;
            values.push_back(value);
            at += used;
        }
        RangeSet ranges;
        if (values.size() == 1) {
            ranges.add(values[0]);
        } else {
            uint64_t previousHigh = 0;
            for (size_t i = 0; i + 1 < values.size(); i += 2) {
                uint64_t low = i == 0 ? values[0] : previousHigh + 2 + values[i];
                if ((i != 0 && (low < previousHigh || values[i] > UINT64_MAX - 2 - previousHigh)) ||
                    values[i + 1] > UINT64_MAX - low)
                    break;
                ranges.addRange(low, low + values[i + 1]);
                previousHigh = low + values[i + 1];
            }
        }
        if (bytes[0] == kHaveAdded) {
            theirHave_.addAll(&ranges);
            if (theirHave_.rangeCount() > kMaxHaveRanges) {
                close();
                break;
            }
            if (!(flags_ & kWeAreInterested)) announceInterest();
        } else {
            theirHave_.removeAll(&ranges);
            if (flags_ & kWeAreInterested) announceInterest();
        }
        requestNext();
        break;
    }
    case kInterested:
        flags_ |= kTheyAreInterested;
        break;
    case kNotInterested:
        flags_ &= uint16_t(~kTheyAreInterested);
        break;
    case kMayNotFetch:
        flags_ &= uint16_t(~kWeMayFetch);
        break;
    case kMayFetch:
        flags_ |= kWeMayFetch;
        requestNext();
        break;
    case kObject: {
        uint32_t used = decodeVlu(at, &index, end);
        if (!used) break;
        inFlight_.remove(index);
        group_->onObjectArrived(this, index, at + used, uint32_t(end - at - used));
        if (!isClosed()) requestNext();
        break;
    }
    case kDenied:
        if (!decodeVlu(at, &index, end)) break;
        inFlight_.remove(index);
        group_->onObjectDenied(this, index);
        break;
    case kRequest:
        if (!decodeVlu(at, &index, end)) break;
        if (!(flags_ & kTheyMayFetch)) {
            Blob message;
            uint8_t denied = kDenied;
            message.append(&denied, 1);
            appendVlu(index, &message);
            writeReplication(message.bytes(), message.length());
            break;
        }
        if (requestQueue_.size() >= kMaxQueuedRequests) {
            close();
            break;
        }
        requestQueue_.push_back(index);
        if (!(flags_ & kRequestWithHost) && replicationOut_) replicationOut_->notifyWhenWritable();
        break;
    default:
        break;
    }
}

// What is still asked of this link goes back to the group as denied, so
// the other links may ask for it.
void GroupNeighbor::dropInFlight() {
    std::vector<uint64_t> indexes;
    inFlight_.forEachValue(
        [](uint64_t value, void* list) {
            static_cast<std::vector<uint64_t>*>(list)->push_back(value);
            return 1;
        },
        &indexes);
    inFlight_.clear();
    Ref<GroupNeighbor> keep(this);
    for (uint64_t index : indexes)
        if (group_->isClosed())
            group_->inFlightSet().remove(index);
        else
            group_->onObjectDenied(this, index);
}

void GroupNeighbor::onReplicationFlowClosed() {
    flags_ &= uint16_t(~kWeMayFetch);
    Ref<GroupNeighbor> keep(this);
    if (lingerTimer_) {
        stopTimer(lingerTimer_);
        if (replicationIn_) replicationIn_->setUserContext(nullptr);
        group_->endLinger(this);
    }
    dropInFlight();
    close();
}

void GroupNeighbor::onReplicationLinger(Timer* timer, uint32_t, void* neighbor) {
    static_cast<GroupNeighbor*>(neighbor)->checkReplicationIn(timer);
}

// The incoming replication flow of a closed link is kept while objects
// still come at a useful rate.
void GroupNeighbor::checkReplicationIn(Timer* timer) {
    if (timer != lingerTimer_) return;
    bool open = replicationIn_ && replicationIn_->isOpen();
    if (open && !group_->isClosed() && !inFlight_.isEmpty() &&
        replicationIn_->sendRate() >= kSlowReplicationRate) {
        timer->setDeadline(group_->instance()->now() + kLingerMs);
        return;
    }
    Ref<GroupNeighbor> keep(this);
    endLinger();
}

void GroupNeighbor::endLinger() {
    if (!lingerTimer_) return;
    stopTimer(lingerTimer_);
    flags_ &= uint16_t(~kWeMayFetch);
    if (replicationIn_) {
        replicationIn_->setUserContext(nullptr);
        replicationIn_->close();
    }
    dropInFlight();
    group_->endLinger(this);
}

void GroupNeighbor::onSendFlowClosed(RtmfpSendFlow* flow) {
    if (flow == controlOut_ || flow == routingOut_ || flow == replicationOut_ || flow == postingControlOut_ ||
        flow == postingDataOut_)
        close();
}

// ---- Closing

void GroupNeighbor::close() {
    if (isClosed()) return;
    bool wasActive = isActive();
    flags_ |= kClosed;
    Ref<GroupNeighbor> keep(this);
    RtmfpCertificate* identity = controlIn_ ? controlIn_->farIdentity() : nullptr;
    if (activationTimer_) activationTimer_->cancel();
    GroupManager* manager = group_->manager();
    for (RtmfpSendFlow* flow : {controlOut_.get(), routingOut_.get(), replicationOut_.get(),
                                postingControlOut_.get(), postingDataOut_.get()})
        if (flow) {
            manager->unbindNeighborFlow(flow);
            flow->setUserContext(nullptr);
            flow->close();
        }
    for (auto* list : {&routingIn_, &pending_, &streamFlows_}) {
        std::vector<Ref<RtmfpRecvFlow>> flows;
        flows.swap(*list);
        for (RtmfpRecvFlow* flow : flows) {
            flow->setUserContext(nullptr);
            flow->close();
        }
    }
    if (controlIn_) {
        controlIn_->setUserContext(nullptr);
        controlIn_->close();
    }
    for (RtmfpRecvFlow* flow : {postingControlIn_.get(), postingDataIn_.get()})
        if (flow) {
            flow->setUserContext(nullptr);
            flow->close();
        }
    forwardQueue_.clear();
    requestQueue_.clear();
    theirHave_.clear();
    if (replicationIn_) {
        // Objects still coming may finish before the flow goes: it is
        // checked every 30 s.
        if (!inFlight_.isEmpty() && replicationIn_->isOpen() && !group_->isClosed())
            lingerTimer_ = Ref<Timer>::adopt(
                group_->instance()->scheduleTimer(kLingerMs, 0, onReplicationLinger, this, 1));
        if (lingerTimer_) {
            group_->beginLinger(this);
        } else {
            replicationIn_->setUserContext(nullptr);
            replicationIn_->close();
        }
    }
    if (!lingerTimer_) dropInFlight();
    group_->dropRequestsOf(this);
    group_->onNeighborClosed(this, wasActive, identity);
    if (identity) group_->instance()->crypto()->releaseCertificate(identity);
}

} // namespace rtmfp::overlay
