// Posting: messages flooded to every member of a group. A message is known
// by the first 8 bytes of its SHA-256; short ones travel whole from link to
// link, longer ones are announced by id and fetched from a neighbour that
// holds them. Also the traffic rates of the group's flows.
#include <algorithm>

#include "player/net/p2p/Blob.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"

namespace rtmfp::overlay {

// ---- PostedMessage

PostedMessage::PostedMessage(const std::string& id, uint32_t firstSeen) : id(id), firstSeen(firstSeen) {}

PostedMessage::~PostedMessage() {
    endFetch();
}

bool PostedMessage::isWorthFetching(uint32_t now) const {
    return !isHeld() && !fetchingFrom && !fetchTimer && timeBefore(now, firstSeen + kFetchableMs);
}

void PostedMessage::setBytes(const uint8_t* bytes, uint32_t length) {
    if (isHeld()) return;
    this->bytes.assign(reinterpret_cast<const char*>(bytes), length);
    flags |= kHeld;
}

void PostedMessage::endFetch() {
    stopTimer(fetchTimer);
    fetchingFrom.reset();
}

// ---- The group's side

std::string RtmfpGroup::postingId(const uint8_t* bytes, uint32_t length) const {
    uint8_t digest[32];
    static const uint8_t kNothing = 0;
    if (!instance()->crypto()->computeSha256(length ? bytes : &kNothing, length, digest)) return {};
    return std::string(reinterpret_cast<const char*>(digest), PostedMessage::kIdLength);
}

void RtmfpGroup::arm(OneShot& shot, uint32_t delay, TimerCallback callback) {
    if (!shot.timer)
        shot.timer = Ref<Timer>::adopt(instance()->scheduleTimer(delay, 0, callback, this, 0));
    else
        shot.timer->setDeadline(instance()->now() + delay);
    shot.armed = shot.timer != nullptr;
}

void RtmfpGroup::disarm(OneShot& shot) {
    if (shot.timer) shot.timer->cancel();
    shot = OneShot{};
}

uint32_t RtmfpGroup::forwardDelay() {
    return manager_->randomNumber() % kPostingJitter + kPostingJitter / 2;
}

PostedMessage* RtmfpGroup::findPosting(const std::string& id, bool create, bool capped) {
    auto found = postings_.find(id);
    if (found != postings_.end()) return found->second;
    if (!create || id.size() != PostedMessage::kIdLength) return nullptr;
    if (capped && postings_.size() >= postingCap) {
        ++untrackedPostings;
        return nullptr;
    }
    auto* message = new PostedMessage(id, instance()->now());
    postings_[id] = Ref<PostedMessage>::adopt(message);
    postingAges_.emplace_back(message);
    if (!expiryTimer_.armed)
        arm(expiryTimer_, kPostingLifetime,
            [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->expirePostings(); });
    return message;
}

bool RtmfpGroup::post(const uint8_t* bytes, uint32_t length, bool localOnly) {
    if (closed_ || (!bytes && length)) return false;
    std::string id = postingId(bytes, length);
    if (id.empty()) return false;
    // Our own messages are tracked whatever the cap.
    PostedMessage* message = findPosting(id, true, false);
    if (!message) return false;
    if (message->isHeld()) return true;
    message->setBytes(bytes, length);
    message->endFetch();
    if (localOnly) return true;
    for (GroupNeighbor* link : forwardOrder_) link->queueForward(message);
    if (!forwardOrder_.empty() && !forwardTimer_.armed)
        arm(forwardTimer_, forwardDelay(),
            [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->runForwardPass(); });
    return true;
}

bool RtmfpGroup::onPostingReceived(const uint8_t* bytes, uint32_t length, GroupNeighbor* from) {
    if (closed_) return false;
    const std::string id = postingId(bytes, length);
    PostedMessage* message = findPosting(id, false);
    if ((!message || !message->isHeld()) && heldPostingBytes_ + length > postingByteCap) {
        ++untrackedPostings;
        return false;
    }
    if (!message) message = findPosting(id, true);
    if (!message) return false;
    if (from) message->holders.insert(from);
    if (message->isHeld()) return true;
    Ref<PostedMessage> keepMessage(message);
    Ref<RtmfpGroup> keep(this);
    bool passOn = listener_->onPosting(this, listenerContext_, bytes, length);
    bool ok = !closed_;
    if (ok) {
        message->setBytes(bytes, length);
        message->flags |= PostedMessage::kCounted;
        heldPostingBytes_ += length;
        message->endFetch();
        if (passOn) {
            for (GroupNeighbor* link : forwardOrder_) link->queueForward(message);
            if (!forwardOrder_.empty() && !forwardTimer_.armed)
                arm(forwardTimer_, forwardDelay(),
                    [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->runForwardPass(); });
        }
    }
    return ok;
}

void RtmfpGroup::runForwardPass() {
    forwardTimer_.armed = false;
    if (closed_) return;
    Ref<RtmfpGroup> keep(this);
    for (size_t i = 0; i < forwardOrder_.size(); ++i) {
        GroupNeighbor* link = forwardOrder_[i];
        if (link->sendForwardBatch() > 0 && !closed_) {
            auto at = std::find(forwardOrder_.begin(), forwardOrder_.end(), link);
            if (at != forwardOrder_.end()) std::rotate(forwardOrder_.begin(), at, at + 1);
            arm(forwardTimer_, forwardDelay(),
                [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->runForwardPass(); });
            break;
        }
        if (closed_) break;
    }
}

void RtmfpGroup::queueFetch(PostedMessage* message) {
    if (closed_ || !message || (message->flags & PostedMessage::kQueued) ||
        !message->isWorthFetching(instance()->now()))
        return;
    fetchQueue_.emplace_back(message);
    message->flags |= PostedMessage::kQueued;
    if (!fetchTimer_.armed)
        arm(fetchTimer_, kPostingBatchDelay,
            [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->runFetchPass(); });
}

void RtmfpGroup::runFetchPass() {
    fetchTimer_.armed = false;
    if (closed_) return;
    Ref<RtmfpGroup> keep(this);
    uint32_t now = instance()->now();
    while (!fetchQueue_.empty() && !closed_) {
        PostedMessage* message = fetchQueue_.front();
        uint32_t due = message->firstSeen + kPostingBatchDelay;
        if (timeBefore(now, due)) {
            arm(fetchTimer_, due - now,
                [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->runFetchPass(); });
            break;
        }
        Ref<PostedMessage> taken = std::move(fetchQueue_.front());
        fetchQueue_.pop_front();
        message->flags &= uint8_t(~PostedMessage::kQueued);
        if (message->isWorthFetching(now)) {
            std::vector<GroupNeighbor*> order(fetchOrder_);
            for (GroupNeighbor* link : order) {
                if (!message->holders.count(link) || !link->requestPosting(message)) continue;
                auto at = std::find(fetchOrder_.begin(), fetchOrder_.end(), link);
                if (at != fetchOrder_.end()) std::rotate(at, at + 1, fetchOrder_.end());
                break;
            }
        }
    }
}

void RtmfpGroup::expirePostings() {
    expiryTimer_.armed = false;
    uint32_t now = instance()->now();
    while (!postingAges_.empty()) {
        PostedMessage* oldest = postingAges_.front();
        uint32_t due = oldest->firstSeen + kPostingLifetime;
        if (timeBefore(now, due)) {
            arm(expiryTimer_, due - now,
                [](Timer*, uint32_t, void* group) { static_cast<RtmfpGroup*>(group)->expirePostings(); });
            return;
        }
        Ref<PostedMessage> taken = std::move(postingAges_.front());
        postingAges_.pop_front();
        auto found = postings_.find(oldest->id);
        if (found != postings_.end() && found->second == oldest) {
            if (oldest->flags & PostedMessage::kCounted) heldPostingBytes_ -= oldest->bytes.size();
            postings_.erase(found);
        }
        oldest->endFetch();
        oldest->holders.clear();
    }
}

void RtmfpGroup::dropPostingState(GroupNeighbor* neighbor) {
    fetchOrder_.erase(std::remove(fetchOrder_.begin(), fetchOrder_.end(), neighbor), fetchOrder_.end());
    forwardOrder_.erase(std::remove(forwardOrder_.begin(), forwardOrder_.end(), neighbor),
                        forwardOrder_.end());
    std::vector<PostedMessage*> refetch;
    for (auto& entry : postings_) {
        PostedMessage* message = entry.second;
        message->holders.erase(neighbor);
        if (message->fetchingFrom == neighbor) {
            message->endFetch();
            refetch.push_back(message);
        }
    }
    for (PostedMessage* message : refetch) queueFetch(message);
}

void RtmfpGroup::shutdownPosting() {
    for (OneShot* shot : {&fetchTimer_, &forwardTimer_, &expiryTimer_}) disarm(*shot);
    fetchQueue_.clear();
    std::deque<Ref<PostedMessage>> ages;
    ages.swap(postingAges_);
    for (PostedMessage* message : ages) {
        message->endFetch();
        message->holders.clear();
    }
    ages.clear();
    postings_.clear();
    heldPostingBytes_ = 0;
    fetchOrder_.clear();
    forwardOrder_.clear();
}

// ---- Rates

namespace {

template <typename Term>
double sumOver(const std::map<std::string, Ref<GroupNeighbor>>& links, Term term) {
    double sum = 0;
    for (auto& entry : links) sum += term(entry.second);
    return sum;
}

} // namespace

double RtmfpGroup::postingSendDataRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->postingRate(true, false); });
}
double RtmfpGroup::postingSendControlRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->postingRate(false, false); });
}
double RtmfpGroup::postingReceiveDataRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->postingRate(true, true); });
}
double RtmfpGroup::postingReceiveControlRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->postingRate(false, true); });
}
double RtmfpGroup::routingSendRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->routingRate(false); });
}
double RtmfpGroup::routingReceiveRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->routingRate(true); });
}
double RtmfpGroup::replicationSendRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->replicationRate(false); });
}
double RtmfpGroup::replicationReceiveRate() const {
    return sumOver(neighbors_, [](GroupNeighbor* n) { return n->replicationRate(true); });
}

