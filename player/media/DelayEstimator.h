// The stream-sound player's target buffer time from the arrival jitter of
// its messages: a ring of 16 slots of 10 s of audio each, every slot keeping
// the first and the largest (arrival time - timestamp) offset; the target is
// the Fibonacci-weighted mean of the 15 older slots' spread (oldest lightest),
// between 120 and 3,000 ms.
#pragma once

#include <cstdint>

namespace player {

class DelayEstimator {
public:
    static constexpr int kSlots = 16;
    static constexpr int kSlotMs = 10000;
    static constexpr int kMinMs = 120;
    static constexpr int kMaxMs = 3000;

    DelayEstimator() { restart(); }

    // Clears every slot.
    void restart();
    // A message of `durationMs` stamped `timestamp` arrived at `nowMs`.
    void add(uint32_t timestamp, int durationMs, int64_t nowMs);
    // The stream paused: the current spread is carried, the offsets cleared.
    void pause();
    int targetMs() const;

    // The weights of the 15 older slots, oldest first: 1, 2, 3, 5 ... 987.
    static int weight(int olderIndex);
    static int weightSum();

private:
    struct Slot {
        bool hasOffsets;
        double first;
        double largest;
        double carried;
    };

    Slot slots_[kSlots];
    int current_ = 0;
    double accumulatedMs_ = 0;
};

} // namespace player
