#include "player/net/rtmfp/groups/GroupManager.h"

#include <algorithm>
#include <cstring>

#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RateMeter.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"

namespace rtmfp::groups {

using overlay::MulticastStream;

namespace {

std::string hexText(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) out += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
    return out;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whole hexadecimal text into bytes.
bool hexBytes(const char* text, std::string* out) {
    if (!text) return false;
    size_t length = std::strlen(text);
    if (length % 2) return false;
    out->clear();
    for (size_t i = 0; i < length; i += 2) {
        int high = digitValue(text[i]), low = digitValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(char(high << 4 | low));
    }
    return true;
}

constexpr uint32_t kIdleMargin = 5000;
constexpr uint32_t kPassOnLimit = 16385;

} // namespace

bool parseGroupAddress(const char* text, UInt256* out) {
    if (!text || !out) return false;
    uint8_t bytes[32] = {};
    for (size_t i = 0; text[i] && i < 64; ++i) {
        int value = digitValue(text[i]);
        if (value < 0) return false;
        bytes[i / 2] = uint8_t(bytes[i / 2] | (i % 2 ? value : value << 4));
    }
    UInt256::fromBytes(*out, bytes);
    return true;
}

std::string groupAddressText(const UInt256& address) {
    uint8_t bytes[32];
    UInt256::toBytes(address, bytes);
    return hexText(bytes, 32);
}

// ---- GroupHandle

GroupHandle::GroupHandle(Group* group, void* data, GroupListener* listener, uint8_t flags)
    : group_(group), data_(data), listener_(listener), flags_(flags) {}

GroupHandle::~GroupHandle() {
    stopTimer(idleTimer_);
    stopTimer(replayTimer_);
}

void GroupHandle::closeHandle() {
    if (!isOpen()) return;
    Ref<GroupHandle> keep(this);
    flags_ &= uint8_t(~kOpen);
    stopTimer(replayTimer_);
    stopPublishing();
    dropPlayStream();
    requestedName_.clear();
    group_->removeHandle(this);
}

void GroupHandle::stopPublishing() {
    if (!publish_) return;
    Ref<overlay::MulticastPublisher> stream = std::move(publish_);
    // Its end still reaches the members; the stream closes when idle.
    stream->endStream();
    group_->unregisterStream(stream);
}

void GroupHandle::dropPlayStream() {
    stopTimer(idleTimer_);
    group_->stopWaiting(this);
    play_.reset();
    flags_ |= kStartPending;
}

int GroupHandle::playStream(const char* name) {
    stopPublishing();
    dropPlayStream();
    requestedName_.clear();
    if (!(group_->flags() & Group::kMulticast) || !isOpen()) return 0;
    if (name && *name) {
        requestedName_ = name;
        group_->waitForStream(this);
    }
    return 1;
}

void GroupHandle::applySettings(overlay::MulticastStream* stream) const {
    if (!stream) return;
    stream->setPushNeighborLimit(pushNeighborLimit);
    stream->setWindowDuration(windowDuration);
    stream->setRelayMargin(relayMargin);
    stream->setAvailabilityUpdatePeriod(availabilityUpdatePeriod);
    stream->setFetchPeriod(fetchPeriod);
    stream->setAvailabilitySendToAll(availabilitySendToAll);
}

overlay::MulticastStream* GroupHandle::currentStream() const {
    if (publish_) return publish_;
    return play_;
}

int GroupHandle::getMulticastInfo(MulticastStreamInfo* info) const {
    const overlay::MulticastStream* stream = currentStream();
    if (!stream) return 0;
    if (!info) return 1;
    *info = MulticastStreamInfo();
    info->sendDataRate = stream->dataSendRate();
    info->sendControlRate = stream->controlSendRate();
    info->receiveDataRate = stream->dataReceiveRate();
    info->receiveControlRate = stream->controlReceiveRate();
    info->bytesPushedToPeers = stream->pushedToPeers.bytes;
    info->fragmentsPushedToPeers = stream->pushedToPeers.fragments;
    info->bytesRequestedByPeers = stream->servedToPeers.bytes;
    info->fragmentsRequestedByPeers = stream->servedToPeers.fragments;
    info->bytesPushedFromPeers = stream->pushedFromPeers.bytes;
    info->fragmentsPushedFromPeers = stream->pushedFromPeers.fragments;
    info->bytesRequestedFromPeers = stream->fetchedFromPeers.bytes;
    info->fragmentsRequestedFromPeers = stream->fetchedFromPeers.fragments;
    const uint32_t now = group_->manager()->instance()->now();
    if (const StreamFeeder* feeder = group_->feederOf(stream)) {
        info->sendControlRateToServer = feeder->controlFlow ? feeder->controlFlow->sendRate() : 0.0;
        info->receiveDataRateFromServer = feeder->dataFlow->sendRate();
        info->bytesFromServer = feeder->bytes;
        info->fragmentsFromServer = feeder->messages;
        info->sendControlRate += info->sendControlRateToServer;
        info->receiveDataRate += info->receiveDataRateFromServer;
    }
    if (const StreamProgress* progress = group_->progressOf(stream)) {
        info->receiveDataRateFromIpMulticast = progress->rate->rate(now);
        info->bytesFromIpMulticast = progress->bytes;
        info->fragmentsFromIpMulticast = progress->chunks;
        info->receiveDataRate += info->receiveDataRateFromIpMulticast;
    }
    return 1;
}

int GroupHandle::publishStream(const char* name) {
    stopPublishing();
    dropPlayStream();
    requestedName_.clear();
    if (!(flags_ & kMayPublish) || !isOpen() || !name || !*name || group_->isClosing()) return 0;
    overlay::MulticastPublisher* stream = group_->core()->publishStream(
        reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)),
        [](overlay::MulticastPublisher* publisher, const void* handle) {
            // Receivers wait five minutes of silence; a silent publisher
            // sends a keepalive every minute.
            publisher->setAvailability(kPublishAvailabilityMs);
            publisher->setKeepalive(kPublishKeepaliveMs, true);
            static_cast<const GroupHandle*>(handle)->applySettings(publisher);
        },
        this);
    if (!stream) return 0;
    publish_.reset(stream);
    group_->registerStream(stream, name);
    return 1;
}