// ---- The link's side

double GroupNeighbor::postingRate(bool data, bool incoming) const {
    const RtmfpFlow* flow = incoming
                                ? static_cast<const RtmfpFlow*>(data ? postingDataIn_ : postingControlIn_)
                                : (data ? postingDataOut_ : postingControlOut_);
    return flow ? flow->sendRate() : 0.0;
}

double GroupNeighbor::routingRate(bool incoming) const {
    if (!incoming) return routingOut_ ? routingOut_->sendRate() : 0.0;
    double sum = 0;
    for (RtmfpRecvFlow* flow : routingIn_) sum += flow->sendRate();
    return sum;
}

bool GroupNeighbor::openPostingControl() {
    if (!postingControlOut_ && isActive() && !isClosed())
        postingControlOut_ = Ref<RtmfpSendFlow>::adopt(openFlow(24, 1, GroupManager::kPostingControlKind));
    return postingControlOut_ != nullptr;
}

bool GroupNeighbor::openPostingData() {
    if (!postingDataOut_ && isActive() && !isClosed())
        postingDataOut_ = Ref<RtmfpSendFlow>::adopt(openFlow(25, 1, GroupManager::kPostingDataKind));
    return postingDataOut_ != nullptr;
}

bool GroupNeighbor::acceptPostingFlow(RtmfpRecvFlow* flow) {
    bool data = flow->kind() == GroupManager::kPostingDataKind;
    if (!isActive()) tryActivate();
    if (!isActive() && !isClosed()) {
        // Taken once the link is up.
        pending_.emplace_back(flow);
        return true;
    }
    Ref<RtmfpRecvFlow>& slot = data ? postingDataIn_ : postingControlIn_;
    // One flow of each kind: a second is refused.
    if (isClosed() || slot) return false;
    if (!flow->accept(kFlowBuffer, this, data ? RtmfpRecvFlow::kImmediate : RtmfpRecvFlow::kSequenced))
        return false;
    slot.reset(flow);
    return true;
}

