#include "player/stream/FramePool.h"

namespace player {

FramePool::FramePool(FrameReleaser* pipeline, int32_t records, int32_t maxReady)
    : maxReady_(maxReady), pipeline_(pipeline) {
    for (int32_t i = 0; i < records; ++i) free_.append(new DecodedFrame());
}

FramePool::~FramePool() {
    reset();
    while (free_.count()) delete free_.removeLast();
}

void FramePool::giveBack(DecodedFrame* record, bool unlocked) {
    if (pipeline_) {
        if (unlocked) {
            // The pipeline's release takes its own lock.
            lock_.unlock();
            pipeline_->releaseFrame(*record);
            lock_.lock();
        } else {
            pipeline_->releaseFrame(*record);
        }
    }
    *record = DecodedFrame();
    free_.append(record);
}

bool FramePool::put(const DecodedFrame& frame, int32_t now) {
    CriticalSectionGuard guard(lock_);
    // A picture from before a seek is replaced.
    while (ready_.count() && ready_[ready_.count() - 1]->timeMs >= frame.timeMs)
        giveBack(ready_.removeLast(), true);
    if (int32_t(ready_.count()) > maxReady_ || free_.count() == 0) return false;
    DecodedFrame* record = free_.removeLast();
    *record = frame;
    ready_.append(record);
    dropStale(now);
    return true;
}

void FramePool::dropStale(int32_t now) {
    while (ready_.count() >= 2 && now >= ready_[1]->timeMs) {
        giveBack(ready_.remove(0), true);
        ++dropped_;
    }
}

bool FramePool::take(int32_t now, DecodedFrame* out, bool force) {
    CriticalSectionGuard guard(lock_);
    if (!ready_.count()) return false;
    if (now != 0x7FFFFFFF) {
        dropStale(now);
        const int64_t midpoint = (int64_t(lastTakenTime_) + ready_[0]->timeMs) / 2;
        if (now < midpoint && !force) return false;
    }
    DecodedFrame* record = ready_.remove(0);
    *out = *record;
    lastTakenTime_ = record->timeMs;
    *record = DecodedFrame();
    free_.append(record);
    return true;
}

void FramePool::reset() {
    CriticalSectionGuard guard(lock_);
    // Given back with the lock released: the pipeline's release takes its
    // component lock, which its video thread holds while it stores frames.
    while (ready_.count()) giveBack(ready_.remove(0), true);
    lastTakenTime_ = 0;
}

} // namespace player