int GroupHandle::writeToStream(const uint8_t* bytes, uint32_t length) {
    return publish_ && publish_->publish(bytes, length) ? 1 : 0;
}

int GroupHandle::postToGroup(const uint8_t* bytes, uint32_t length, bool localOnly) {
    if (!(flags_ & kMayPost) || group_->isClosing()) return 0;
    return group_->core()->post(bytes, length, localOnly) ? 1 : 0;
}

int GroupHandle::sendToNearest(const uint8_t* bytes, uint32_t length, const char* address,
                               const char* rangeStart, const char* rangeEnd) {
    // Both ends of the range or neither.
    if (!rangeStart != !rangeEnd || !isOpen() || !(flags_ & kRouting) || group_->isClosing()) return -2;
    // Without a range, the whole address space.
    UInt256 target, low, high;
    high.setMax();
    if (!parseGroupAddress(address, &target)) return -2;
    if (rangeStart && (!parseGroupAddress(rangeStart, &low) || !parseGroupAddress(rangeEnd, &high)))
        return -2;
    return group_->core()->routeToNearest(target, low, high, bytes, length, 0);
}

int GroupHandle::sendToNeighbors(const uint8_t* bytes, uint32_t length, int mode) {
    if (!isOpen() || !(flags_ & kRouting) || group_->isClosing()) return -2;
    return group_->core()->sendToNeighbors(mode, bytes, length, 0);
}

int GroupHandle::convertPeerIdToGroupAddress(const char* peerIdText, UInt256* out) const {
    std::string id;
    if (!hexBytes(peerIdText, &id) || id.size() != 32 || !out) return 0;
    std::string key = overlay::GroupManager::peerKeyOfId(reinterpret_cast<const uint8_t*>(id.data()), 32);
    return !key.empty() && group_->manager()->instance()->crypto()->peerIdFromBytes(
                               reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()), out)
               ? 1
               : 0;
}

int GroupHandle::addPeerHint(const char* peerIdText, bool asMember) {
    std::string id;
    if (!hexBytes(peerIdText, &id) || id.size() != 32 || group_->isClosing()) return 0;
    return group_->registerPeerHint(reinterpret_cast<const uint8_t*>(id.data()), 32, asMember ? 1 : 0) ? 1
                                                                                                       : 0;
}

std::string GroupHandle::localCoverageFrom() const {
    return groupAddressText(group_->core()->responsibleFrom());
}

std::string GroupHandle::localCoverageTo() const {
    return groupAddressText(group_->core()->responsibleTo());
}

