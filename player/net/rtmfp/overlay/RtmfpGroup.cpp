#include "player/net/rtmfp/overlay/RtmfpGroup.h"

#include <algorithm>
#include <set>

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"

namespace rtmfp::overlay {

namespace {

// Clockwise distance from origin to x.
UInt256 clockwise(const UInt256& origin, const UInt256& x) {
    UInt256 d;
    UInt256::subtract(x, origin, d);
    return d;
}

UInt256 absoluteDistance(const UInt256& a, const UInt256& b) {
    UInt256 d;
    UInt256::distance(a, b, d);
    return d;
}

// x on the arc that runs clockwise from `from` to `to`, both included.
bool onArc(const UInt256& from, const UInt256& to, const UInt256& x) {
    return !UInt256::less(clockwise(from, to), clockwise(from, x));
}

bool isLocal(const UInt256& a, const UInt256& b) {
    return UInt256::equals(a, b);
}

} // namespace

void RtmfpGroupListener::onObjectRequest(RtmfpGroup* group, void*, uint64_t, uint32_t requestId) {
    if (group) group->denyRequestedObject(requestId);
}

bool GroupMember::addAddress(const std::string& encoded) {
    if (std::find(addresses.begin(), addresses.end(), encoded) != addresses.end()) return true;
    if (addresses.size() >= size_t(kMaxAddresses)) return false;
    addresses.push_back(encoded);
    return true;
}

RtmfpGroup::RtmfpGroup(GroupManager* manager, const Blob& groupId, const Blob* authKey,
                       RtmfpGroupListener* listener, void* listenerContext)
    : manager_(manager), listener_(listener), listenerContext_(listenerContext),
      groupId_(groupId.bytes(), groupId.length(), 0) {
    if (authKey) authKey_ = Ref<Blob>::adopt(new Blob(authKey->bytes(), authKey->length(), 0));
    lastTopologyRun_ = manager->instance()->now() - 1;
}

RtmfpGroup::~RtmfpGroup() {
    if (!closed_) shutdown();
}

RtmfpInstance* RtmfpGroup::instance() const {
    return manager_->instance();
}
const UInt256& RtmfpGroup::localRingAddress() const {
    return manager_->localRingAddress();
}
uint32_t RtmfpGroup::seconds() const {
    return manager_->instance()->seconds();
}

bool RtmfpGroup::start() {
    topologyTimer_ = Ref<Timer>::adopt(
        instance()->scheduleTimer(kTopologyPeriod, kTopologyPeriod, onTopologyTimer, this, 0));
    if (!topologyTimer_) return false;
    memberTimer_ =
        Ref<Timer>::adopt(instance()->scheduleTimer(kMemberPeriod, kMemberPeriod, onMemberTimer, this, 0));
    if (!memberTimer_) {
        topologyTimer_->cancel();
        return false;
    }
    recomputeResponsibility();
    return true;
}

void RtmfpGroup::close() {
    if (closed_) return;
    Ref<RtmfpGroup> keep(this);
    shutdown();
    manager_->leaveGroup(this);
}

void RtmfpGroup::shutdown() {
    closed_ = true;
    std::vector<Ref<MulticastStream>> streams;
    for (auto& entry : streams_) streams.push_back(entry.second);
    for (MulticastStream* stream : streams) stream->close();
    streams.clear();
    streams_.clear();
    std::vector<Ref<GroupNeighbor>> waiting(lingering_);
    for (GroupNeighbor* link : waiting) link->endLinger();
    waiting.clear();
    pendingRequests_.clear();
    std::vector<Ref<GroupNeighbor>> links;
    for (auto& entry : neighbors_) links.push_back(entry.second);
    for (GroupNeighbor* link : links) link->close();
    links.clear();
    neighbors_.clear();
    ring_.clear();
    members_.clear();
    shutdownPosting();
    for (Ref<Timer>* timer : {&topologyTimer_, &memberTimer_}) stopTimer(*timer);
}

void RtmfpGroup::setReceiveMode(int mode) {
    if (closed_ || (mode != kExact && mode != kNearest)) return;
    bool changed = mode != receiveMode_;
    receiveMode_ = mode;
    if (changed)
        for (auto& entry : neighbors_) entry.second->sendModeChange();
    recomputeResponsibility();
}

void RtmfpGroup::recomputeResponsibility() {
    const UInt256& local = localRingAddress();
    UInt256 from, to;
    if (receiveMode_ == kExact) {
        from = local;
        to = local;
    } else {
        GroupNeighbor *successor = nullptr, *predecessor = nullptr;
        for (GroupNeighbor* link : ring_)
            if (link->flags() & GroupNeighbor::kNearest) {
                if (!successor) successor = link;
                predecessor = link;
            }
        if (successor) {
            UInt256 half;
            UInt256::subtract(local, predecessor->ringAddress(), half);
            UInt256::halve(half, half);
            UInt256::subtract(local, half, from);
            UInt256::subtract(successor->ringAddress(), local, half);
            UInt256::halve(half, half);
            UInt256::add(local, half, to);
        } else {
            UInt256 half, one;
            half.setHalf();
            one.setOne();
            UInt256::add(local, half, from);
            UInt256::subtract(from, one, to);
        }
    }
    bool changed = !UInt256::equals(from, responsibleFrom_) || !UInt256::equals(to, responsibleTo_);
    responsibleFrom_ = from;
    responsibleTo_ = to;
    if (changed && !closed_) listener_->onResponsibilityChanged(this, listenerContext_);
}

double RtmfpGroup::estimatedMemberCount() const {
    size_t n = ring_.size();
    if (n > 3) {
        UInt256 span;
        UInt256::subtract(ring_[1]->ringAddress(), ring_[n - 2]->ringAddress(), span);
        double f = UInt256::toFraction(span);
        if (f > 0) return 4.0 / f + 1.0;
    }
    return double(n) + 1.0;
}

// ---- Members

GroupMember* RtmfpGroup::findMember(const std::string& peerKey, bool create, bool learned) {
    auto found = members_.find(peerKey);
    if (found != members_.end()) return found->second;
    if (!create || closed_ || peerKey == manager_->localPeerKey()) return nullptr;
    if (learned && learnedMembers_ >= learnedMemberCap) {
        ++droppedMembers;
        return nullptr;
    }
    Ref<GroupMember> made = Ref<GroupMember>::adopt(new GroupMember);
    GroupMember* member = made;
    if (!manager_->ringAddressOf(peerKey, &member->ringAddress)) return nullptr;
    member->peerKey = peerKey;
    member->lastHeard = seconds();
    if (learned) {
        member->flags |= GroupMember::kFromExchange;
        member->learned = true;
        ++learnedMembers_;
    }
    members_[peerKey] = std::move(made);
    return member;
}

void RtmfpGroup::removeMember(GroupMember* member) {
    auto found = members_.find(member->peerKey);
    if (found == members_.end() || found->second != member) return;
    forget(member);
    Ref<GroupMember> gone = std::move(found->second);
    members_.erase(found);
}

bool RtmfpGroup::touch(GroupMember* member, uint32_t at) {
    if (int32_t(member->lastHeard - at) < 0 || !(member->flags & GroupMember::kHeard)) {
        member->lastHeard = at;
        member->flags |= GroupMember::kHeard;
        member->flags &= uint8_t(~GroupMember::kFromExchange);
        return true;
    }
    return false;
}

void RtmfpGroup::forget(GroupMember* member) {
    if (member->learned && learnedMembers_) --learnedMembers_;
    member->learned = false;
}

GroupNeighbor* RtmfpGroup::neighborFor(const std::string& peerKey) const {
    auto found = neighbors_.find(peerKey);
    return found == neighbors_.end() ? nullptr : found->second.get();
}

GroupNeighbor* RtmfpGroup::makeNeighbor(const std::string& peerKey) {
    if (closed_ || peerKey.empty() || peerKey == manager_->localPeerKey()) return nullptr;
    if (GroupNeighbor* existing = neighborFor(peerKey)) return existing;
    auto* neighbor = new GroupNeighbor(this, peerKey);
    neighbors_[peerKey] = Ref<GroupNeighbor>::adopt(neighbor);
    if (GroupMember* member = findMember(peerKey, true)) member->neighbor = neighbor;
    return neighbor;
}

int RtmfpGroup::addPeer(const uint8_t* peerId, uint32_t peerIdLength, const NetAddress* const* addresses,
                        int count, int how) {
    if (closed_) return 0;
    std::string key = GroupManager::peerKeyOfId(peerId, peerIdLength);
    GroupMember* member = key.empty() ? nullptr : findMember(key, true);
    if (!member) return 0;
    if (!member->neighbor && member->addresses.empty())
        for (int i = 0; i < count; ++i) {
            uint8_t encoded[32];
            if (!addresses || !addresses[i]) continue;
            uint32_t used = addresses[i]->encode(encoded);
            if (used) member->addAddress(std::string(reinterpret_cast<const char*>(encoded), used));
        }
    if (!(member->flags & GroupMember::kHeard)) {
        if (how == 2)
            member->flags |= GroupMember::kFromExchange;
        else
            member->flags &= uint8_t(~GroupMember::kFromExchange);
    }
    if (how != 2) forget(member);
    if (how == 1)
        member->flags |= GroupMember::kAddedByHost;
    else
        member->flags &= uint8_t(~GroupMember::kAddedByHost);
    if (how == 2) return 1;
    if (!member->neighbor) {
        GroupNeighbor* neighbor = makeNeighbor(key);
        if (neighbor) neighbor->openControl(nullptr);
    }
    return 1;
}

void RtmfpGroup::addBootstrapAddress(const NetAddress& address, int origin) {
    uint8_t encoded[32];
    NetAddress copy;
    copy.assign(&address);
    copy.setOrigin(origin);
    uint32_t used = copy.encode(encoded);
    if (!used) return;
    std::string text(reinterpret_cast<const char*>(encoded), used);
    if (std::find(bootstrap_.begin(), bootstrap_.end(), text) == bootstrap_.end()) bootstrap_.push_back(text);
}

void RtmfpGroup::runMemberTimer() {
    if (closed_) return;
    uint32_t now = seconds();
    std::vector<GroupMember*> candidates;
    for (auto& entry : members_)
        if (!(entry.second->flags & GroupMember::kAddedByHost)) candidates.push_back(entry.second);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](GroupMember* a, GroupMember* b) { return int32_t(a->lastHeard - b->lastHeard) < 0; });
    size_t n = members_.size();
    size_t c = n >= 20 && n >= 2 * neighbors_.size() ? n : 0;
    uint32_t lifetime = (memberLifetime + 999) / 1000;
    size_t removed = 0;
    for (GroupMember* member : candidates) {
        if (member->neighbor) continue; // a live link keeps its member
        bool old = int32_t(member->lastHeard - (now - lifetime)) < 0;
        bool thin = removed < c / 8 && manager_->randomNumber() < GroupManager::randomModulus() / 4;
        if (old || thin) {
            removeMember(member);
            ++removed;
        }
    }
}

