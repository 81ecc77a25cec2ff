#include "player/foundation/ProcessRingBuffer.h"

#include <algorithm>

#include "player/foundation/ProcessBufferSpace.h"

namespace player {

ProcessRingBuffer::ProcessRingBuffer(size_t capacity)
    : ring_(std::max<size_t>(capacity, 1)), growthLimit_(ring_.capacity() + kDrainGrowthLimit) {}

size_t ProcessRingBuffer::appendRoom() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_.size() >= growthLimit_ ? 0 : growthLimit_ - ring_.size();
}

size_t ProcessRingBuffer::capacity() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_.capacity();
}

size_t ProcessRingBuffer::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_.size();
}

uint8_t* ProcessRingBuffer::largestFreePart(size_t* length) {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_.freeRun(length);
}

void ProcessRingBuffer::commit(const uint8_t* at, size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t run = 0;
    if (at != ring_.freeRun(&run)) return;
    ring_.commit(std::min(n, run));
}

bool ProcessRingBuffer::append(const uint8_t* bytes, size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (n == 0) return true;
    const size_t held = ring_.size();
    if (n > growthLimit_ - std::min(held, growthLimit_)) return false;
    // Grows into a straight copy of what is held, then room for the rest.
    if (ring_.room() < n && !ring_.grow(std::min(std::max(ring_.capacity() * 2, held + n), growthLimit_)))
        return false;
    return ring_.write(bytes, n);
}

size_t ProcessRingBuffer::read(uint8_t* out, size_t n) {
    size_t taken = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        taken = ring_.read(out, n);
    }
    if (taken) notifyOwner();
    return taken;
}

size_t ProcessRingBuffer::peek(uint8_t* out, size_t n) const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_.peek(out, 0, n);
}

void ProcessRingBuffer::reset() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ring_.clear();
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