int GroupHandle::updateHaveObjects(uint64_t first, uint64_t last, bool add) {
    if (!isOpen() || !(flags_ & kReplication) || group_->isClosing()) return 0;
    if (add)
        group_->core()->addHaveRange(first, last);
    else
        group_->core()->removeHaveRange(first, last);
    return 1;
}

int GroupHandle::updateWantObjects(uint64_t first, uint64_t last, bool add) {
    if (!isOpen() || !(flags_ & kReplication) || group_->isClosing()) return 0;
    if (add)
        group_->core()->addWantRange(first, last);
    else
        group_->core()->removeWantRange(first, last);
    return 1;
}

int GroupHandle::writeRequestedObject(uint32_t requestId, const uint8_t* bytes, uint32_t length) {
    if (!isOpen() || !(flags_ & kReplication) || group_->isClosing()) return 0;
    group_->core()->writeRequestedObject(requestId, bytes, length);
    return 1;
}

int GroupHandle::denyRequestedObject(uint32_t requestId) {
    if (!isOpen() || !(flags_ & kReplication) || group_->isClosing()) return 0;
    group_->core()->denyRequestedObject(requestId);
    return 1;
}

void GroupHandle::scheduleReplay() {
    if (replayTimer_) return;
    replayTimer_ = Ref<Timer>::adopt(group_->manager()->instance()->scheduleTimer(
        0, 0, [](Timer*, uint32_t, void* handle) { static_cast<GroupHandle*>(handle)->replay(); }, this, 0));
}

// What a new handle has not seen: the group's neighbours, then its
// streams by name.
void GroupHandle::replay() {
    stopTimer(replayTimer_);
    if (!isOpen() || (flags_ & kReplayed)) return;
    flags_ |= kReplayed;
    Ref<GroupHandle> keep(this);
    std::vector<NeighborRecord> neighbors(group_->neighbors());
    for (const NeighborRecord& record : neighbors)
        if (isOpen()) listener_->onNeighborConnect(this, data_, record.groupAddress, record.peerId);
    std::vector<std::string> names;
    for (auto& entry : group_->streamsByName()) names.push_back(entry.first);
    for (const std::string& name : names)
        if (isOpen()) listener_->onPublishNotify(this, data_, name);
}

void GroupHandle::neighborConnected(const NeighborRecord& record) {
    if (!isOpen()) return;
    // The first such event is part of the replay.
    if (!(flags_ & kReplayed))
        replay();
    else
        listener_->onNeighborConnect(this, data_, record.groupAddress, record.peerId);
}

void GroupHandle::published(const std::string& name) {
    if (!isOpen()) return;
    if (!(flags_ & kReplayed))
        replay();
    else
        listener_->onPublishNotify(this, data_, name);
}

bool GroupHandle::attachStream(overlay::MulticastStream* stream, const std::string& name) {
    if (!isOpen() || requestedName_.empty() || requestedName_ != name) return false;
    if (play_ == stream) return true;
    play_.reset(stream);
    flags_ |= kStartPending;
    pushNeighborLimit = stream->pushNeighborLimit();
    windowDuration = stream->windowDuration();
    return true;
}

void GroupHandle::onIdle(Timer*, uint32_t, void* context) {
    auto* handle = static_cast<GroupHandle*>(context);
    stopTimer(handle->idleTimer_);
    // The stream stays recorded; the handle waits for it again.
    if (handle->isOpen()) handle->group_->waitForStream(handle);
}

void GroupHandle::deliverStreamMessage(overlay::MulticastStream* stream, const uint8_t* bytes,
                                       uint32_t length, uint64_t firstIndex, uint32_t fragments) {
    if (!isOpen() || stream != play_) return;
    Ref<GroupHandle> keep(this);
    if (flags_ & kStartPending) {
        flags_ &= uint8_t(~kStartPending);
        listener_->onStreamStart(this, data_);
    }
    if (isOpen()) listener_->onStreamMessage(this, data_, bytes, length, firstIndex, fragments);
    if (isOpen()) {
        uint32_t wait = stream->windowDuration() + kIdleMargin;
        if (idleTimer_)
            idleTimer_->setDeadline(group_->manager()->instance()->now() + wait);
        else
            idleTimer_ =
                Ref<Timer>::adopt(group_->manager()->instance()->scheduleTimer(wait, 0, onIdle, this, 0));
    }
}