// ---- Neighbour selection

void RtmfpGroup::selectDesired(const UInt256& target, std::vector<GroupMember*>& out, bool connectedOnly) {
    out.clear();
    uint32_t now = seconds();
    const UInt256& local = localRingAddress();
    bool toLocal = isLocal(target, local);
    std::set<GroupMember*> chosen;
    auto add = [&](GroupMember* member) {
        if (chosen.insert(member).second) out.push_back(member);
    };
    auto connected = [](GroupMember* m) { return m->neighbor && m->neighbor->isActive(); };
    if (toLocal) {
        for (auto& entry : members_) {
            GroupMember* m = entry.second;
            if (!(m->flags & GroupMember::kAddedByHost)) continue;
            if (connectedOnly ? connected(m) : (m->neighbor || !m->insideBackoff(now))) add(m);
        }
        if (connectToAll) return;
    }
    std::vector<GroupMember*> candidates;
    for (auto& entry : members_) {
        GroupMember* m = entry.second;
        if (connectedOnly ? connected(m) : (m->neighbor || !m->insideBackoff(now))) candidates.push_back(m);
    }
    auto recent = [now](GroupMember* m) {
        return m->neighbor ||
               (int32_t(now - m->lastHeard) <= 300 && !(m->flags & GroupMember::kFromExchange));
    };
    if (!toLocal)
        candidates.erase(
            std::remove_if(candidates.begin(), candidates.end(), [&](GroupMember* m) { return !recent(m); }),
            candidates.end());
    std::vector<std::pair<UInt256, GroupMember*>> byDistance;
    byDistance.reserve(candidates.size());
    for (GroupMember* m : candidates) byDistance.emplace_back(clockwise(target, m->ringAddress), m);
    std::sort(byDistance.begin(), byDistance.end(),
              [](const auto& a, const auto& b) { return UInt256::less(a.first, b.first); });
    // Successors and predecessors.
    GroupMember* nearestSuccessor = nullptr;
    int taken = 0;
    for (auto& entry : byDistance) {
        if (UInt256::isZero(entry.first)) continue;
        if (!nearestSuccessor) nearestSuccessor = entry.second;
        add(entry.second);
        if (++taken == 3) break;
    }
    taken = 0;
    for (auto it = byDistance.rbegin(); it != byDistance.rend() && taken < 3; ++it) {
        if (UInt256::isZero(it->first)) continue;
        add(it->second);
        ++taken;
    }
    // Fingers at halving distances.
    if (!byDistance.empty()) {
        for (int k = 1; k <= 256; ++k) {
            UInt256 offset;
            offset.words[(k - 1) / 32] = 0x80000000u >> ((k - 1) % 32);
            // offset = 2^(256 - k): the clockwise distance of the finger.
            auto at =
                std::lower_bound(byDistance.begin(), byDistance.end(), offset,
                                 [](const auto& e, const UInt256& v) { return UInt256::less(e.first, v); });
            GroupMember* best = nullptr;
            UInt256 bestDistance;
            UInt256 point;
            UInt256::add(target, offset, point);
            for (auto probe : {at, at == byDistance.begin() ? byDistance.end() - 1 : at - 1}) {
                if (probe == byDistance.end()) probe = byDistance.begin();
                UInt256 d = absoluteDistance(probe->second->ringAddress, point);
                if (!best || UInt256::less(d, bestDistance)) best = probe->second, bestDistance = d;
            }
            if (!best || best == nearestSuccessor) break;
            add(best);
        }
    }
    // Low latency.
    std::vector<GroupMember*> fast;
    for (GroupMember* m : candidates)
        if (connected(m)) fast.push_back(m);
    std::stable_sort(fast.begin(), fast.end(), [&target](GroupMember* a, GroupMember* b) {
        uint32_t ra = a->neighbor->smoothedRtt(), rb = b->neighbor->smoothedRtt();
        if (ra != rb) return ra < rb;
        return bool(UInt256::less(absoluteDistance(a->ringAddress, target),
                                  absoluteDistance(b->ringAddress, target)));
    });
    int limit = toLocal ? randomExtras : 6;
    int k = 0;
    for (GroupMember* m : fast) {
        if (k >= limit) break;
        if (chosen.count(m)) continue;
        bool crowded = m->neighbor->flags() & GroupNeighbor::kCrowded;
        if (crowded && !(toLocal && manager_->randomFraction() < 0.9)) continue;
        add(m);
        ++k;
    }
    // Random extras.
    std::vector<GroupMember*> pool;
    for (auto& entry : byDistance)
        if (recent(entry.second)) pool.push_back(entry.second);
    size_t b = pool.size();
    size_t c = out.size();
    int wanted = 6 - k + 1;
    int added = 0;
    for (GroupMember* m : pool) {
        if (added >= wanted || b <= c) break;
        if (chosen.count(m)) continue;
        if (m->neighbor && (m->neighbor->flags() & GroupNeighbor::kCrowded)) continue;
        if (double(wanted) / double(b - c) > manager_->randomFraction()) {
            add(m);
            ++added;
        }
    }
}

