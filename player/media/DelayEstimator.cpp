#include "player/media/DelayEstimator.h"

#include <algorithm>

namespace player {

int DelayEstimator::weight(int olderIndex) {
    int a = 1, b = 2;
    for (int i = 0; i < olderIndex; ++i) {
        int c = a + b;
        a = b;
        b = c;
    }
    return a;
}

int DelayEstimator::weightSum() {
    int sum = 0;
    for (int i = 0; i < kSlots - 1; ++i) sum += weight(i);
    return sum;
}

void DelayEstimator::restart() {
    for (Slot& s : slots_) s = Slot{false, 0, 0, 0};
    current_ = 0;
    accumulatedMs_ = 0;
}

void DelayEstimator::add(uint32_t timestamp, int durationMs, int64_t nowMs) {
    Slot& s = slots_[current_];
    double offset = double(nowMs) - double(timestamp) + 4294967295.0;
    if (!s.hasOffsets) {
        s.first = s.largest = offset;
        s.hasOffsets = true;
    } else if (offset > s.largest) {
        s.largest = offset;
    }
    if (s.largest - s.first + s.carried > 2147483647.0) s = Slot{false, 0, 0, 0};
    accumulatedMs_ += durationMs;
    if (accumulatedMs_ >= kSlotMs) {
        accumulatedMs_ = 0;
        current_ = (current_ + 1) % kSlots;
        slots_[current_] = Slot{false, 0, 0, 0};
    }
}

void DelayEstimator::pause() {
    Slot& s = slots_[current_];
    if (s.hasOffsets) s.carried += s.largest - s.first;
    s.hasOffsets = false;
    s.first = s.largest = 0;
}

int DelayEstimator::targetMs() const {
    double sum = 0;
    for (int k = 0; k < kSlots - 1; ++k) {
        // Oldest first: the slot after the current one is the oldest.
        const Slot& s = slots_[(current_ + 1 + k) % kSlots];
        bool empty = !s.hasOffsets && s.carried == 0;
        double spread =
            empty ? kMinMs : std::max<double>(kMinMs, (s.hasOffsets ? s.largest - s.first : 0) + s.carried);
        sum += weight(k) * spread;
    }
    return std::clamp(int(sum / weightSum()), kMinMs, kMaxMs);
}

} // namespace player
