#include "player/net/rtmfp/overlay/MulticastStream.h"

#include <algorithm>

#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"

namespace rtmfp::overlay {

namespace {

void putVlu(std::string& out, uint64_t value) {
    uint8_t bytes[kMaxVluLength];
    out.append(reinterpret_cast<const char*>(bytes), encodeVlu(value, bytes));
}

void putOption(std::string& out, uint64_t type, const std::string& value) {
    std::string typeBytes;
    putVlu(typeBytes, type);
    putVlu(out, typeBytes.size() + value.size());
    out += typeBytes;
    out += value;
}

std::string vluText(uint64_t value) {
    std::string out;
    putVlu(out, value);
    return out;
}

void moveToTail(std::vector<StreamPeer*>& list, StreamPeer* peer) {
    auto at = std::find(list.begin(), list.end(), peer);
    if (at != list.end()) std::rotate(at, at + 1, list.end());
}

void removeFrom(std::vector<StreamPeer*>& list, StreamPeer* peer) {
    list.erase(std::remove(list.begin(), list.end(), peer), list.end());
}

template <void (MulticastStream::*Run)()>
struct Trampoline {
    static void fire(Timer*, uint32_t, void* stream) { (static_cast<MulticastStream*>(stream)->*Run)(); }
};

} // namespace

bool readFragmentMessage(const uint8_t* bytes, uint32_t length, uint8_t* flags, uint64_t* index,
                         uint32_t* extra, const uint8_t** data, uint32_t* dataLength) {
    if (!bytes || length < 2) return false;
    const uint8_t* at = bytes + 1;
    const uint8_t* end = bytes + length;
    *flags = bytes[0];
    uint32_t used = decodeVlu(at, index, end);
    if (!used) return false;
    at += used;
    *extra = 0;
    if (*flags & MulticastStream::kMore) {
        used = decodeVlu32(at, extra, end);
        if (!used) return false;
        at += used;
    }
    *data = at;
    *dataLength = uint32_t(end - at);
    return true;
}

// ---- StreamPeer

StreamPeer::StreamPeer(MulticastStream* stream, GroupNeighbor* neighbor)
    : stream(stream), neighbor(neighbor) {}

StreamPeer::~StreamPeer() = default;

uint32_t StreamPeer::rtt() const {
    RtmfpSession* session = controlOut ? controlOut->session() : nullptr;
    return session ? uint32_t(session->smoothedRtt()) : 200;
}

uint32_t StreamPeer::retransmitTimeout() const {
    RtmfpSession* session = controlOut ? controlOut->session() : nullptr;
    return session ? uint32_t(session->retransmitTimeout()) : 3000;
}

bool StreamPeer::open() {
    if (controlOut || closed) return controlOut != nullptr;
    controlOut =
        Ref<RtmfpSendFlow>::adopt(neighbor->openStreamFlow(17, GroupManager::kStreamLinkOutKind, nullptr));
    if (!controlOut) return false;
    controlOut->setQualityWindow(MulticastStream::kQualityWindow);
    const std::string& options = stream->optionsBlob();
    return controlOut->write(reinterpret_cast<const uint8_t*>(options.data()), uint32_t(options.size()));
}

bool StreamPeer::writeControl(const uint8_t* bytes, uint32_t length, uint32_t lifetime) {
    if (closed || !controlOut) return false;
    MessageLimits limits{int(lifetime), MessageLifetime::kNoLimit};
    return controlOut->write(bytes, length, lifetime ? &limits : nullptr);
}

bool StreamPeer::writeData(const uint8_t* bytes, uint32_t length, uint32_t lifetime) {
    if (closed) return false;
    // The far end finds the stream through its control flow to us.
    if (!dataOut && controlIn) {
        dataOut =
            Ref<RtmfpSendFlow>::adopt(neighbor->openStreamFlow(18, GroupManager::kStreamDataKind, controlIn));
        if (dataOut) dataOut->setQualityWindow(MulticastStream::kQualityWindow);
    }
    if (!dataOut) return false;
    MessageLimits limits{int(lifetime), MessageLifetime::kNoLimit};
    return dataOut->write(bytes, length, lifetime ? &limits : nullptr);
}

void StreamPeer::takeControlIn(RtmfpRecvFlow* flow) {
    if (closed || controlIn) {
        flow->setUserContext(nullptr);
        flow->close();
        return;
    }
    controlIn.reset(flow);
    flow->setQualityWindow(MulticastStream::kQualityWindow);
    neighbor->bindStreamInput(flow, this);
}

void StreamPeer::takeDataIn(RtmfpRecvFlow* flow) {
    if (closed || dataIn || !flow->accept(GroupNeighbor::kFlowBuffer, neighbor, RtmfpRecvFlow::kImmediate)) {
        flow->setUserContext(nullptr);
        flow->close();
        return;
    }
    dataIn.reset(flow);
    flow->setQualityWindow(MulticastStream::kQualityWindow);
    neighbor->bindStreamInput(flow, this);
}

bool StreamPeer::wantsPushed(uint64_t index) const {
    return !wantsPushedBits.empty() && wantsPushedBits[size_t(index % wantsPushedBits.size())];
}

void StreamPeer::onControlMessage(const uint8_t* bytes, uint32_t length) {
    if (closed || !length) return;
    const uint8_t* at = bytes + 1;
    const uint8_t* end = bytes + length;
    uint64_t value = 0;
    Ref<StreamPeer> keep(this);
    switch (bytes[0]) {
    case MulticastStream::kAvailability: {
        uint32_t used = decodeVlu(at, &value, end);
        if (!used) break;
        at += used;
        RangeSet announced;
        announced.add(value);
        uint32_t bits = std::min(uint32_t(end - at) * 8, MulticastStream::kAvailabilitySpan);
        for (uint32_t i = 0; i < bits && uint64_t(i) < value; ++i)
            if (at[i / 8] >> (i % 8) & 1) announced.add(value - 1 - i);
        theirHeld.clear();
        theirHeld.addAll(&announced);
        stream->onPeerAvailability(this, announced);
        break;
    }
    case MulticastStream::kPushRequest:
        wantsPushedBits.clear();
        for (const uint8_t* b = at; b < end && wantsPushedBits.size() < 256; ++b)
            for (int k = 0; k < 8; ++k) wantsPushedBits.push_back(*b >> k & 1);
        break;
    case MulticastStream::kWindowStart:
        if (decodeVlu(at, &value, end)) windowStart = value;
        break;
    case MulticastStream::kFetch:
        if (decodeVlu(at, &value, end)) stream->onFetchRequest(this, value);
        break;
    default:
        break;
    }
}

void StreamPeer::onDataMessage(const uint8_t* bytes, uint32_t length) {
    uint8_t flags = 0;
    uint64_t index = 0;
    uint32_t extra = 0, dataLength = 0;
    const uint8_t* data = nullptr;
    if (closed || !readFragmentMessage(bytes, length, &flags, &index, &extra, &data, &dataLength)) return;
    Ref<StreamPeer> keep(this);
    stream->onFragment(this, flags, index, extra, data, dataLength);
}

void StreamPeer::close() {
    if (closed) return;
    closed = true;
    for (RtmfpSendFlow* flow : {controlOut.get(), dataOut.get()})
        if (flow) {
            neighbor->group()->manager()->unbindNeighborFlow(flow);
            flow->setUserContext(nullptr);
            flow->close();
        }
    for (RtmfpRecvFlow* flow : {controlIn.get(), dataIn.get()})
        if (flow) {
            neighbor->unbindStreamInput(flow);
            flow->setUserContext(nullptr);
            flow->close();
        }
}

// ---- MulticastStream

MulticastStream::MulticastStream(RtmfpGroup* group) : group_(group) {
    startTime_ = group->instance()->now() - 1;
    lastReceive_ = startTime_;
    pushClass_ = group->manager()->randomNumber() % 8;
}

MulticastStream::~MulticastStream() {
    for (Ref<Timer>* timer :
         {&pushAskTimer_, &idleTimer_, &windowTimer_, &relayTimer_, &fetchTimer_, &availabilityTimer_})
        stopTimer(*timer);
    for (auto& entry : peers_) entry.second->close();
    peers_.clear();
    for (auto& entry : fragments_) delete entry.second;
}

StreamPeer* MulticastStream::peerOf(GroupNeighbor* neighbor) const {
    auto found = peers_.find(neighbor);
    return found == peers_.end() ? nullptr : found->second.get();
}

void MulticastStream::announce() {
    if (announced_ || closed_) return;
    announced_ = true;
    std::vector<GroupNeighbor*> ring(group_->ring());
    for (GroupNeighbor* neighbor : ring) onNeighborAdded(neighbor);
}

void MulticastStream::onNeighborAdded(GroupNeighbor* neighbor) {
    if (closed_ || !announced_ || peers_.count(neighbor) || !neighbor->isActive() || neighbor->isClosed())
        return;
    auto* peer = new StreamPeer(this, neighbor);
    peers_[neighbor] = Ref<StreamPeer>::adopt(peer);
    for (auto* list : {&pushTargets_, &pushAskOrder_, &fetchOrder_, &availabilityOrder_})
        list->push_back(peer);
    if (peer->open()) sendAvailability(peer);
}

void MulticastStream::onNeighborRemoved(GroupNeighbor* neighbor) {
    auto found = peers_.find(neighbor);
    if (found == peers_.end()) return;
    Ref<StreamPeer> peer = std::move(found->second);
    peers_.erase(found);
    peerClosed(peer);
}

void MulticastStream::closePeers() {
    std::map<GroupNeighbor*, Ref<StreamPeer>> peers;
    peers.swap(peers_);
    for (auto& entry : peers) peerClosed(entry.second);
}

// A peer leaves the lists and every holder set; what was being fetched
// from it is asked elsewhere at once.
void MulticastStream::peerClosed(StreamPeer* peer) {
    peer->close();
    for (auto* list : {&pushTargets_, &pushAskOrder_, &fetchOrder_, &availabilityOrder_})
        removeFrom(*list, peer);
    std::vector<StreamFragment*> retry;
    for (auto& entry : fragments_) {
        StreamFragment* fragment = entry.second;
        fragment->holders.erase(peer);
        fragment->askedFrom.erase(peer);
        if (fragment->fetchPeer == peer) {
            fragment->fetchPeer = nullptr;
            retry.push_back(fragment);
        }
    }
    for (StreamFragment* fragment : retry)
        if (!closed_) fetch(fragment);
}

void MulticastStream::close() {
    if (closed_) return;
    closed_ = true;
    delivering_ = false;
    Ref<MulticastStream> keep(this);
    closePeers();
    for (auto& entry : fragments_) delete entry.second;
    fragments_.clear();
    held_.clear();
    for (Ref<Timer>* timer :
         {&pushAskTimer_, &idleTimer_, &windowTimer_, &relayTimer_, &fetchTimer_, &availabilityTimer_})
        stopTimer(*timer);
    group_->removeStream(this, streamKey_);
}

void MulticastStream::startIdleTimer() {
    if (idleTimer_ || closed_) return;
    idleTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
        kIdleCloseMs, 0, Trampoline<&MulticastStream::close>::fire, this, 0));
}