bool GroupNeighbor::writePosting(bool data, const uint8_t* bytes, uint32_t length, const void* limits) {
    if (isClosed() || !(data ? openPostingData() : openPostingControl())) return false;
    RtmfpSendFlow* flow = data ? postingDataOut_ : postingControlOut_;
    return flow->write(bytes, length, static_cast<const MessageLimits*>(limits));
}

void GroupNeighbor::queueForward(PostedMessage* message) {
    if (isClosed() || std::find(forwardQueue_.begin(), forwardQueue_.end(), message) != forwardQueue_.end())
        return;
    forwardQueue_.emplace_back(message);
}

int GroupNeighbor::sendForwardBatch() {
    if (isClosed()) return 0;
    std::vector<Ref<PostedMessage>> batch;
    batch.swap(forwardQueue_);
    Blob announcement;
    uint8_t type = kAnnounce;
    announcement.append(&type, 1);
    int ids = 0, whole = 0;
    Ref<GroupNeighbor> keep(this);
    for (PostedMessage* message : batch) {
        if (!isClosed() && message->isHeld() && !message->holders.count(this)) {
            if (message->bytes.size() > kWholeMessageLimit) {
                announcement.append(message->id.data(), uint32_t(message->id.size()));
                ++ids;
            } else if (writePosting(true, reinterpret_cast<const uint8_t*>(message->bytes.data()),
                                    uint32_t(message->bytes.size()), nullptr)) {
                ++whole;
            }
        }
    }
    batch.clear();
    if (ids && !writePosting(false, announcement.bytes(), announcement.length(), nullptr)) ids = 0;
    return ids + whole;
}