// ---- Topology

void RtmfpGroup::onTopologyTimer(Timer* timer, uint32_t now, void* context) {
    auto* group = static_cast<RtmfpGroup*>(context);
    if (group->closed_) return;
    uint32_t since = now - group->lastTopologyRun_;
    uint32_t rest = since >= kTopologyPeriod ? 0 : kTopologyPeriod - since;
    group->lastTopologyRun_ = now;
    Ref<RtmfpGroup> keep(group);
    group->runTopology();
    if (!group->closed_)
        timer->scheduleIn(rest + uint32_t(group->manager_->randomFraction() * kTopologyPeriod));
}

void RtmfpGroup::onMemberTimer(Timer*, uint32_t, void* context) {
    static_cast<RtmfpGroup*>(context)->runMemberTimer();
}

void RtmfpGroup::runConnectStep() {
    if (closed_) return;
    std::vector<GroupMember*> desired;
    selectDesired(localRingAddress(), desired, false);
    for (GroupMember* m : desired) {
        if (m->neighbor || isLocal(m->ringAddress, localRingAddress())) continue;
        if (GroupNeighbor* neighbor = makeNeighbor(m->peerKey)) neighbor->openControl(nullptr);
        if (closed_) return;
    }
}

void RtmfpGroup::runTopology() {
    if (closed_) return;
    runConnectStep();
    if (!ring_.empty()) {
        size_t pick = size_t(manager_->randomFraction() * double(ring_.size()));
        ring_[std::min(pick, ring_.size() - 1)]->sendPeerExchange(false);
    }
    std::vector<GroupMember*> desired;
    selectDesired(localRingAddress(), desired, true);
    std::set<GroupNeighbor*> keep;
    for (GroupMember* m : desired)
        if (m->neighbor) keep.insert(m->neighbor);
    double count = double(neighbors_.size());
    tooManyNeighbors_ = count > 2.5 * double(keep.size());
    double dropProbability = count > 3.0 * double(keep.size()) ? 0.1 : 0.0;
    std::vector<GroupNeighbor*> links(ring_.begin(), ring_.end());
    for (GroupNeighbor* link : links) {
        if (keep.count(link) || !link->isActive()) continue;
        Ref<GroupNeighbor> held(link);
        if (manager_->randomFraction() < dropProbability)
            link->closeIfStale();
        else
            link->sendKeepaliveIfDue();
        held.reset();
        if (closed_) return;
    }
}