StreamFragment* MulticastStream::findFragment(uint64_t index, bool create) {
    auto found = fragments_.find(index);
    if (found != fragments_.end()) return found->second;
    // The last index of the 64-bit space (also what an overflowing number
    // reads as) holds no fragment: every fragment's successor must have an
    // index, or the walks over a message's fragments would wrap to 0.
    if (!create || closed_ || index < nextIndex_ || index < lowestKept_ || index == ~uint64_t(0))
        return nullptr;
    auto* fragment = new StreamFragment;
    fragment->index = index;
    fragment->created = group_->instance()->now();
    fragments_[index] = fragment;
    return fragment;
}

void MulticastStream::onPeerAvailability(StreamPeer* peer, const RangeSet& ranges) {
    if (closed_ || ranges.isEmpty()) return;
    uint64_t highest = ranges.highest();
    // One peer's announcement may not flush the window: once the stream
    // is under way, an index far above everything seen is not believed.
    if (isImplausibleJump(highest)) {
        ++ignoredJumps;
        return;
    }
    announce();
    std::vector<uint64_t> indexes;
    ranges.forEachValue(
        [](uint64_t value, void* list) {
            static_cast<std::vector<uint64_t>*>(list)->push_back(value);
            return 1;
        },
        &indexes);
    bool needFetch = false;
    for (uint64_t index : indexes) {
        if (index < nextIndex_) continue;
        StreamFragment* fragment = findFragment(index, true);
        if (!fragment) continue;
        if (index > highestSeen_) highestSeen_ = index;
        if (!fragment->hasData && fragment->holders.empty() && !fragment->fetchPeer) needFetch = true;
        if (peer)
            fragment->holders.insert(peer);
        else
            fragment->feederHolds = true;
    }
    if (needFetch && !fetchTimer_)
        fetchTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
            fetchPeriod_, 0, Trampoline<&MulticastStream::runFetch>::fire, this, 0));
    if (highestSeen_ > kKeptSpan && fragments_.size() > kKeptSpan) dropUpTo(highestSeen_ - kKeptSpan);
}

