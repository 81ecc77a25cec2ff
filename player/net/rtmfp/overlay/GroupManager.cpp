#include "player/net/rtmfp/overlay/GroupManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes/ByteOrder.h"
#include "host/security/HostSecCrypto.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/EndpointDiscriminator.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"

namespace rtmfp::overlay {

namespace {

int incomingKind(uint32_t code) {
    switch (code) {
    case 28:
        return GroupManager::kJoinKind;
    case 29:
        return GroupManager::kRoutingKind;
    case 21:
        return GroupManager::kReplicationKind;
    case 17:
        return GroupManager::kStreamLinkInKind;
    case 18:
        return GroupManager::kStreamDataKind;
    case 24:
        return GroupManager::kPostingControlKind;
    case 25:
        return GroupManager::kPostingDataKind;
    default:
        return 0;
    }
}

GroupNeighbor* neighborIn(void* context) {
    return static_cast<GroupNeighbor*>(context);
}

} // namespace

GroupManager* GroupManager::forInstance(RtmfpInstance* instance) {
    if (!instance || instance->isClosing()) return nullptr;
    if (auto* existing = dynamic_cast<GroupManager*>(instance->groupCore())) return existing;
    Ref<GroupManager> manager = Ref<GroupManager>::adopt(new GroupManager(instance));
    if (!manager->ready()) return nullptr;
    // The instance holds the manager from here.
    instance->setGroupCore(manager);
    instance->groupListener = manager;
    return manager.get();
}

RtmfpGroup* GroupManager::joinGroup(RtmfpInstance* instance, const char* groupIdText, const char* authText,
                                    RtmfpGroupListener* listener, void* listenerContext) {
    if (!instance || instance->isClosing() || !groupIdText || !listener) return nullptr;
    GroupManager* manager = forInstance(instance);
    if (!manager) return nullptr;
    Blob id(groupIdText, uint32_t(std::strlen(groupIdText)), 0);
    Blob auth;
    if (authText) auth.init(authText, uint32_t(std::strlen(authText)), 0);
    return manager->join(id, authText ? &auth : nullptr, listener, listenerContext);
}

GroupManager::GroupManager(RtmfpInstance* instance) : instance_(instance) {
    RtmfpCryptoAdapter* crypto = instance->crypto();
    uint8_t seed[4] = {};
    if (!crypto || !crypto->ownGroupAddress(&localRingAddress_) || !crypto->fillRandom(seed, 4)) return;
    uint8_t* option = nullptr;
    uint32_t length = 0;
    if (!crypto->makePeerIdOption(&crypto->certificate(), &option, &length) || !option) return;
    localPeerKey_.assign(reinterpret_cast<const char*>(option), length);
    player::fixedAllocFree(option);
    random_.setSeed(ParkMillerRandom::reducedSeed(bytes::loadBe32(seed)));
    selectionTimer_ =
        Ref<Timer>::adopt(instance->scheduleTimer(1000, kSelectionPeriod, onSelectionTimer, this, 0));
    ready_ = selectionTimer_ != nullptr;
}

GroupManager::~GroupManager() {
    closeAll();
    if (selectionTimer_) selectionTimer_->cancel();
}

RtmfpGroup* GroupManager::join(const Blob& groupId, const Blob* auth, RtmfpGroupListener* listener,
                               void* context) {
    std::string key(reinterpret_cast<const char*>(groupId.bytes()), groupId.length());
    if (groups_.count(key) || !listener) return nullptr;
    auto* group = new RtmfpGroup(this, groupId, auth, listener, context);
    groups_[key] = Ref<RtmfpGroup>::adopt(group);
    if (!group->start()) {
        leaveGroup(group);
        return nullptr;
    }
    return group;
}

void GroupManager::leaveGroup(RtmfpGroup* group) {
    std::string key(reinterpret_cast<const char*>(group->groupId().bytes()), group->groupId().length());
    auto found = groups_.find(key);
    if (found == groups_.end() || found->second != group) return;
    Ref<RtmfpGroup> gone = std::move(found->second);
    groups_.erase(found);
    if (!group->isClosed()) group->close();
}

RtmfpGroup* GroupManager::groupFor(const uint8_t* id, uint32_t length) const {
    auto found = groups_.find(std::string(reinterpret_cast<const char*>(id), length));
    return found == groups_.end() ? nullptr : found->second.get();
}

void GroupManager::closeAll() {
    std::vector<Ref<RtmfpGroup>> all;
    for (auto& entry : groups_) all.push_back(entry.second);
    for (RtmfpGroup* group : all) group->close();
}

RtmfpSendFlow* GroupManager::openFlow(uint32_t code, RtmfpSession* session, const std::string& epd,
                                      const NetAddress* const* addresses, uint32_t count, uint32_t hint,
                                      int priority, void* context) {
    FlowMetadataCodec* codec = instance_->codec();
    FlowMetadata* description = nullptr;
    if (!codec || !codec->describe(code, &description)) return nullptr;
    RtmfpSendFlow* flow = nullptr;
    if (session)
        flow = instance_->openFlowOnSession(session, description, kFlowOption, priority, context);
    else
        flow = instance_->openFlowToEpd(count ? addresses : nullptr, count, hint,
                                        reinterpret_cast<const uint8_t*>(epd.data()), uint32_t(epd.size()),
                                        description, kFlowOption, priority, context);
    codec->releaseDescription(description);
    if (flow) flow->setListener(this);
    return flow;
}

void GroupManager::bindNeighborFlow(GroupNeighbor* neighbor, RtmfpSendFlow* flow) {
    if (flow) neighborsByFlow_[flow] = neighbor;
}

void GroupManager::unbindNeighborFlow(RtmfpSendFlow* flow) {
    neighborsByFlow_.erase(flow);
}

GroupNeighbor* GroupManager::neighborOfFlow(RtmfpSendFlow* flow) const {
    auto found = neighborsByFlow_.find(flow);
    return found == neighborsByFlow_.end() ? nullptr : found->second;
}

std::string GroupManager::farPeerKey(const RtmfpSession* session) const {
    if (!session || !session->farCertificate()) return {};
    uint8_t* option = nullptr;
    uint32_t length = 0;
    if (!instance_->crypto()->makePeerIdOption(session->farCertificate(), &option, &length) || !option)
        return {};
    std::string key(reinterpret_cast<const char*>(option), length);
    player::fixedAllocFree(option);
    return key;
}

std::string GroupManager::peerKeyOfId(const uint8_t* id, uint32_t length) {
    if (!id || length != 32) return {};
    Blob option;
    if (!appendOption(EndpointDiscriminator::kPeerIdOption, id, length, &option)) return {};
    return std::string(reinterpret_cast<const char*>(option.bytes()), option.length());
}

bool GroupManager::ringAddressOf(const std::string& peerKey, UInt256* out) const {
    return !peerKey.empty() &&
           instance_->crypto()->peerIdFromBytes(reinterpret_cast<const uint8_t*>(peerKey.data()),
                                                uint32_t(peerKey.size()), out);
}

// ---- Flow events

void GroupManager::onIncomingFlow(RtmfpRecvFlow* flow) {
    uint32_t code = 0;
    FlowMetadataCodec* codec = instance_->codec();
    if (!codec || !flow->metadata() || !codec->classify(flow->metadata(), &code)) return;
    int kind = incomingKind(code);
    if (!kind) return;
    flow->setKind(kind);
    if (kind == kJoinKind) {
        flow->accept(GroupNeighbor::kControlBuffer, nullptr, RtmfpRecvFlow::kSequenced);
        return;
    }
    GroupNeighbor* neighbor = neighborOfFlow(flow->returnFlow());
    if (!neighbor || neighbor->isClosed()) return;
    if (kind == kRoutingKind)
        neighbor->onRoutingFlow(flow);
    else if (kind == kReplicationKind)
        neighbor->onReplicationFlow(flow);
    else if (kind == kPostingControlKind || kind == kPostingDataKind)
        neighbor->acceptPostingFlow(flow);
    else if (kind == kStreamLinkInKind)
        neighbor->acceptStreamControl(flow);
    else if (kind == kStreamDataKind)
        neighbor->acceptStreamData(flow);
}

void GroupManager::onFlowMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                 uint64_t, uint32_t) {
    switch (flow->kind()) {
    case kJoinKind:
        onJoinRequest(flow, bytes, length);
        return;
    case kControlKind:
        if (context) neighborIn(context)->onControlMessage(bytes, length);
        return;
    case kRoutingKind:
        if (context) neighborIn(context)->onRoutingMessage(bytes, length);
        return;
    case kReplicationKind:
        if (context) neighborIn(context)->onReplicationMessage(bytes, length);
        return;
    case kPostingControlKind:
        if (context) neighborIn(context)->onPostingControlMessage(bytes, length);
        return;
    case kPostingDataKind:
        if (context) neighborIn(context)->onPostingDataMessage(bytes, length);
        return;
    case kStreamLinkInKind:
    case kStreamDataKind:
        if (context) neighborIn(context)->onStreamMessage(flow, bytes, length);
        return;
    default:
        return;
    }
}

