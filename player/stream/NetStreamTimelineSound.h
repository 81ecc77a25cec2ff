// The timelines that play a stream's sound (the legacy attach of a sound
// source) and the audio received for them. The back slot of each is the
// timeline's source word: the stream stores 0 there when it lets the
// timeline go (a removal, an exclusive attach of another timeline, the
// stream's end). An exclusive attach first lets every other timeline go; a
// timeline attached twice is listed once. Either change points the audio
// output at the newest timeline, or at the root content when none is left.
// Received audio is queued on the connection's receive thread and played
// on the main thread by the timelines still attached then. The stream owns
// it and lets every timeline go as it ends.
#pragma once

#include <cstdint>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/TargetList.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class StreamMessage;

class NetStreamTimelineSound final : public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;

    void add(LoopbackTarget* timeline, void** backSlot, bool exclusive);
    void remove(LoopbackTarget* timeline);
    // The attach as a timeline asks for it: exclusive when the root content
    // is of version 8 or later, where a stream plays on one timeline only.
    void attach(LoopbackTarget* timeline, void** backSlot);
    // The timeline the audio output plays for; null for the root content.
    LoopbackTarget* outputTimeline();
    int count();
    // A copy of received audio for each attached timeline.
    void queue(const StreamMessage& message);
    // The queued audio onto the timelines still attached (main thread).
    void deliver();
    // Every timeline lets the stream go; the queued audio goes.
    void drop();
    // Guards the timelines and their queued audio; the stream holds it too
    // while it routes audio received without a buffer time.
    PlatformCriticalSection& lock() { return lock_; }

private:
    // Under the lock.
    void retarget();

    struct QueuedAudio {
        ObjectWeakCell* cell;
        uint32_t serial;
        StreamMessage* message;
    };
    PlatformCriticalSection lock_;
    TargetList timelines_;
    LoopbackTarget* outputTimeline_ = nullptr;
    std::vector<QueuedAudio> queued_;
};

} // namespace player