int MulticastStream::onFragment(StreamPeer* peer, uint8_t flags, uint64_t index, uint32_t extra,
                                const uint8_t* bytes, uint32_t length) {
    if (closed_ || (peer && noPeerInput_)) return -1;
    // Nor may one peer's fragment, pushed far above what was seen, make
    // the window skip to it.
    if (isImplausibleJump(index)) {
        ++ignoredJumps;
        return -1;
    }
    StreamFragment* fragment = findFragment(index, true);
    if (!fragment) return -1;
    uint32_t now = group_->instance()->now();
    if (!windowTimer_)
        windowTimer_ = Ref<Timer>::adopt(
            group_->instance()->scheduleTimer(windowDuration_, int32_t(windowDuration_),
                                              Trampoline<&MulticastStream::runWindow>::fire, this, 0));
    if (!relayTimer_)
        relayTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
            windowDuration_ + relayMargin_, int32_t(windowDuration_ + relayMargin_),
            Trampoline<&MulticastStream::runRelay>::fire, this, 0));
    if (fragment->hasData) {
        ++duplicates_;
        if (peer && !fragment->askedFrom.count(peer)) {
            // Pushed to us twice: that peer need not push this class.
            moveToTail(pushAskOrder_, peer);
            peer->pushMask = uint8_t(peer->pushMask & ~(1u << (index % 8)));
            sendPushMask(peer);
        }
        return 1;
    }
    fragment->hasData = true;
    fragment->flags = flags;
    fragment->extra = extra;
    fragment->data.assign(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
    if (peer) {
        fragment->holders.insert(peer);
        (fragment->askedFrom.count(peer) ? fetchedFromPeers : pushedFromPeers).add(length);
        if (fragment->fetchPeer == peer) fragment->fetchPeer = nullptr;
    }
    ++received_;
    dirty_ = true;
    held_.add(index);
    lastReceive_ = now;
    if (index > highestSeen_) highestSeen_ = index;
    if (!availabilityTimer_)
        availabilityTimer_ = Ref<Timer>::adopt(
            group_->instance()->scheduleTimer(availabilityUpdatePeriod_, int32_t(availabilityUpdatePeriod_),
                                              Trampoline<&MulticastStream::runAvailability>::fire, this, 0));
    Ref<MulticastStream> keep(this);
    announce();
    push(fragment);
    if (delivering_ && !closed_) deliver(fragment);
    return 0;
}

