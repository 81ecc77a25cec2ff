#include "player/media/SampleDataGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

SampleDataGenerator::SampleDataGenerator() : ring_(size_t(kRingFrames) * 2, 0) {}

int SampleDataGenerator::availableLocked() const {
    int n = writeIndex_ - readIndex_;
    return n < 0 ? n + capacity_ : n;
}

int SampleDataGenerator::availableFrames() {
    CriticalSectionGuard g(lock_);
    return availableLocked();
}

int64_t SampleDataGenerator::position() {
    CriticalSectionGuard g(lock_);
    const int64_t buffered = consumed_ + availableLocked();
    return pending_ > 0 ? buffered - pending_ : buffered;
}

int SampleDataGenerator::capacity() {
    CriticalSectionGuard g(lock_);
    return capacity_;
}

void SampleDataGenerator::reset(SoundDesc* desc, int) {
    CriticalSectionGuard g(lock_);
    consumed_ = 0;
    pending_ = availableLocked();
    if (desc) ended_.store(false, std::memory_order_release);
}

int SampleDataGenerator::decode(void* out, int frames, int) {
    CriticalSectionGuard g(lock_);
    const int available = availableLocked();
    if (ended() && available == 0) return 0;
    int n = frames;
    if (out) {
        auto* dst = static_cast<int16_t*>(out);
        if (available >= 1) {
            n = std::min(n, available);
            const int first = std::min(n, capacity_ - readIndex_);
            std::memcpy(dst, ring_.data() + size_t(readIndex_) * 2, size_t(first) * 4);
            std::memcpy(dst + size_t(first) * 2, ring_.data(), size_t(n - first) * 4);
            readIndex_ += n;
            if (readIndex_ >= capacity_) readIndex_ -= capacity_;
        } else {
            // The listener has not caught up: the frames play as silence
            // rather than whatever the mixer's buffer held before.
            std::memset(dst, 0, size_t(n) * 4);
        }
    }
    consumed_ += n;
    return n;
}

void SampleDataGenerator::write(const float* samples, int frames, int floorFrames) {
    if (frames <= 0) return;
    CriticalSectionGuard g(lock_);
    maxBatch_ = std::max(maxBatch_, frames);
    double target =
        std::lrint(std::pow(double(std::max(maxBatch_ - kFullBatchFrames, 0)), 1.1727)) + 2.0 * maxBatch_;
    target = std::clamp(std::max(target, double(floorFrames)), 0.0, double(kRingFrames));
    const int sized = int(target);
    if (capacity_ == kUnsizedCapacity || capacity_ < sized) {
        // A wrapped ring is laid out from 0 first, so that no frame beyond
        // the old capacity is read as sound.
        const int available = std::min(availableLocked(), sized);
        if (writeIndex_ < readIndex_ || readIndex_ + available > sized) {
            std::vector<int16_t> held(size_t(available) * 2);
            for (int i = 0, at = readIndex_; i < available; ++i, at = at + 1 >= capacity_ ? 0 : at + 1) {
                held[size_t(i) * 2] = ring_[size_t(at) * 2];
                held[size_t(i) * 2 + 1] = ring_[size_t(at) * 2 + 1];
            }
            std::copy(held.begin(), held.end(), ring_.begin());
            readIndex_ = 0;
            writeIndex_ = available;
        }
        capacity_ = sized;
    }
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const long v = std::lrint(double(samples[2 * i + c]) * 32768.0);
            ring_[size_t(writeIndex_) * 2 + c] = int16_t(std::clamp(v, -32768L, 32767L));
        }
        if (++writeIndex_ >= capacity_) writeIndex_ = 0;
        --pending_;
    }
}

} // namespace player
