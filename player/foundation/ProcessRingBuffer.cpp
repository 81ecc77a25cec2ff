#include "player/foundation/ProcessRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/foundation/ProcessBufferSpace.h"

namespace player {

ProcessRingBuffer::ProcessRingBuffer(size_t capacity)
    : data_(std::max<size_t>(capacity, 1)), growthLimit_(data_.size() + kDrainGrowthLimit) {}

size_t ProcessRingBuffer::appendRoom() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_ >= growthLimit_ ? 0 : growthLimit_ - count_;
}

size_t ProcessRingBuffer::capacity() const {
    std::lock_guard<std::mutex> hold(lock_);
    return data_.size();
}

size_t ProcessRingBuffer::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

size_t ProcessRingBuffer::freeRunLocked() const {
    if (count_ >= data_.size()) return 0;
    // The free space runs from the write position to the read position, or
    // to the end of the storage when it wraps.
    return writePos_ >= readPos_ ? data_.size() - writePos_ : readPos_ - writePos_;
}

uint8_t* ProcessRingBuffer::largestFreePart(size_t* length) {
    std::lock_guard<std::mutex> hold(lock_);
    *length = freeRunLocked();
    return data_.data() + writePos_;
}

void ProcessRingBuffer::commit(const uint8_t* at, size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (at != data_.data() + writePos_) return;
    n = std::min(n, freeRunLocked());
    writePos_ = (writePos_ + n) % data_.size();
    count_ += n;
}

bool ProcessRingBuffer::append(const uint8_t* bytes, size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (n == 0) return true;
    if (n > growthLimit_ - std::min(count_, growthLimit_)) return false;
    if (data_.size() - count_ < n) {
        // Grows into a straight copy of what is held, then room for the rest.
        std::vector<uint8_t> grown;
        try {
            grown.resize(std::min(std::max(data_.size() * 2, count_ + n), growthLimit_));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = 0; i < count_; ++i) grown[i] = data_[(readPos_ + i) % data_.size()];
        data_.swap(grown);
        readPos_ = 0;
        writePos_ = count_;
    }
    for (size_t i = 0; i < n;) {
        const size_t run = std::min(n - i, data_.size() - writePos_);
        std::memcpy(data_.data() + writePos_, bytes + i, run);
        writePos_ = (writePos_ + run) % data_.size();
        i += run;
    }
    count_ += n;
    return true;
}

size_t ProcessRingBuffer::read(uint8_t* out, size_t n) {
    size_t taken = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        n = std::min(n, count_);
        while (taken < n) {
            const size_t run = std::min(n - taken, data_.size() - readPos_);
            std::memcpy(out + taken, data_.data() + readPos_, run);
            readPos_ = (readPos_ + run) % data_.size();
            taken += run;
        }
        count_ -= taken;
    }
    if (taken) notifyOwner();
    return taken;
}

size_t ProcessRingBuffer::peek(uint8_t* out, size_t n) const {
    std::lock_guard<std::mutex> hold(lock_);
    n = std::min(n, count_);
    for (size_t taken = 0, at = readPos_; taken < n;) {
        const size_t run = std::min(n - taken, data_.size() - at);
        std::memcpy(out + taken, data_.data() + at, run);
        at = (at + run) % data_.size();
        taken += run;
    }
    return n;
}

void ProcessRingBuffer::reset() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        readPos_ = writePos_ = count_ = 0;
    }
    notifyOwner();
}

void ProcessRingBuffer::setOwner(ProcessBufferSpace* owner) {
    std::lock_guard<std::mutex> hold(ownerLock_);
    owner_ = owner;
}

void ProcessRingBuffer::notifyOwner() {
    // The owner is unlinked under the same lock, so it is never told after
    // it went.
    std::lock_guard<std::mutex> hold(ownerLock_);
    if (owner_) owner_->notify(true);
}

} // namespace player