bool MulticastStream::sendFragment(StreamPeer* peer, const StreamFragment* fragment, uint32_t lifetime) {
    std::string message(1, char(fragment->flags));
    putVlu(message, fragment->index);
    if (fragment->flags & kMore) putVlu(message, fragment->extra);
    message += fragment->data;
    return peer->writeData(reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()),
                           fragment->flags & kEnd ? 0 : lifetime);
}

void MulticastStream::push(StreamFragment* fragment) {
    uint32_t sent = 0;
    std::vector<StreamPeer*> targets(pushTargets_);
    for (StreamPeer* peer : targets) {
        if (sent >= pushNeighborLimit_) break;
        if (!peer->wantsPushed(fragment->index) || peer->windowStart > fragment->index ||
            fragment->holders.count(peer))
            continue;
        if (sendFragment(peer, fragment, 1000 + peer->rtt())) {
            ++sent;
            pushedToPeers.add(fragment->data.size());
        }
    }
}

void MulticastStream::sendPushMask(StreamPeer* peer) {
    uint8_t message[2] = {kPushRequest, peer->pushMask};
    peer->writeControl(message, 2, 0);
}

void MulticastStream::onFetchRequest(StreamPeer* peer, uint64_t index) {
    auto found = fragments_.find(index);
    if (found == fragments_.end() || !found->second->hasData) return;
    if (sendFragment(peer, found->second, 1000 + peer->rtt())) servedToPeers.add(found->second->data.size());
}

bool MulticastStream::sendAvailability(StreamPeer* peer) {
    if (!peer->controlOut || received_ <= peer->lastAnnounced || held_.isEmpty()) return false;
    RangeSet ranges;
    ranges.addAll(&held_);
    if (peer->windowStart) ranges.removeRange(0, peer->windowStart - 1);
    if (ranges.isEmpty()) return false;
    uint64_t highest = ranges.highest();
    if (highest > kAvailabilitySpan) ranges.removeRange(0, highest - kAvailabilitySpan - 1);
    uint64_t lowest = ranges.lowest();
    std::string message(1, char(kAvailability));
    putVlu(message, highest);
    std::string bits(size_t((highest - lowest + 7) / 8), '\0');
    for (uint64_t index = lowest; index < highest; ++index)
        if (ranges.contains(index)) {
            uint64_t bit = highest - 1 - index;
            bits[size_t(bit / 8)] = char(uint8_t(bits[size_t(bit / 8)]) | 1u << (bit % 8));
        }
    while (!bits.empty() && bits.back() == '\0') bits.pop_back();
    message += bits;
    if (!peer->writeControl(reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()), 0))
        return false;
    peer->lastAnnounced = received_;
    return true;
}

void MulticastStream::runAvailability() {
    if (closed_) return;
    std::vector<StreamPeer*> order(availabilityOrder_);
    for (StreamPeer* peer : order) {
        if (!sendAvailability(peer)) continue;
        if (!availabilitySendToAll_) {
            moveToTail(availabilityOrder_, peer);
            return;
        }
    }
}

void MulticastStream::startPushAsk() {
    if (pushAskTimer_ || closed_) return;
    uint32_t period = 1950 + group_->manager()->randomNumber() % 100;
    pushAskTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
        period, int32_t(period), Trampoline<&MulticastStream::runPushAsk>::fire, this, 0));
}

void MulticastStream::runPushAsk() {
    if (closed_ || !dirty_) return;
    for (uint32_t step = 0; step < 8; ++step) {
        uint32_t c = (pushClass_ + step) % 8;
        for (StreamPeer* peer : pushAskOrder_) {
            if (peer->pushMask & (1u << c)) continue;
            peer->pushMask = uint8_t(peer->pushMask | 1u << c);
            pushClass_ = (c + 1) % 8;
            sendPushMask(peer);
            moveToTail(pushAskOrder_, peer);
            dirty_ = false;
            return;
        }
    }
}

void MulticastStream::fetch(StreamFragment* fragment) {
    uint32_t now = group_->instance()->now();
    uint32_t deadline = fragment->created + windowDuration_;
    fragment->fetchPeer = nullptr;
    if (timeBefore(now, deadline - fetchLead)) {
        std::vector<StreamPeer*> order(fetchOrder_);
        for (StreamPeer* peer : order) {
            if (!fragment->holders.count(peer) || !timeBefore(now + peer->rtt(), deadline)) continue;
            std::string message(1, char(kFetch));
            putVlu(message, fragment->index);
            if (!peer->writeControl(reinterpret_cast<const uint8_t*>(message.data()),
                                    uint32_t(message.size()), 1000))
                continue;
            fragment->askedFrom.insert(peer);
            fragment->fetchPeer = peer;
            fragment->fetchDeadline = now + 1000 + 2 * peer->retransmitTimeout();
            moveToTail(fetchOrder_, peer);
            return;
        }
    }
    // Nobody in the group can give it in time: a feeder that holds it is
    // asked once.
    if (peerFeed_ && fragment->feederHolds && !fragment->askedFeeder) {
        fragment->askedFeeder = true;
        const uint64_t index = fragment->index;
        if (group_->listener()->onStreamControl(group_, this, context_, index)) {
            // The listener may have closed the stream.
            auto still = fragments_.find(index);
            if (still != fragments_.end() && !closed_) still->second->fetchDeadline = now + peerFeed_;
            return;
        }
    }
    fragment->gaveUp = true;
}