void RtmfpGroup::onPeerExchangeSeen() {
    ++exchangesSeen;
    if (exchangesSeen <= 2) runConnectStep();
}

void RtmfpGroup::onNeighborConnected(GroupNeighbor* neighbor) {
    if (closed_) return;
    fetchOrder_.push_back(neighbor);
    forwardOrder_.push_back(neighbor);
    GroupMember* member = findMember(neighbor->peerKey(), true);
    if (member) {
        member->retryBackoff = GroupMember::kFirstBackoff;
        member->lastConnected = seconds();
        touch(member, seconds());
        member->flags |= GroupMember::kConnected;
        member->flags &= uint8_t(~GroupMember::kFromExchange);
        member->neighbor = neighbor;
        forget(member);
    }
    const UInt256& local = localRingAddress();
    UInt256 d = clockwise(local, neighbor->ringAddress());
    auto at = std::find_if(ring_.begin(), ring_.end(), [&](GroupNeighbor* other) {
        return UInt256::less(d, clockwise(local, other->ringAddress()));
    });
    ring_.insert(at, neighbor);
    RtmfpCertificate* identity = neighbor->controlIn() ? neighbor->controlIn()->farIdentity() : nullptr;
    listener_->onNeighborConnected(this, listenerContext_, neighbor->ringAddress(), identity);
    if (identity) instance()->crypto()->releaseCertificate(identity);
    recomputeResponsibility();
    std::vector<MulticastStream*> streams;
    for (auto& entry : streams_) streams.push_back(entry.second);
    for (MulticastStream* stream : streams) stream->onNeighborAdded(neighbor);
}