void GroupHandle::streamRemoved(overlay::MulticastStream* stream) {
    if (stream != play_) return;
    dropPlayStream();
    if (isOpen() && !requestedName_.empty()) group_->waitForStream(this);
}

// ---- Group

Group::Group(GroupManager* manager, const std::string& keyText, const GroupSpecifierInfo& info,
             const std::string& prefix)
    : specifierText(prefix), manager_(manager), keyText_(keyText), version_(info.version) {
    flags_ =
        uint8_t((info.routingEnabled ? kRouting : 0) | (info.multicastEnabled ? kMulticast : 0) |
                (info.objectReplicationEnabled ? kReplication : 0) | (info.postingEnabled ? kPosting : 0) |
                (info.ipMulticastMemberUpdatesEnabled ? kMemberUpdates : 0));
}

Group::~Group() {
    stopTimer(streamKeyTimer_);
    stopTimer(announceTimer_);
    // The handles go before the streams they play and the core.
    handles_.clear();
    byName_.clear();
}

bool Group::attachCore(overlay::RtmfpGroup* core) {
    if (!core) return false;
    core_.reset(core);
    core->memberLifetime = GroupManager::kRecordAge;
    core->setReceiveMode(overlay::RtmfpGroup::kExact);
    return true;
}

std::vector<Ref<GroupHandle>> Group::openHandles() const {
    std::vector<Ref<GroupHandle>> out;
    for (GroupHandle* handle : handles_)
        if (handle->isOpen()) out.emplace_back(handle);
    return out;
}

void Group::addHandle(GroupHandle* handle) {
    handles_.emplace_back(handle);
}

void Group::removeHandle(GroupHandle* handle) {
    auto at = std::find(handles_.begin(), handles_.end(), handle);
    if (at == handles_.end()) return;
    Ref<Group> keep(this);
    stopWaiting(handle);
    handles_.erase(at);
    // A group left without handles goes.
    if (handles_.empty()) manager_->closeGroup(this);
}

void Group::waitForStream(GroupHandle* handle) {
    if (std::find(waiting_.begin(), waiting_.end(), handle) == waiting_.end()) waiting_.push_back(handle);
    // A stream of that name may be here already.
    auto found = byName_.find(handle->requestedName());
    if (found != byName_.end() && !found->second.empty())
        for (MulticastStream* stream : found->second)
            if (!stream->isPublisher() && handle->attachStream(stream, found->first)) {
                stopWaiting(handle);
                break;
            }
}

void Group::stopWaiting(GroupHandle* handle) {
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), handle), waiting_.end());
}

void Group::registerStream(MulticastStream* stream, const std::string& name) {
    auto& set = byName_[name];
    bool first = set.empty();
    if (!set.insert(Ref<MulticastStream>(stream)).second) return;
    if (!progress_.count(stream)) progress_[stream] = new StreamProgress(manager_->instance()->now());
    if (!first) return;
    for (GroupHandle* handle : openHandles()) handle->published(name);
}

void Group::unregisterStream(MulticastStream* stream) {
    streamGone(stream);
}

void Group::streamGone(MulticastStream* stream) {
    // The stream lasts until every handle has been told it went.
    Ref<MulticastStream> keep(stream);
    dropFeeder(stream);
    auto progress = progress_.find(stream);
    if (progress != progress_.end()) {
        delete progress->second;
        progress_.erase(progress);
    }
    for (auto it = byName_.begin(); it != byName_.end(); ++it) {
        if (!it->second.erase(keep)) continue;
        std::string name = it->first;
        bool last = it->second.empty();
        if (last) byName_.erase(it);
        std::vector<Ref<GroupHandle>> handles = openHandles();
        for (GroupHandle* handle : handles) handle->streamRemoved(stream);
        if (last)
            for (GroupHandle* handle : handles)
                if (handle->isOpen()) handle->listener()->onUnpublishNotify(handle, handle->data(), name);
        return;
    }
}