void MulticastStream::runFetch() {
    stopTimer(fetchTimer_);
    if (closed_) return;
    uint32_t now = group_->instance()->now();
    uint32_t next = 0;
    bool any = false;
    auto consider = [&](uint32_t due) {
        if (!any || timeBefore(due, next)) next = due;
        any = true;
    };
    std::vector<StreamFragment*> all;
    for (auto& entry : fragments_) all.push_back(entry.second);
    for (StreamFragment* fragment : all) {
        if (fragment->hasData || fragment->gaveUp) continue;
        if (fragment->fetchPeer || fragment->askedFeeder) {
            if (timeBefore(now, fragment->fetchDeadline)) {
                consider(fragment->fetchDeadline);
                continue;
            }
            fragment->fetchPeer = nullptr;
        } else if (timeBefore(now, fragment->created + fetchPeriod_ - 20)) {
            consider(fragment->created + fetchPeriod_ - 20);
            continue;
        }
        const uint64_t index = fragment->index;
        fetch(fragment);
        if (closed_) return;
        auto still = fragments_.find(index);
        if (still == fragments_.end()) continue;
        fragment = still->second;
        if (fragment->fetchPeer || (fragment->askedFeeder && !fragment->gaveUp && !fragment->hasData))
            consider(fragment->fetchDeadline);
    }
    if (any)
        fetchTimer_ = Ref<Timer>::adopt(
            group_->instance()->scheduleTimer(timeBefore(now, next) ? next - now : 1, 0,
                                              Trampoline<&MulticastStream::runFetch>::fire, this, 0));
}

void MulticastStream::advanceTo(uint64_t index) {
    Ref<MulticastStream> keep(this);
    if (delivering_) deliver(nullptr);
    while (nextIndex_ < index && !closed_) {
        auto after = fragments_.upper_bound(nextIndex_);
        uint64_t step = after == fragments_.end() ? index : std::min(index, after->first);
        if (step <= nextIndex_) step = nextIndex_ + 1;
        nextIndex_ = step;
        if (delivering_) deliver(nullptr);
    }
}

void MulticastStream::runWindow() {
    if (closed_) return;
    uint32_t now = group_->instance()->now();
    for (auto it = fragments_.rbegin(); it != fragments_.rend(); ++it)
        if (it->second->hasData && !timeBefore(now, it->second->created + windowDuration_)) {
            if (it->first > nextIndex_) {
                advanceTo(it->first);
                std::string message(1, char(kWindowStart));
                putVlu(message, nextIndex_);
                for (auto& entry : peers_)
                    entry.second->writeControl(reinterpret_cast<const uint8_t*>(message.data()),
                                               uint32_t(message.size()), 0);
            }
            return;
        }
}

void MulticastStream::runRelay() {
    if (closed_) return;
    uint32_t now = group_->instance()->now();
    uint32_t age = windowDuration_ + relayMargin_;
    for (auto it = fragments_.rbegin(); it != fragments_.rend(); ++it) {
        StreamFragment* fragment = it->second;
        if (it->first <= nextIndex_ && fragment->hasData && !(fragment->flags & kEnd) &&
            !timeBefore(now, fragment->created + age)) {
            dropUpTo(it->first);
            return;
        }
    }
}

void MulticastStream::dropUpTo(uint64_t index) {
    while (!fragments_.empty() && fragments_.begin()->first <= index) {
        delete fragments_.begin()->second;
        fragments_.erase(fragments_.begin());
    }
    held_.removeRange(0, index);
    if (lowestKept_ <= index) lowestKept_ = index + 1;
    if (nextIndex_ < lowestKept_) nextIndex_ = lowestKept_;
}