void GroupManager::onRecvFlowClosed(RtmfpRecvFlow* flow, void* context, int) {
    if (!context) return;
    Ref<GroupNeighbor> neighbor(neighborIn(context));
    switch (flow->kind()) {
    case kControlKind:
    case kPostingControlKind:
    case kPostingDataKind:
        neighbor->close();
        break;
    case kRoutingKind:
        neighbor->onRoutingFlowClosed(flow);
        break;
    case kReplicationKind:
        neighbor->onReplicationFlowClosed();
        break;
    case kStreamLinkInKind:
    case kStreamDataKind:
        neighbor->onStreamFlowClosed(flow);
        break;
    default:
        break;
    }
}

int GroupManager::onSendFlowWritable(RtmfpSendFlow* flow, void* context) {
    if (!context) return 0;
    if (flow->kind() == kControlKind) return neighborIn(context)->onControlWritable(flow);
    if (flow->kind() == kReplicationKind) return neighborIn(context)->onReplicationWritable();
    return 0;
}

void GroupManager::onSendFlowClosed(RtmfpSendFlow* flow, void* context, int) {
    unbindNeighborFlow(flow);
    if (!context) return;
    Ref<GroupNeighbor> neighbor(neighborIn(context));
    neighbor->onSendFlowClosed(flow);
}