void RtmfpGroup::onNeighborClosed(GroupNeighbor* neighbor, bool wasActive, const RtmfpCertificate* identity) {
    auto found = neighbors_.find(neighbor->peerKey());
    if (found == neighbors_.end() || found->second != neighbor) return;
    // The link lasts until its group has let go of everything it named.
    Ref<GroupNeighbor> gone = std::move(found->second);
    neighbors_.erase(found);
    dropPostingState(neighbor);
    std::vector<MulticastStream*> streams;
    for (auto& entry : streams_) streams.push_back(entry.second);
    for (MulticastStream* stream : streams) stream->onNeighborRemoved(neighbor);
    GroupMember* member = findMember(neighbor->peerKey(), false);
    if (member && member->neighbor == neighbor) {
        member->neighbor = nullptr;
        member->flags &= uint8_t(~GroupMember::kConnected);
    }
    if (!wasActive) {
        if (member) {
            member->retryBackoff = std::min(member->retryBackoff * 2, GroupMember::kMaxBackoff);
            member->lastFailure = seconds();
        }
    } else {
        ring_.erase(std::remove(ring_.begin(), ring_.end(), neighbor), ring_.end());
        if (!closed_)
            listener_->onNeighborDisconnected(this, listenerContext_, neighbor->ringAddress(), identity);
    }
    recomputeResponsibility();
}

