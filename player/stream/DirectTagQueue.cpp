#include "player/stream/DirectTagQueue.h"
#include "player/media/RtmpMessageTypes.h"

namespace player {

int DirectTagQueue::laneOf(const StreamMessage* m) {
    const uint8_t type = m->type();
    if (isRtmpData(type)) return 2;
    return m->mediaKind();
}

void DirectTagQueue::push(StreamMessage* message) {
    if (!message) return;
    CriticalSectionGuard guard(lock_);
    if (gate_ && gate_->dropsPushes()) {
        delete message;
        return;
    }
    lastPushAt_ = clock_(clockArgument_);
    if (lastPushAt_ == 0) lastPushAt_ = 1;
    MessageLane& lane = lanes_[laneOf(message)];
    // The source jumped back: what the lane held goes.
    if (lane.tail && message->timestamp() < lane.tail->timestamp()) lane.clear();
    lane.append(message);
    uint64_t held = 0;
    for (const MessageLane& l : lanes_) held += l.payloadBytes;
    while (held > kMaxLaneBytes && lane.head != message) {
        StreamMessage* oldest = lane.pop();
        held -= oldest->payloadLength();
        delete oldest;
    }
}

StreamMessage* DirectTagQueue::pop(int lane, uint32_t t) {
    if (lane < 0 || lane > 3) return nullptr;
    CriticalSectionGuard guard(lock_);
    MessageLane& l = lanes_[lane];
    if (lane != 1) return l.head && l.head->timestamp() <= t ? l.pop() : nullptr;
    StreamMessage* taken = nullptr;
    while (l.head && l.head->timestamp() <= t) {
        if (taken) delete taken;
        taken = l.pop();
        const bool disposable = taken->payloadLength() && (taken->payload()[0] & 0xF0) == 0x30;
        if (!disposable) break;
    }
    return taken;
}

void DirectTagQueue::clear() {
    CriticalSectionGuard guard(lock_);
    for (MessageLane& l : lanes_) l.clear();
    lastPushAt_ = 0;
}

size_t DirectTagQueue::count() {
    CriticalSectionGuard guard(lock_);
    size_t n = 0;
    for (const MessageLane& l : lanes_)
        for (const StreamMessage* m = l.head; m; m = m->next) ++n;
    return n;
}

uint32_t DirectTagQueue::span() {
    CriticalSectionGuard guard(lock_);
    return spanOfLanes(lanes_, 4);
}

double DirectTagQueue::laneBytes(int lane) {
    CriticalSectionGuard guard(lock_);
    return lane >= 0 && lane < 4 ? lanes_[lane].bytes() : 0;
}

double DirectTagQueue::laneSpan(int lane) {
    CriticalSectionGuard guard(lock_);
    return lane >= 0 && lane < 4 ? lanes_[lane].span() : 0;
}

int32_t DirectTagQueue::msSinceLastPush() {
    CriticalSectionGuard guard(lock_);
    return lastPushAt_ ? clock_(clockArgument_) - lastPushAt_ : 0;
}

} // namespace player