bool MulticastStream::setWindowDuration(uint32_t ms) {
    windowDuration_ = std::max(ms, MulticastReceiver::kMinimumWindow);
    if (windowTimer_) windowTimer_->setDeadline(group_->instance()->now());
    return closed_;
}
bool MulticastStream::setRelayMargin(uint32_t ms) {
    relayMargin_ = ms;
    if (relayTimer_) relayTimer_->setDeadline(group_->instance()->now());
    return closed_;
}
bool MulticastStream::setStreamTimeout(uint32_t ms) {
    streamTimeout_ = std::min(ms, MulticastReceiver::kLongestTimeout);
    return closed_;
}
bool MulticastStream::setAvailability(uint32_t ms) {
    ownTimeout_ = true;
    return setStreamTimeout(ms);
}
bool MulticastStream::setAvailabilityUpdatePeriod(uint32_t ms) {
    availabilityUpdatePeriod_ = std::max(ms, 1u);
    if (availabilityTimer_) availabilityTimer_->setDeadline(group_->instance()->now());
    return closed_;
}
bool MulticastStream::setFetchPeriod(uint32_t ms) {
    fetchPeriod_ = std::max(ms, 21u);
    if (fetchTimer_) fetchTimer_->setDeadline(group_->instance()->now());
    return closed_;
}
bool MulticastStream::setPushNeighborLimit(uint32_t limit) {
    pushNeighborLimit_ = limit;
    return closed_;
}
bool MulticastStream::setAvailabilitySendToAll(bool all) {
    availabilitySendToAll_ = all;
    return closed_;
}

// The rate of one of the peers' flows, summed over the peers that have it.
template <class Flow>
static double summedRate(const std::map<GroupNeighbor*, Ref<StreamPeer>>& peers,
                         Ref<Flow> StreamPeer::*flow) {
    double sum = 0;
    for (const auto& entry : peers)
        if (Flow* f = entry.second->*flow) sum += f->sendRate();
    return sum;
}

double MulticastStream::dataSendRate() const {
    return summedRate(peers_, &StreamPeer::dataOut);
}
double MulticastStream::controlSendRate() const {
    return summedRate(peers_, &StreamPeer::controlOut);
}
double MulticastStream::dataReceiveRate() const {
    return summedRate(peers_, &StreamPeer::dataIn);
}
double MulticastStream::controlReceiveRate() const {
    return summedRate(peers_, &StreamPeer::controlIn);
}

// ---- MulticastPublisher

MulticastPublisher::MulticastPublisher(RtmfpGroup* group) : MulticastStream(group) {
    optionsBlob_.assign(1, char(kOptions));
    pushNeighborLimit_ = 4;
    delivering_ = true;
    noPeerInput_ = true;
    lastPublishTime_ = group->instance()->now();
}

MulticastPublisher::~MulticastPublisher() {
    stopTimer(keepaliveTimer_);
}

bool MulticastPublisher::setStreamKey(const std::string& key) {
    if (!streamKey_.empty() || key.empty()) return false;
    streamKey_ = key;
    return true;
}

bool MulticastPublisher::addDescription(const uint8_t* bytes, uint32_t length) {
    if (optionsFinished_ || (!bytes && length)) return false;
    putOption(optionsBlob_, 0, std::string(reinterpret_cast<const char*>(bytes), bytes ? length : 0));
    return true;
}

void MulticastPublisher::finishOptions() {
    if (optionsFinished_) return;
    optionsFinished_ = true;
    putOption(optionsBlob_, 1, streamKey_);
    if (pushNeighborLimit_ > 0) putOption(optionsBlob_, 2, {});
    if (availabilitySendToAll_) putOption(optionsBlob_, 6, {});
    putOption(optionsBlob_, 3, vluText(windowDuration_));
    putOption(optionsBlob_, 4, vluText(streamTimeout_));
    putOption(optionsBlob_, 5, vluText(availabilityUpdatePeriod_));
    putOption(optionsBlob_, 7, vluText(fetchPeriod_));
    putVlu(optionsBlob_, 0);
}

bool MulticastPublisher::publish(const uint8_t* bytes, uint32_t length) {
    if (!delivering_ || closed_ || (!bytes && length)) return false;
    Ref<MulticastStream> keep(this);
    announce();
    uint32_t count = std::max(1u, (length + kFragmentBytes - 1) / kFragmentBytes);
    uint32_t share = length / count, rest = length % count, sum = 0, offset = 0;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        uint32_t size = length - offset;
        if (size > kFragmentBytes) {
            size = share;
            sum += rest;
            if (sum > count) {
                ++size;
                sum -= count;
            }
        }
        uint8_t flags = uint8_t((i == 0 ? kFirst : 0) | (i + 1 < count ? kMore : 0));
        ok = onFragment(nullptr, flags, nextPublishIndex_++, count - 1 - i, bytes ? bytes + offset : nullptr,
                        size) == 0;
        offset += size;
    }
    published_ = true;
    lastPublishTime_ = group_->instance()->now();
    if (keepaliveInterval_ && !keepaliveTimer_ && !closed_)
        keepaliveTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
            keepaliveInterval_, 1000,
            [](Timer*, uint32_t, void* self) { static_cast<MulticastPublisher*>(self)->runKeepalive(); },
            this, 0));
    return ok;
}

bool MulticastPublisher::publishEmpty(uint8_t flags) {
    return onFragment(nullptr, flags, nextPublishIndex_++, 0, nullptr, 0) == 0;
}

void MulticastPublisher::runKeepalive() {
    if (!delivering_ || closed_ || !keepaliveInterval_) return;
    uint32_t now = group_->instance()->now();
    uint32_t due = lastPublishTime_ + keepaliveInterval_;
    if (timeBefore(now, due)) {
        keepaliveTimer_->setDeadline(due);
        return;
    }
    publishEmpty(keepaliveMarked_ ? uint8_t(kFirst | kKeepalive) : kFirst);
    lastPublishTime_ = now;
    if (keepaliveTimer_) keepaliveTimer_->setDeadline(now + keepaliveInterval_);
}