bool RtmfpGroup::acceptJoin(RtmfpRecvFlow* flow, bool addressedToMe) {
    if (closed_) return false;
    std::string key = manager_->farPeerKey(flow->session());
    GroupNeighbor* neighbor = neighborFor(key);
    if (!neighbor) {
        neighbor = makeNeighbor(key);
        if (!neighbor) return false;
        if (!addressedToMe) {
            neighbor->openControl(flow);
            return false;
        }
    }
    if (!addressedToMe) return false;
    return neighbor->acceptControl(flow);
}

// ---- Routing

int RtmfpGroup::routeToNearest(const UInt256& target, const uint8_t* bytes, uint32_t length,
                               uint32_t lifetime) {
    UInt256 low, high;
    high.setMax();
    return routeToNearest(target, low, high, bytes, length, lifetime);
}

int RtmfpGroup::routeToNearest(const UInt256& target, const UInt256& rangeLow, const UInt256& rangeHigh,
                               const uint8_t* bytes, uint32_t length, uint32_t lifetime) {
    if (closed_) return -2;
    const UInt256& local = localRingAddress();
    GroupNeighbor* best = nullptr;
    bool self = onArc(responsibleFrom_, responsibleTo_, target) &&
                (receiveMode_ == kNearest || isLocal(target, local));
    bool haveCandidate = self;
    UInt256 bestDistance = absoluteDistance(local, target);
    for (GroupNeighbor* link : ring_) {
        if (!onArc(rangeLow, rangeHigh, link->ringAddress())) continue;
        UInt256 d = absoluteDistance(link->ringAddress(), target);
        bool exact = UInt256::isZero(d);
        bool closer =
            (link->flags() & GroupNeighbor::kNearest) && (!haveCandidate || UInt256::less(d, bestDistance));
        if (exact || closer) {
            best = link;
            bestDistance = d;
            haveCandidate = true;
            if (exact) break;
        }
    }
    if (!haveCandidate) return -1;
    if (best) return best->sendRouted(bytes, length, lifetime) ? 0 : -2;
    listener_->onRoutedMessage(this, listenerContext_, local, 1, bytes, length);
    return 1;
}

int RtmfpGroup::sendToNeighbors(int mode, const uint8_t* bytes, uint32_t length, uint32_t lifetime) {
    if (closed_) return -2;
    if (mode == 0 || mode == 1) {
        if (ring_.empty()) return -1;
        GroupNeighbor* link = mode == 0 ? ring_.front() : ring_.back();
        return link->sendRouted(bytes, length, lifetime) ? 0 : -2;
    }
    if (mode != 2) return -2;
    bool any = false;
    std::vector<GroupNeighbor*> links(ring_.begin(), ring_.end());
    for (GroupNeighbor* link : links) any = link->sendRouted(bytes, length, lifetime) || any;
    return any ? 0 : -1;
}

// ---- Replication

void RtmfpGroup::addHaveRange(uint64_t first, uint64_t last) {
    if (closed_ || last < first) return;
    RangeSet added;
    added.addRange(first, last);
    added.removeAll(&haveSet_);
    haveSet_.addRange(first, last);
    wantSet_.removeRange(first, last);
    if (added.isEmpty()) return;
    for (auto& entry : neighbors_) {
        entry.second->openReplication();
        entry.second->sendHaveRanges(added, true);
        entry.second->announceInterest();
    }
}

void RtmfpGroup::addWantRange(uint64_t first, uint64_t last) {
    if (closed_ || last < first) return;
    wantSet_.addRange(first, last);
    wantSet_.removeAll(&haveSet_);
    std::vector<GroupNeighbor*> links;
    for (auto& entry : neighbors_) links.push_back(entry.second);
    for (GroupNeighbor* link : links) {
        link->openReplication();
        link->announceInterest();
        link->requestNext();
    }
}