void Group::close() {
    if (flags_ & kClosing) return;
    flags_ |= kClosing;
    Ref<Group> keep(this);
    if (core_) core_->close();
    if (Ref<RtmfpSendFlow> channel = std::move(serverChannel_)) {
        channel->setUserContext(nullptr);
        channel->close();
    }
    std::vector<Ref<RtmfpRecvFlow>> answers;
    answers.swap(serverFlows_);
    for (RtmfpRecvFlow* flow : answers) {
        flow->setUserContext(nullptr);
        flow->close();
    }
    answers.clear();
    std::vector<Ref<MulticastStream>> streams;
    for (auto& entry : byName_)
        for (MulticastStream* stream : entry.second) streams.emplace_back(stream);
    for (MulticastStream* stream : streams) streamGone(stream);
    streams.clear();
    std::vector<Ref<GroupHandle>> handles(handles_);
    for (GroupHandle* handle : handles) handle->closeHandle();
    handles.clear();
    handles_.clear();
    waiting_.clear();
    closeFeeders();
    leaveAddresses();
    stopTimer(streamKeyTimer_);
    streamKeys_.clear();
}

void Group::queueStreamKeys(const std::set<std::string>& keys) {
    if (keys.empty() || isClosing()) return;
    streamKeys_.insert(streamKeys_.end(), keys.begin(), keys.end());
    if (!streamKeyTimer_)
        streamKeyTimer_ = Ref<Timer>::adopt(manager_->instance()->scheduleTimer(
            0, 0, [](Timer*, uint32_t, void* group) { static_cast<Group*>(group)->drainStreamKeys(); }, this,
            0));
}

void Group::drainStreamKeys() {
    stopTimer(streamKeyTimer_);
    std::vector<std::string> keys;
    keys.swap(streamKeys_);
    Ref<Group> keep(this);
    for (const std::string& key : keys) {
        if (isClosing() || !core_) break;
        // A stream the specifier names lasts however long it is silent.
        if (MulticastStream* stream =
                core_->lookupStreamByKey(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size())))
            stream->setAvailability(0);
    }
}

void Group::onNeighborConnected(overlay::RtmfpGroup*, void*, const UInt256& ringAddress,
                                const RtmfpCertificate* identity) {
    if (isClosing()) return;
    NeighborRecord record;
    record.groupAddress = groupAddressText(ringAddress);
    uint8_t* option = nullptr;
    uint32_t length = 0;
    if (identity && manager_->instance()->crypto()->makePeerIdOption(identity, &option, &length) && option) {
        if (length >= 32) record.peerId = hexText(option + length - 32, 32);
        player::fixedAllocFree(option);
    }
    neighbors_.push_back(record);
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles) handle->neighborConnected(record);
}

void Group::onNeighborDisconnected(overlay::RtmfpGroup*, void*, const UInt256& ringAddress,
                                   const RtmfpCertificate*) {
    if (isClosing()) return;
    NeighborRecord record;
    record.groupAddress = groupAddressText(ringAddress);
    auto known = std::find_if(neighbors_.begin(), neighbors_.end(),
                              [&](const NeighborRecord& r) { return r.groupAddress == record.groupAddress; });
    if (known != neighbors_.end()) {
        record = *known;
        neighbors_.erase(known);
    }
    // Told even for a neighbour this group never listed.
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        handle->listener()->onNeighborDisconnect(handle, handle->data(), record.groupAddress, record.peerId);
}

void Group::onResponsibilityChanged(overlay::RtmfpGroup*, void*) {
    if (isClosing()) return;
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles) handle->listener()->onLocalCoverageNotify(handle, handle->data());
}

void Group::onRoutedMessage(overlay::RtmfpGroup*, void*, const UInt256& from, int fromSelf,
                            const uint8_t* bytes, uint32_t length) {
    if (isClosing() || !(flags_ & kRouting)) return;
    std::string sender = groupAddressText(from);
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        if (handle->isOpen() && (handle->flags() & GroupHandle::kRouting))
            handle->listener()->onSendToNotify(handle, handle->data(), sender, fromSelf != 0, bytes, length);
}

bool Group::wantsObject(overlay::RtmfpGroup*, void*, uint64_t index) {
    if (isClosing()) return false;
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        if (handle->isOpen()) handle->listener()->onFetchSendNotify(handle, handle->data(), index);
    return !isClosing();
}

void Group::onObjectDenied(overlay::RtmfpGroup*, void*, uint64_t index) {
    if (isClosing()) return;
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        if (handle->isOpen()) handle->listener()->onFetchFailed(handle, handle->data(), index);
}

