// The ring buffer that holds a native process's output between the reader
// loop, which fills it on its own thread, and the script side, which takes
// bytes out. One lock guards the positions; the loop reads straight into
// the largest free contiguous part and commits what arrived. Taking bytes
// out or resetting tells the owner (the process's buffer-space interface)
// that space was freed. While the process drains after its task ended the
// buffer grows to hold what is left, but never past 1 MiB beyond its first
// capacity: a program that leaves a child writing cannot make it grow
// without bound, and what does not fit waits in the pipe for reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "bytes/Ring.h"

namespace player {

class ProcessBufferSpace;

class ProcessRingBuffer {
public:
    // How far draining may grow the buffer past its first capacity.
    static constexpr size_t kDrainGrowthLimit = size_t(1) << 20;

    explicit ProcessRingBuffer(size_t capacity);
    ProcessRingBuffer(const ProcessRingBuffer&) = delete;
    ProcessRingBuffer& operator=(const ProcessRingBuffer&) = delete;

    size_t capacity() const;
    // Bytes held.
    size_t count() const;
    bool isFull() const { return count() >= capacity(); }

    // The largest free contiguous run after the write position, its length
    // in *length (0 when full). Only the producer writes there, and only
    // commit makes the bytes visible.
    uint8_t* largestFreePart(size_t* length);
    // n bytes written at `at` (what largestFreePart answered) are now held,
    // clamped to the run; nothing when a reset or growth moved the write
    // position since, so that no stale bytes enter the stream.
    void commit(const uint8_t* at, size_t n);
    // Appends, growing the buffer when the bytes do not fit; false without
    // memory or when the bytes would take it past its growth limit
    // (nothing appended then).
    bool append(const uint8_t* bytes, size_t n);
    // How many bytes append may still take.
    size_t appendRoom() const;

    // Takes up to n bytes out in order; answers how many. Freed space is
    // reported to the owner.
    size_t read(uint8_t* out, size_t n);
    // Copies up to n bytes out in order without taking them; answers how
    // many.
    size_t peek(uint8_t* out, size_t n) const;
    // Drops what is held and reports the space to the owner.
    void reset();

    // The producer's buffer-space interface (null: none).
    void setOwner(ProcessBufferSpace* owner);

private:
    void notifyOwner();

    mutable std::mutex lock_;
    std::mutex ownerLock_;
    bytes::Ring<uint8_t> ring_;
    size_t growthLimit_ = 0;
    ProcessBufferSpace* owner_ = nullptr;
};

} // namespace player