void MulticastPublisher::setKeepalive(uint32_t interval, bool marked) {
    keepaliveInterval_ = interval;
    keepaliveMarked_ = marked;
    if (keepaliveTimer_) {
        if (interval)
            keepaliveTimer_->setDeadline(group_->instance()->now());
        else
            stopTimer(keepaliveTimer_);
    } else if (interval && published_ && delivering_) {
        keepaliveTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
            interval, 1000,
            [](Timer*, uint32_t, void* self) { static_cast<MulticastPublisher*>(self)->runKeepalive(); },
            this, 0));
    }
}

void MulticastPublisher::endStream() {
    stopTimer(keepaliveTimer_);
    if (!delivering_ || closed_) return;
    Ref<MulticastStream> keep(this);
    publishEmpty(uint8_t(kFirst | kEnd));
    // Kept for the peers that still fetch, then closed.
    delivering_ = false;
    startIdleTimer();
}

void MulticastPublisher::onPeerAvailability(StreamPeer* peer, const RangeSet& ranges) {
    if (ranges.isEmpty()) return;
    if (ranges.highest() < nextPublishIndex_) {
        MulticastStream::onPeerAvailability(peer, ranges);
        return;
    }
    // The peer claims fragments this publisher never made.
    if (peer) peer->wantsPushedBits.clear();
}

void MulticastPublisher::deliver(StreamFragment* fragment) {
    if (fragment) nextIndex_ = fragment->index;
}

// ---- MulticastReceiver

MulticastReceiver::MulticastReceiver(RtmfpGroup* group) : MulticastStream(group) {}

MulticastReceiver::~MulticastReceiver() {
    stopTimer(timeoutTimer_);
}

bool MulticastReceiver::parseOptions(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length < 1 || bytes[0] != kOptions) return false;
    const uint8_t* at = bytes + 1;
    const uint8_t* end = bytes + length;
    bool haveKey = false;
    while (at < end) {
        uint32_t optionLength = 0;
        uint32_t used = decodeVluLength(at, &optionLength, end);
        if (!used) return false;
        at += used;
        if (optionLength == 0) break;
        uint64_t type = 0;
        uint32_t typeUsed = decodeVlu(at, &type, at + optionLength);
        if (!typeUsed) return false;
        const uint8_t* value = at + typeUsed;
        const uint8_t* valueEnd = at + optionLength;
        at = valueEnd;
        uint64_t number = 0;
        bool numeric = type >= 3 && type != 6 && type <= 7;
        if (numeric && !decodeVlu(value, &number, valueEnd)) return false;
        uint32_t ms = number > UINT32_MAX ? UINT32_MAX : uint32_t(number);
        switch (type) {
        case 0:
            description_.assign(reinterpret_cast<const char*>(value), size_t(valueEnd - value));
            break;
        case 1:
            if (haveKey || value == valueEnd) return false;
            streamKey_.assign(reinterpret_cast<const char*>(value), size_t(valueEnd - value));
            haveKey = true;
            break;
        case 2:
            pushNeighborLimit_ = 4;
            break;
        case 3:
            windowDuration_ = std::max(ms, kMinimumWindow);
            break;
        case 4:
            if (!ownTimeout_) streamTimeout_ = std::min(ms, kLongestTimeout);
            break;
        case 5:
            availabilityUpdatePeriod_ = std::max(ms, 1u);
            break;
        case 6:
            availabilitySendToAll_ = true;
            break;
        case 7:
            fetchPeriod_ = std::max(ms, 21u);
            break;
        default:
            break;
        }
    }
    optionsBlob_.assign(reinterpret_cast<const char*>(bytes), length);
    return haveKey;
}

void MulticastReceiver::awaitOptions(const std::string& key) {
    streamKey_ = key;
    optionsBlob_.assign(1, char(kOptions));
    putOption(optionsBlob_, 1, key);
    putVlu(optionsBlob_, 0);
    awaitingOptions_ = true;
}

bool MulticastReceiver::takeOptions(const uint8_t* bytes, uint32_t length) {
    if (!awaitingOptions_ || closed_) return false;
    std::string key = streamKey_;
    streamKey_.clear();
    if (!parseOptions(bytes, length) || streamKey_ != key) {
        streamKey_ = key;
        return false;
    }
    awaitingOptions_ = false;
    return true;
}

bool MulticastReceiver::start(void* context, int deliveryMode) {
    if (started_ || closed_ || ended_) return false;
    started_ = true;
    delivering_ = true;
    context_ = context;
    deliveryMode_ = deliveryMode == 1 ? 1 : 0;
    Ref<MulticastStream> keep(this);
    deliver(nullptr);
    return true;
}

void MulticastReceiver::stop() {
    delivering_ = false;
    started_ = false;
    ended_ = true;
    closePeers();
    startIdleTimer();
}