bool GroupNeighbor::requestPosting(PostedMessage* message) {
    if (!isActive() || isClosed()) return false;
    Blob request;
    uint8_t type = kPostingRequest;
    request.append(&type, 1);
    request.append(message->id.data(), uint32_t(message->id.size()));
    MessageLimits limits{5000, MessageLifetime::kNoLimit};
    if (!writePosting(false, request.bytes(), request.length(), &limits)) return false;
    message->endFetch();
    message->fetchingFrom.reset(this);
    RtmfpSession* session = postingControlOut_->session();
    uint32_t wait = uint32_t(session ? session->retransmitTimeout() : 3000) + kFetchGraceMs;
    message->fetchTimer = Ref<Timer>::adopt(group_->instance()->scheduleTimer(
        wait, 0,
        [](Timer*, uint32_t, void* context) {
            auto* posted = static_cast<PostedMessage*>(context);
            if (posted->fetchingFrom) posted->fetchingFrom->onFetchTimeout(posted);
        },
        message, 1));
    return true;
}

void GroupNeighbor::onFetchTimeout(PostedMessage* message) {
    if (message->fetchingFrom != this) return;
    Ref<PostedMessage> keepMessage(message);
    Ref<GroupNeighbor> keep(this);
    message->endFetch();
    group_->queueFetch(message);
}

void GroupNeighbor::onPostingControlMessage(const uint8_t* bytes, uint32_t length) {
    if (isClosed() || group_->isClosed() || length == 0) return;
    const uint32_t idLength = PostedMessage::kIdLength;
    Ref<GroupNeighbor> keep(this);
    if (bytes[0] == kAnnounce) {
        // Whole ids only: a shorter remainder is not one.
        for (uint32_t at = 1; at + idLength <= length && !isClosed() && !group_->isClosed(); at += idLength) {
            PostedMessage* message =
                group_->findPosting(std::string(reinterpret_cast<const char*>(bytes + at), idLength), true);
            if (!message) continue;
            message->holders.insert(this);
            group_->queueFetch(message);
        }
    } else if (length == 1 + idLength) {
        std::string id(reinterpret_cast<const char*>(bytes + 1), idLength);
        PostedMessage* message = group_->findPosting(id, false);
        if (bytes[0] == kPostingRequest) {
            bool sent = false;
            if (message && message->isHeld()) {
                RtmfpSession* session = postingDataOut_ ? postingDataOut_->session()
                                        : controlIn_    ? controlIn_->session()
                                                        : nullptr;
                MessageLimits limits{(session ? session->smoothedRtt() : 0) + 5000,
                                     MessageLifetime::kNoLimit};
                sent = writePosting(true, reinterpret_cast<const uint8_t*>(message->bytes.data()),
                                    uint32_t(message->bytes.size()), &limits);
            }
            if (!sent) {
                uint8_t answer[1 + PostedMessage::kIdLength];
                answer[0] = kNotHeld;
                std::copy(bytes + 1, bytes + length, answer + 1);
                writePosting(false, answer, sizeof answer, nullptr);
            }
        } else if ((bytes[0] == kNotHeld || bytes[0] == kCannotServe) && message) {
            if (bytes[0] == kNotHeld) message->holders.erase(this);
            if (message->fetchingFrom == this) onFetchTimeout(message);
        }
    }
}

void GroupNeighbor::onPostingDataMessage(const uint8_t* bytes, uint32_t length) {
    if (isClosed() || group_->isClosed()) return;
    Ref<GroupNeighbor> keep(this);
    group_->onPostingReceived(bytes, length, this);
}

} // namespace rtmfp::overlay
