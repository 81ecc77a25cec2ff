// Streams fed to a group member by a peer (a server) over a stream data
// flow answering the group's channel: its first message names the stream by
// key, then it carries fragments (32) and availability (34) and asks for
// statistics (37). Each such flow has a StreamFeeder, which answers on a
// feed control flow back to the same peer (45 for a fragment the stream
// already held, 37 the statistics) and asks there for a fragment the feeder
// announced and no neighbour gave (43). Also the reception figures of streams
// fed over IP multicast (StreamProgress).
#include <algorithm>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RateMeter.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"

namespace rtmfp::groups {

using overlay::MulticastReceiver;
using overlay::MulticastStream;

// ---- StreamProgress

StreamProgress::StreamProgress(uint32_t now) : rate(Ref<RateMeter>::adopt(new RateMeter(now))) {}

StreamProgress::~StreamProgress() = default;

void StreamProgress::add(uint32_t length, uint32_t now) {
    ++chunks;
    bytes += length;
    rate->add(length, now);
}

// ---- StreamFeeder

StreamFeeder::StreamFeeder(Group* group, MulticastStream* stream, RtmfpRecvFlow* dataFlow)
    : stream(stream), dataFlow(dataFlow), group_(group) {}

StreamFeeder::~StreamFeeder() {
    if (controlFlow) controlFlow->setUserContext(nullptr);
    controlFlow.reset();
    dataFlow.reset();
}

bool StreamFeeder::openControl() {
    if (controlFlow) return controlFlow->isOpen();
    if (controlFailed || !dataFlow->session()) return false;
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeEmptyMetadata());
    if (metadata && FlowMetadataCodec::setKind(metadata, FlowMetadata::kFeedControl))
        controlFlow = Ref<RtmfpSendFlow>::adopt(
            group_->manager()->instance()->openFlowOnSession(dataFlow->session(), metadata, 65536, 1, this));
    metadata.reset();
    if (controlFlow && !controlFlow->setReturnFlow(dataFlow)) {
        controlFlow->close();
        controlFlow.reset();
    }
    if (!controlFlow) {
        controlFailed = true;
        return false;
    }
    controlFlow->setListener(group_);
    return true;
}

bool StreamFeeder::writeControl(const uint8_t* bytes, uint32_t length, const MessageLimits* limits) {
    return openControl() && controlFlow->write(bytes, length, limits);
}

bool StreamFeeder::ask(uint64_t index) {
    if (closed_) return false;
    Blob message;
    const uint8_t type = kAsk;
    message.append(&type, 1);
    appendVlu(index, &message);
    // Worth nothing once the fragment's wait is over.
    const MessageLimits limits{int(kPeerFeedMs), int(kPeerFeedMs)};
    return writeControl(message.bytes(), message.length(), &limits);
}

// The statistics report: IP multicast figures when there are, the feeder's
// five, then eight of the stream's counts.
bool StreamFeeder::sendReport() {
    Blob report;
    const uint8_t type = kReport;
    report.append(&type, 1);
    auto put = [&](uint64_t option, uint64_t value) {
        uint8_t vlu[kMaxVluLength];
        const uint32_t length = encodeVlu(value, vlu);
        appendOption(option, vlu, length, &report);
    };
    if (const StreamProgress* progress = group_->progressOf(stream)) {
        put(13, progress->chunks);
        put(14, progress->bytes);
    }
    put(0, highest);
    put(1, fragments);
    put(2, deliveredBytes);
    put(3, messages);
    put(4, bytes);
    put(5, stream->pushedToPeers.fragments);
    put(6, stream->pushedToPeers.bytes);
    put(7, stream->servedToPeers.fragments);
    put(8, stream->servedToPeers.bytes);
    put(9, stream->pushedFromPeers.fragments);
    put(10, stream->pushedFromPeers.bytes);
    put(11, stream->fetchedFromPeers.fragments);
    put(12, stream->fetchedFromPeers.bytes);
    return writeControl(report.bytes(), report.length());
}

void StreamFeeder::onMessage(const uint8_t* bytes, uint32_t length) {
    uint64_t type = 0;
    const uint32_t used = decodeVlu(bytes, &type, bytes + length);
    if (!used) return;
    auto* receiver = stream->isPublisher() ? nullptr : static_cast<MulticastReceiver*>(stream.get());
    if (type == kFragment && receiver) {
        uint64_t index = 0;
        const int result = receiver->acceptFragmentMessage(bytes + used, length - used, &index);
        if (result == 1) {
            // Held already: the index goes back.
            Blob answer;
            const uint8_t answerType = kHeld;
            answer.append(&answerType, 1);
            appendVlu(index, &answer);
            writeControl(answer.bytes(), answer.length());
        } else if (result == 0) {
            ++messages;
            this->bytes += length - used;
        }
    } else if (type == kAvailable && receiver) {
        uint64_t index = 0;
        if (decodeVlu(bytes + used, &index, bytes + length)) receiver->noteAvailable(index);
    } else if (type == kReport) {
        sendReport();
    }
}