void RtmfpGroup::removeHaveRange(uint64_t first, uint64_t last) {
    if (closed_ || last < first) return;
    RangeSet removed;
    removed.addRange(first, last);
    removed.intersectWith(&haveSet_);
    haveSet_.removeRange(first, last);
    if (removed.isEmpty()) return;
    for (auto& entry : neighbors_) entry.second->sendHaveRanges(removed, false);
}

void RtmfpGroup::removeWantRange(uint64_t first, uint64_t last) {
    if (closed_ || last < first) return;
    wantSet_.removeRange(first, last);
    std::vector<GroupNeighbor*> links;
    for (auto& entry : neighbors_) links.push_back(entry.second);
    for (GroupNeighbor* link : links) link->announceInterest();
}

bool RtmfpGroup::chooseRequest(GroupNeighbor* neighbor, uint64_t* index) {
    RangeSet choice;
    choice.addAll(&neighbor->theirHave());
    choice.intersectWith(&wantSet_);
    choice.removeAll(&inFlightSet_);
    while (!choice.isEmpty()) {
        uint64_t pick = replicationStrategy_ == kHighestFirst ? choice.highest() : choice.lowest();
        if (replicationStrategy_ == kRarestFirst) {
            uint32_t now = instance()->now();
            if (!rarityKnown_ || now - rarityRefreshed_ >= kRarityRefreshMs) {
                rarity_.clear();
                for (auto& entry : neighbors_) rarity_.addAll(&entry.second->theirHave());
                rarityRefreshed_ = now;
                rarityKnown_ = true;
            }
            ObjectList counted;
            rarity_.countsFor(&choice, &counted);
            int32_t fewest = 0;
            for (int32_t i = counted.next(0); i > 0; i = counted.next(i)) {
                auto* piece = static_cast<CountedRange*>(static_cast<RefObject*>(counted.at(i)));
                if (piece->count > 0 && (fewest == 0 || piece->count < fewest)) {
                    fewest = piece->count;
                    pick = piece->low;
                }
            }
        }
        if (listener_->wantsObject(this, listenerContext_, pick)) {
            *index = pick;
            inFlightSet_.add(pick);
            return true;
        }
        wantSet_.remove(pick);
        choice.remove(pick);
    }
    return false;
}

void RtmfpGroup::onObjectArrived(GroupNeighbor*, uint64_t index, const uint8_t* bytes, uint32_t length) {
    // An object nobody was asked for, or one that came already, is not
    // handed over again.
    if (closed_ || !inFlightSet_.contains(index)) return;
    inFlightSet_.remove(index);
    if (!wantSet_.contains(index) || haveSet_.contains(index)) return;
    if (!listener_->onObjectReceived(this, listenerContext_, index, bytes, length)) return;
    addHaveRange(index, index);
    std::vector<GroupNeighbor*> links;
    for (auto& entry : neighbors_) links.push_back(entry.second);
    for (GroupNeighbor* link : links) link->requestNext();
}

void RtmfpGroup::onObjectDenied(GroupNeighbor* from, uint64_t index) {
    if (closed_ || !inFlightSet_.contains(index)) return;
    inFlightSet_.remove(index);
    listener_->onObjectDenied(this, listenerContext_, index);
    // Every other link may ask for it first, the denying one last.
    std::vector<GroupNeighbor*> links;
    for (auto& entry : neighbors_)
        if (entry.second != from) links.push_back(entry.second);
    if (from) links.push_back(from);
    for (GroupNeighbor* link : links) link->requestNext();
}

void RtmfpGroup::onObjectRequested(GroupNeighbor* from, uint64_t index) {
    if (closed_) return;
    if (!haveSet_.contains(index)) {
        from->sendDenied(index);
        return;
    }
    uint32_t id = nextRequestId_++;
    if (nextRequestId_ == 0) nextRequestId_ = 1;
    pendingRequests_[id] = PendingRequest{Ref<GroupNeighbor>(from), index};
    listener_->onObjectRequest(this, listenerContext_, index, id);
}

bool RtmfpGroup::writeRequestedObject(uint32_t requestId, const uint8_t* bytes, uint32_t length) {
    auto found = pendingRequests_.find(requestId);
    if (found == pendingRequests_.end() || (!bytes && length)) return false;
    PendingRequest request = std::move(found->second);
    pendingRequests_.erase(found);
    return request.from->sendObject(request.index, bytes, length);
}