void Group::onObjectRequest(overlay::RtmfpGroup* core, void*, uint64_t index, uint32_t requestId) {
    std::vector<Ref<GroupHandle>> handles = isClosing() ? std::vector<Ref<GroupHandle>>{} : openHandles();
    // Nobody to answer: denied at once.
    if (handles.empty()) core->denyRequestedObject(requestId);
    for (GroupHandle* handle : handles)
        if (handle->isOpen())
            handle->listener()->onReplicationRequest(handle, handle->data(), index, requestId);
}

bool Group::onObjectReceived(overlay::RtmfpGroup*, void*, uint64_t index, const uint8_t* bytes,
                             uint32_t length) {
    if (isClosing()) return false;
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        if (handle->isOpen()) handle->listener()->onFetchResult(handle, handle->data(), index, bytes, length);
    return true;
}

bool Group::onPosting(overlay::RtmfpGroup*, void*, const uint8_t* bytes, uint32_t length) {
    if (isClosing()) return false;
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        if (handle->isOpen()) handle->listener()->onPostingNotify(handle, handle->data(), bytes, length);
    return length < kPassOnLimit;
}

void Group::onStreamOpened(overlay::RtmfpGroup*, void*, overlay::MulticastReceiver* stream) {
    if (isClosing() || !(flags_ & kMulticast)) {
        stream->close();
        return;
    }
    // The description is the stream's name.
    const std::string& name = stream->description();
    if (name.empty()) {
        stream->close();
        return;
    }
    stream->start(this, 0);
    registerStream(stream, name);
    std::vector<GroupHandle*> waiting(waiting_);
    for (GroupHandle* handle : waiting)
        if (handle->attachStream(stream, name)) stopWaiting(handle);
}

void Group::onStreamMessage(overlay::RtmfpGroup*, MulticastStream* stream, void*, const uint8_t* bytes,
                            uint32_t length, uint64_t firstIndex, uint32_t fragments) {
    if (isClosing()) return;
    if (StreamFeeder* feeder = feederOf(stream)) feeder->onDelivered(firstIndex, fragments, length);
    std::vector<Ref<GroupHandle>> handles = openHandles();
    for (GroupHandle* handle : handles)
        handle->deliverStreamMessage(stream, bytes, length, firstIndex, fragments);
}

void Group::onStreamEnded(overlay::RtmfpGroup*, MulticastStream* stream, void*, bool) {
    if (isClosing()) return;
    streamGone(stream);
}

// ---- The server channel

bool Group::openServerChannel(const uint8_t (&key)[32]) {
    RtmfpSendFlow* server = manager_->serverFlow();
    if (serverChannel_ || !server || !server->session() || isClosing()) return false;
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeEmptyMetadata());
    if (!metadata || !FlowMetadataCodec::setKind(metadata, FlowMetadata::kGroupControl)) return false;
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(
        manager_->instance()->openFlowOnSession(server->session(), metadata, 65536, 3, nullptr));
    metadata.reset();
    if (!flow) return false;
    Blob first;
    uint8_t type = 1;
    first.append(&type, 1);
    appendOption(21, key, 32, &first);
    if (manager_->serverReturn()) flow->setReturnFlow(manager_->serverReturn());
    flow->setListener(this);
    if (!flow->write(first.bytes(), first.length())) {
        flow->close();
        return false;
    }
    serverChannel_ = std::move(flow);
    return true;
}

bool Group::registerPeerHint(const uint8_t* peerId, uint32_t length, int mode) {
    Ref<NetAddress> server = Ref<NetAddress>::adopt(new NetAddress);
    bool ok = core_ && !isClosing() && length == 32 && manager_->serverAddress(server);
    if (ok) {
        const NetAddress* addresses[1] = {server};
        ok = core_->addPeer(peerId, length, addresses, 1, mode) == 1;
    }
    return ok;
}

void Group::onIncomingFlow(RtmfpRecvFlow* flow) {
    // Only the server's answers to our channel come here.
    if (isClosing() || !serverChannel_ || flow->returnFlow() != serverChannel_) return;
    const FlowMetadata* metadata = flow->metadata();
    if (metadata && metadata->kind() == FlowMetadata::kFeedData) {
        if (flags_ & kMulticast) takeDataFlow(flow);
        return;
    }
    if (!flow->accept(RtmfpRecvFlow::kPlayerCapacity, this, RtmfpRecvFlow::kSequenced)) return;
    serverFlows_.emplace_back(flow);
}

