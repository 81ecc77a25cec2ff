// The decoder of sound that script computes ("sampleData" listeners): a
// ring of 16-bit stereo frames at 44.1 kHz that the mixer drains on the
// audio thread and the script channel refills on the main thread, batch by
// batch. The ring's capacity follows the listener's batch size so that the
// mixer always finds at least one batch buffered.
#pragma once

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/AudioDecompressor.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace player {

class SampleDataGenerator : public AudioDecompressor {
public:
    static constexpr int kRingFrames = 44100;
    // The capacity before the first batch sized it.
    static constexpr int kUnsizedCapacity = 88200;
    // A batch of this many frames or more keeps the sound going.
    static constexpr int kFullBatchFrames = 2048;

    SampleDataGenerator();

    int decode(void* out, int frames, int flags) override;
    int availableFrames() override;
    void reset(SoundDesc* desc, int resetFlag) override;

    // ---- Main thread
    // Stores one batch: frames (left, right) of floats (-1 ... 1), sizing
    // the ring for the largest batch so far; floorFrames is the mixer's own
    // buffering (its buffer length times its buffer count).
    void write(const float* samples, int frames, int floorFrames);
    // The frames played (or skipped) and buffered since the last reset.
    int64_t position();
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    void setEnded() { ended_.store(true, std::memory_order_release); }
    int capacity();
    int maxBatch() const { return maxBatch_; }

private:
    int availableLocked() const;

    PlatformCriticalSection lock_;
    std::vector<int16_t> ring_;
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int32_t capacity_ = kUnsizedCapacity;
    int32_t maxBatch_ = 0;
    int64_t pending_ = 0;
    int64_t consumed_ = 0;
    std::atomic<bool> ended_{false};
};

} // namespace player