bool RtmfpGroup::denyRequestedObject(uint32_t requestId) {
    auto found = pendingRequests_.find(requestId);
    if (found == pendingRequests_.end()) return false;
    PendingRequest request = std::move(found->second);
    pendingRequests_.erase(found);
    return request.from->sendDenied(request.index);
}

void RtmfpGroup::dropRequestsOf(GroupNeighbor* neighbor) {
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end();) {
        if (it->second.from == neighbor) {
            it = pendingRequests_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace rtmfp::overlay

namespace rtmfp::overlay {

void RtmfpGroup::beginLinger(GroupNeighbor* neighbor) {
    if (std::find(lingering_.begin(), lingering_.end(), neighbor) != lingering_.end()) return;
    lingering_.emplace_back(neighbor);
}

void RtmfpGroup::endLinger(GroupNeighbor* neighbor) {
    auto at = std::find(lingering_.begin(), lingering_.end(), neighbor);
    if (at == lingering_.end()) return;
    Ref<GroupNeighbor> gone = std::move(*at);
    lingering_.erase(at);
}

} // namespace rtmfp::overlay

namespace rtmfp::overlay {

MulticastPublisher* RtmfpGroup::publishStream(const uint8_t* description, uint32_t length,
                                              void (*configure)(MulticastPublisher*, const void*),
                                              const void* settings) {
    if (closed_ || (!description && length)) return nullptr;
    std::string key(32, '\0');
    do {
        if (!instance()->crypto()->fillRandom(reinterpret_cast<uint8_t*>(&key[0]), 32)) return nullptr;
    } while (streams_.count(key));
    auto* publisher = new MulticastPublisher(this);
    publisher->setStreamKey(key);
    if (description) publisher->addDescription(description, length);
    if (configure) configure(publisher, settings);
    publisher->finishOptions();
    streams_[key] = Ref<MulticastStream>::adopt(publisher);
    publisher->announce();
    return publisher;
}

MulticastStream* RtmfpGroup::onStreamAnnounced(const uint8_t* options, uint32_t length) {
    if (closed_) return nullptr;
    Ref<MulticastReceiver> receiver = Ref<MulticastReceiver>::adopt(new MulticastReceiver(this));
    if (!receiver->parseOptions(options, length)) return nullptr;
    if (MulticastStream* known = findStream(receiver->streamKey())) {
        Ref<MulticastReceiver> keyed(known->isPublisher() ? nullptr : static_cast<MulticastReceiver*>(known));
        bool named = !receiver->description().empty();
        receiver.reset();
        // A record made from its key alone takes the first options that
        // name the stream, and is offered then.
        if (!keyed || !keyed->awaitsOptions() || !named || !keyed->takeOptions(options, length)) return known;
        listener_->onStreamOpened(this, listenerContext_, keyed);
        return !keyed->isClosed() && !closed_ ? keyed.get() : nullptr;
    }
    streams_[receiver->streamKey()] = receiver;
    listener_->onStreamOpened(this, listenerContext_, receiver);
    MulticastStream* result = !receiver->isClosed() && !closed_ ? receiver.get() : nullptr;
    if (result) {
        receiver->restartTimeout();
        receiver->startPushAsk();
        receiver->announce();
    }
    return result;
}

MulticastStream* RtmfpGroup::lookupStreamByKey(const uint8_t* key, uint32_t length) {
    if (closed_ || !key || !length) return nullptr;
    std::string streamKey(reinterpret_cast<const char*>(key), length);
    if (MulticastStream* known = findStream(streamKey)) return known;
    auto* receiver = new MulticastReceiver(this);
    receiver->awaitOptions(streamKey);
    streams_[streamKey] = Ref<MulticastStream>::adopt(receiver);
    receiver->restartTimeout();
    receiver->startPushAsk();
    receiver->announce();
    return receiver->isClosed() ? nullptr : receiver;
}

MulticastStream* RtmfpGroup::findStream(const std::string& key) const {
    auto found = streams_.find(key);
    return found == streams_.end() ? nullptr : found->second.get();
}

void RtmfpGroup::removeStream(MulticastStream* stream, const std::string& key) {
    auto found = streams_.find(key);
    if (found == streams_.end() || found->second != stream) return;
    Ref<MulticastStream> gone = std::move(found->second);
    streams_.erase(found);
}

} // namespace rtmfp::overlay