// ---- Joins

void GroupManager::onJoinRequest(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    const uint8_t* at = bytes;
    const uint8_t* end = bytes + length;
    const uint8_t *id = nullptr, *proof = nullptr, *target = nullptr;
    uint32_t idLength = 0, proofLength = 0, targetLength = 0;
    bool ok = length >= 1 && at[0] == GroupNeighbor::kJoin;
    if (ok) ++at;
    while (ok && at < end) {
        uint32_t optionLength = 0;
        uint32_t used = decodeVluLength(at, &optionLength, end);
        if (!used) {
            ok = false;
            break;
        }
        at += used;
        if (optionLength == 0) break;
        uint64_t type = 0;
        uint32_t typeUsed = decodeVlu(at, &type, at + optionLength);
        if (!typeUsed) {
            ok = false;
            break;
        }
        const uint8_t* value = at + typeUsed;
        uint32_t valueLength = optionLength - typeUsed;
        if (type == kGroupIdOption) id = value, idLength = valueLength;
        if (type == kProofOption) proof = value, proofLength = valueLength;
        if (type == kTargetOption) target = value, targetLength = valueLength;
        at += optionLength;
    }
    bool addressedToMe = true;
    if (ok && target) {
        UInt256 address;
        ok = ringAddressOf(std::string(reinterpret_cast<const char*>(target), targetLength), &address);
        addressedToMe = ok && UInt256::equals(address, localRingAddress_);
    }
    RtmfpGroup* group = ok && id ? groupFor(id, idLength) : nullptr;
    ok = group && !group->isClosed();
    if (ok && group->authKey()) {
        uint8_t nonce[64];
        uint8_t expected[32];
        int nonceLength = flow->nearNonce(nonce, sizeof nonce);
        ok = proof && proofLength == sizeof expected && nonceLength > 0 &&
             instance_->crypto()->computeHmacSha256(group->authKey()->bytes(), group->authKey()->length(),
                                                    nonce, uint32_t(nonceLength), expected) &&
             hostsec::constantTimeEquals(proof, expected, sizeof expected);
    }
    if (ok) ok = group->acceptJoin(flow, addressedToMe);
    if (!ok) {
        if (addressedToMe) ++refusedJoins;
        flow->setUserContext(nullptr);
        flow->close();
    }
}

// ---- Partners

void GroupManager::onSelectionTimer(Timer*, uint32_t, void* manager) {
    static_cast<GroupManager*>(manager)->selectPartners();
}

void GroupManager::selectPartners() {
    bool anyHave = false;
    std::vector<GroupNeighbor*> all;
    for (auto& entry : groups_) {
        if (entry.second->isClosed()) continue;
        if (!entry.second->haveSet().isEmpty()) anyHave = true;
        for (auto& link : entry.second->neighbors()) all.push_back(link.second);
    }
    std::vector<GroupNeighbor*> candidates;
    for (GroupNeighbor* neighbor : all) {
        neighbor->random = randomNumber();
        if (neighbor->flags() & GroupNeighbor::kTheyAreInterested) candidates.push_back(neighbor);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [anyHave](GroupNeighbor* a, GroupNeighbor* b) {
        return a->replicationRate(anyHave) < b->replicationRate(anyHave);
    });
    std::vector<GroupNeighbor*> partners;
    size_t byRate = std::min(candidates.size(), size_t(std::max(0, partnersByRate)));
    partners.assign(candidates.begin(), candidates.begin() + long(byRate));
    std::vector<GroupNeighbor*> rest(candidates.begin() + long(byRate), candidates.end());
    std::stable_sort(rest.begin(), rest.end(),
                     [](GroupNeighbor* a, GroupNeighbor* b) { return a->random < b->random; });
    for (size_t i = 0; i < rest.size() && i < size_t(std::max(0, partnersRandom)); ++i)
        partners.push_back(rest[i]);
    for (GroupNeighbor* link : all) {
        Ref<GroupNeighbor> neighbor(link);
        if (std::find(partners.begin(), partners.end(), link) != partners.end())
            neighbor->allowFetch();
        else
            neighbor->refuseFetch();
    }
    chosenCount_ = int(partners.size());
}

} // namespace rtmfp::overlay