void Group::onFlowMessage(RtmfpRecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                          uint32_t) {
    if (isClosing() || !length || onFeedMessage(flow, bytes, length)) return;
    uint64_t type = 0;
    uint32_t used = decodeVlu(bytes, &type, bytes + length);
    if (!used || (type != 11 && type != 27)) return;
    if (registerPeerHint(bytes + used, length - used, type == 27 ? 2 : 0)) ++serverHints;
}

void Group::onRecvFlowClosed(RtmfpRecvFlow* flow, void*, int) {
    if (onFeedFlowClosed(flow)) return;
    auto at = std::find(serverFlows_.begin(), serverFlows_.end(), flow);
    if (at == serverFlows_.end()) return;
    Ref<RtmfpRecvFlow> gone = std::move(*at);
    serverFlows_.erase(at);
}

void Group::onSendFlowClosed(RtmfpSendFlow* flow, void*, int) {
    if (onFeedControlClosed(flow)) return;
    if (flow != serverChannel_) return;
    serverChannel_.reset();
}

// ---- GroupManager

void GroupManager::setServerFlow(RtmfpSendFlow* flow, RtmfpRecvFlow* serverReturn) {
    serverFlow_.reset(flow);
    serverReturn_.reset(serverReturn);
}

bool GroupManager::serverAddress(NetAddress* out) const {
    if (!serverFlow_ || !serverFlow_->session()) return false;
    out->assign(&serverFlow_->session()->farAddress());
    return true;
}

GroupManager::GroupManager(RtmfpInstance* instance) : instance_(instance) {}

GroupManager::~GroupManager() {
    closeAllGroups();
}

Group* GroupManager::groupFor(const std::string& keyText) const {
    auto found = groups_.find(keyText);
    return found == groups_.end() ? nullptr : found->second.get();
}

GroupHandle* GroupManager::joinGroup(const char* specifier, void* data, GroupListener* listener) {
    GroupSpecifierInfo info;
    GroupIdentity identity;
    if (!instance_ || instance_->isClosing() || !listener || !parseGroupSpecifier(specifier, &info) ||
        !deriveGroupIdentity(specifier, info, instance_->crypto(), &identity))
        return nullptr;
    Group* group = groupFor(identity.keyText);
    if (!group) {
        group = new Group(this, identity.keyText, info, std::string(specifier, info.hashedLength));
        groups_[identity.keyText] = Ref<Group>::adopt(group);
        overlay::RtmfpGroup* core = overlay::GroupManager::joinGroup(
            instance_, identity.keyText.c_str(), identity.passwordText.c_str(), group, nullptr);
        if (!group->attachCore(core)) {
            if (core) core->close();
            closeGroup(group);
            return nullptr;
        }
        Ref<NetAddress> server = Ref<NetAddress>::adopt(new NetAddress);
        if (serverAddress(server)) core->addBootstrapAddress(*server, 3);
        group->setDatagramKeys(identity);
        if (info.serverChannelEnabled) group->openServerChannel(identity.key);
        group->queueStreamKeys(info.streamKeys);
    }
    group->addMulticastAddresses(info.multicastAddresses);
    for (const std::string& peer : info.bootstrapPeers)
        group->registerPeerHint(reinterpret_cast<const uint8_t*>(peer.data()), uint32_t(peer.size()),
                                group->core()->members().size() < 10 ? 0 : 2);
    uint8_t flags = GroupHandle::kOpen;
    if (canPublish(info)) flags |= GroupHandle::kMayPublish;
    if (canPost(info)) flags |= GroupHandle::kMayPost;
    if (info.routingEnabled) flags |= GroupHandle::kRouting;
    if (info.objectReplicationEnabled) flags |= GroupHandle::kReplication;
    Ref<GroupHandle> made = Ref<GroupHandle>::adopt(new GroupHandle(group, data, listener, flags));
    GroupHandle* handle = made;
    group->addHandle(handle);
    made.reset();
    // What the group already knows reaches the new handle from a 0 ms
    // timer, unless an event brings it first.
    handle->scheduleReplay();
    return handle;
}

void GroupManager::closeGroup(Group* group) {
    Ref<Group> keep(group);
    group->close();
    auto found = groups_.find(group->keyText());
    if (found != groups_.end() && found->second == group) groups_.erase(found);
}

void GroupManager::closeAllGroups() {
    std::vector<Group*> all;
    for (auto& entry : groups_) all.push_back(entry.second);
    for (Group* group : all) closeGroup(group);
    setServerFlow(nullptr, nullptr);
}

} // namespace rtmfp::groups