void StreamFeeder::onDelivered(uint64_t first, uint32_t count, uint32_t length) {
    if (!count) return;
    fragments += count;
    deliveredBytes += length;
    highest = std::max(highest, first + count - 1);
}

void StreamFeeder::close() {
    if (closed_) return;
    closed_ = true;
    dataFlow->setUserContext(nullptr);
    dataFlow->close();
    if (controlFlow) {
        sendReport();
        controlFlow->close();
    }
}

// ---- The group's side

const StreamProgress* Group::progressOf(const MulticastStream* stream) const {
    auto found = progress_.find(const_cast<MulticastStream*>(stream));
    return found == progress_.end() ? nullptr : found->second;
}

StreamFeeder* Group::feederOf(const MulticastStream* stream) const {
    auto found = feeders_.find(const_cast<MulticastStream*>(stream));
    return found == feeders_.end() ? nullptr : found->second.get();
}

void Group::dropFeeder(MulticastStream* stream) {
    auto found = feeders_.find(stream);
    if (found == feeders_.end()) return;
    Ref<StreamFeeder> feeder = std::move(found->second);
    feeders_.erase(found);
    stream->setPeerFeed(0);
    feeder->close();
}

bool Group::onStreamControl(overlay::RtmfpGroup*, MulticastStream* stream, void*, uint64_t index) {
    Ref<StreamFeeder> feeder(isClosing() ? nullptr : feederOf(stream));
    if (!feeder) return false;
    const bool sent = feeder->ask(index);
    // A feeder that cannot be asked is asked nothing more.
    if (!sent) stream->setPeerFeed(0);
    return sent;
}

bool Group::onFeedControlClosed(RtmfpSendFlow* flow) {
    for (auto& entry : feeders_)
        if (entry.second->controlFlow == flow) {
            entry.first->setPeerFeed(0);
            return true;
        }
    return false;
}

void Group::takeDataFlow(RtmfpRecvFlow* flow) {
    if (!flow->accept(kFeedBuffer, nullptr, RtmfpRecvFlow::kSequenced)) return;
    pendingData_.emplace_back(flow);
}

bool Group::onFeedMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    auto pending = std::find(pendingData_.begin(), pendingData_.end(), flow);
    if (pending != pendingData_.end()) {
        // The first message names the stream by its key.
        Ref<RtmfpRecvFlow> taken = std::move(*pending);
        pendingData_.erase(pending);
        MulticastStream* stream =
            core_ ? core_->findStream(std::string(reinterpret_cast<const char*>(bytes), length)) : nullptr;
        if (!stream || isClosing() || feeders_.count(stream)) {
            flow->close();
        } else {
            auto* feeder = new StreamFeeder(this, stream, flow);
            flow->setUserContext(feeder);
            flow->setReceiveMode(RtmfpRecvFlow::kImmediate);
            feeders_[stream] = Ref<StreamFeeder>::adopt(feeder);
            // What the feeder announces and no neighbour gives is asked of it.
            stream->setPeerFeed(StreamFeeder::kPeerFeedMs);
        }
        return true;
    }
    for (auto& entry : feeders_)
        if (entry.second->dataFlow == flow) {
            Ref<StreamFeeder> feeder = entry.second;
            feeder->onMessage(bytes, length);
            return true;
        }
    return false;
}

bool Group::onFeedFlowClosed(RtmfpRecvFlow* flow) {
    auto pending = std::find(pendingData_.begin(), pendingData_.end(), flow);
    if (pending != pendingData_.end()) {
        pendingData_.erase(pending);
        return true;
    }
    for (auto& entry : feeders_)
        if (entry.second->dataFlow == flow) {
            dropFeeder(entry.first);
            return true;
        }
    return false;
}

void Group::closeFeeders() {
    std::vector<Ref<RtmfpRecvFlow>> pending;
    pending.swap(pendingData_);
    for (RtmfpRecvFlow* flow : pending) flow->close();
    pending.clear();
    while (!feeders_.empty()) dropFeeder(feeders_.begin()->first);
    for (auto& entry : progress_) delete entry.second;
    progress_.clear();
}

} // namespace rtmfp::groups
