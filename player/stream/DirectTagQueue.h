// What a stream without a buffer time plays from: received messages in
// four lanes (0 audio, 1 video, 2 data, 3 other), guarded by the stream's
// input lock. Late disposable video frames are skipped when popped.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/stream/MessageLane.h"

namespace player {

class DirectTagQueue {
public:
    // The stream's restart state: while a restart is awaited and play has
    // not started, pushes are dropped.
    class Gate {
    public:
        virtual ~Gate() = default;
        virtual bool dropsPushes() = 0;
    };
    using Clock = int32_t (*)(void* argument);

    DirectTagQueue(PlatformCriticalSection& lock, Gate* gate, Clock clock, void* clockArgument)
        : lock_(lock), gate_(gate), clock_(clock), clockArgument_(clockArgument) {}
    ~DirectTagQueue() { clear(); }
    DirectTagQueue(const DirectTagQueue&) = delete;
    DirectTagQueue& operator=(const DirectTagQueue&) = delete;

    void push(StreamMessage* message);
    StreamMessage* pop(int lane, uint32_t t);
    // The lane's oldest message, left in place, and taking it off whatever
    // its time: the feeder's reads, under the input lock.
    StreamMessage* head(int lane) {
        CriticalSectionGuard guard(lock_);
        return lane >= 0 && lane < 4 ? lanes_[lane].head : nullptr;
    }
    StreamMessage* takeHead(int lane) {
        CriticalSectionGuard guard(lock_);
        return lane >= 0 && lane < 4 ? lanes_[lane].pop() : nullptr;
    }
    size_t count();
    void clear();
    uint32_t span();
    double laneBytes(int lane);
    double laneSpan(int lane);
    int32_t msSinceLastPush();
    bool empty(int lane) {
        CriticalSectionGuard guard(lock_);
        return lanes_[lane].empty();
    }

    bool waitKeyframe = false;

private:
    static int laneOf(const StreamMessage* m);

    PlatformCriticalSection& lock_;
    Gate* gate_;
    Clock clock_;
    void* clockArgument_;
    MessageLane lanes_[4];
    int32_t lastPushAt_ = 0;
};

} // namespace player
