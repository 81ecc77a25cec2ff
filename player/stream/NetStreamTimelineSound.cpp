#include "player/stream/NetStreamTimelineSound.h"

#include "player/core/CorePlayer.h"
#include "player/foundation/ContentVersions.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/StreamMessage.h"
#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamTimelineSound::add(LoopbackTarget* timeline, void** backSlot, bool exclusive) {
    if (!timeline) return;
    CriticalSectionGuard guard(lock_);
    if (exclusive) timelines_.clear();
    timelines_.add(timeline, backSlot);
    retarget();
}

void NetStreamTimelineSound::remove(LoopbackTarget* timeline) {
    CriticalSectionGuard guard(lock_);
    if (timeline) timelines_.remove(timeline);
    retarget();
}

void NetStreamTimelineSound::attach(LoopbackTarget* timeline, void** backSlot) {
    CorePlayer* player = stream_.player();
    add(timeline, backSlot, player && player->rootContentVersion() >= contentversion::kStreamSoundAndDisplay);
}

LoopbackTarget* NetStreamTimelineSound::outputTimeline() {
    CriticalSectionGuard guard(lock_);
    return outputTimeline_;
}

int NetStreamTimelineSound::count() {
    CriticalSectionGuard guard(lock_);
    return timelines_.count();
}

void NetStreamTimelineSound::retarget() {
    // The newest timeline, or the root content (null) when none is left.
    outputTimeline_ = timelines_.head() ? timelines_.head()->object() : nullptr;
}

void NetStreamTimelineSound::queue(const StreamMessage& message) {
    CriticalSectionGuard guard(lock_);
    for (TargetNode* n = timelines_.head(); n; n = n->next) {
        if (!n->object()) continue;
        StreamMessage* copy = message.clone();
        if (!copy) continue;
        n->cell->retain();
        queued_.push_back({n->cell, n->serial, copy});
    }
}

void NetStreamTimelineSound::deliver() {
    std::vector<QueuedAudio> due;
    {
        CriticalSectionGuard guard(lock_);
        due.swap(queued_);
    }
    for (QueuedAudio& a : due) {
        // The timeline may have died or let the stream go since the audio
        // arrived: then the audio goes with it.
        LoopbackTarget* target = a.cell->object();
        bool attached = false;
        if (target) {
            CriticalSectionGuard guard(lock_);
            attached = timelines_.holds(a.cell, a.serial);
        }
        if (attached)
            target->playLoopback(a.message);
        else
            StreamMessage::destroy(a.message);
        a.cell->release();
    }
}

void NetStreamTimelineSound::drop() {
    std::vector<QueuedAudio> dropped;
    {
        CriticalSectionGuard guard(lock_);
        dropped.swap(queued_);
        // Every timeline still attached forgets the stream.
        timelines_.clear();
        outputTimeline_ = nullptr;
    }
    for (QueuedAudio& a : dropped) {
        StreamMessage::destroy(a.message);
        a.cell->release();
    }
}

} // namespace player