int MulticastReceiver::acceptFragmentMessage(const uint8_t* bytes, uint32_t length, uint64_t* index) {
    if (!delivering_) return -1;
    uint8_t flags = 0;
    uint32_t extra = 0, dataLength = 0;
    const uint8_t* data = nullptr;
    uint64_t at = 0;
    if (!readFragmentMessage(bytes, length, &flags, &at, &extra, &data, &dataLength)) return -1;
    if (index) *index = at;
    return onFragment(nullptr, flags, at, extra, data, dataLength);
}

void MulticastReceiver::noteAvailable(uint64_t index) {
    if (!delivering_) return;
    RangeSet one;
    one.add(index);
    onPeerAvailability(nullptr, one);
}

void MulticastReceiver::onPeerAvailability(StreamPeer* peer, const RangeSet& ranges) {
    if (!aligned_ && !ranges.isEmpty()) {
        aligned_ = true;
        uint64_t highest = ranges.highest();
        if (highest > 1) advanceTo(highest - 1);
    }
    MulticastStream::onPeerAvailability(peer, ranges);
}

void MulticastReceiver::restartTimeout() {
    if (timeoutTimer_) {
        timeoutTimer_->setDeadline(group_->instance()->now() + streamTimeout_);
        return;
    }
    if (!streamTimeout_) return;
    lastReceive_ = group_->instance()->now();
    timeoutTimer_ = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
        streamTimeout_, 1000,
        [](Timer*, uint32_t, void* self) { static_cast<MulticastReceiver*>(self)->runTimeout(); }, this, 0));
}

void MulticastReceiver::runTimeout() {
    if (closed_) return;
    if (!streamTimeout_) {
        stopTimer(timeoutTimer_);
        return;
    }
    uint32_t due = lastReceive_ + streamTimeout_;
    if (timeBefore(group_->instance()->now(), due)) {
        timeoutTimer_->setDeadline(due);
        return;
    }
    endStream(true);
}

void MulticastReceiver::endStream(bool timedOut) {
    Ref<MulticastStream> keep(this);
    if (delivering_) {
        delivering_ = false;
        ended_ = true;
        started_ = false;
        group_->listener()->onStreamEnded(group_, this, context_, timedOut);
    }
    if (!timedOut) {
        restartTimeout();
    } else if (!closed_) {
        stopTimer(timeoutTimer_);
        closePeers();
        startIdleTimer();
    }
}

void MulticastReceiver::deliver(StreamFragment* fragment) {
    if (!delivering_ || ended_ || closed_) return;
    if (firstDeliver_) {
        for (auto& entry : fragments_)
            if (entry.second->hasData) {
                firstDeliver_ = false;
                aligned_ = true;
                if (entry.first > nextIndex_) nextIndex_ = entry.first;
                break;
            }
    }
    if (deliveryMode_ == 1 && fragment && fragment->index >= nextIndex_) deliverMessage(fragment, true);
    while (delivering_ && !closed_) {
        auto found = fragments_.find(nextIndex_);
        if (found == fragments_.end() || !found->second->hasData) break;
        StreamFragment* at = found->second;
        uint64_t consumed = 0;
        if (at->flags & kFirst) {
            consumed = deliverMessage(at, deliveryMode_ == 0);
            if (!consumed) break;
        } else {
            // The start of this message was lost: skip it whole.
            consumed = 1 + uint64_t(at->extra);
        }
        nextIndex_ += consumed;
    }
}

uint32_t MulticastReceiver::deliverMessage(StreamFragment* fragment, bool handOver) {
    auto stored = [this](uint64_t index) -> StreamFragment* {
        auto found = fragments_.find(index);
        return found != fragments_.end() && found->second->hasData ? found->second : nullptr;
    };
    StreamFragment* first = fragment;
    while (!(first->flags & kFirst)) {
        if (first->index == 0 || !(first = stored(first->index - 1))) return 0;
        if (!(first->flags & kMore)) return 0;
    }
    StreamFragment* last = fragment;
    while (last->flags & kMore) {
        if (!(last = stored(last->index + 1))) return 0;
    }
    uint32_t count = uint32_t(last->index - first->index + 1);
    if (!handOver) return count;
    std::string bytes;
    bool end = false;
    for (uint64_t index = first->index; index <= last->index; ++index) {
        StreamFragment* piece = stored(index);
        bytes += piece->data;
        end = end || (piece->flags & kEnd);
    }
    if (!deliveredValid_) {
        deliveredFirst_ = first->index;
        deliveredLast_ = last->index;
        deliveredValid_ = true;
    } else {
        deliveredFirst_ = std::min(deliveredFirst_, first->index);
        deliveredLast_ = std::max(deliveredLast_, last->index);
    }
    ++deliveredCount_;
    uint64_t firstIndex = first->index;
    bool keepalive = first->flags & kKeepalive;
    Ref<MulticastStream> keep(this);
    if (!keepalive && !(bytes.empty() && end))
        group_->listener()->onStreamMessage(group_, this, context_,
                                            reinterpret_cast<const uint8_t*>(bytes.data()),
                                            uint32_t(bytes.size()), firstIndex, count);
    if (end && !closed_) endStream(false);
    return count;
}

} // namespace rtmfp::overlay
