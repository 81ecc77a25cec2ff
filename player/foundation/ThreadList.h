// The threads of one player that are suspended and resumed together when the
// application goes to the background and comes back: a fixed table of 32,
// packed in registration order. A thread that finds the table full runs
// unregistered.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class TSafeThread;

class ThreadList {
public:
    static constexpr uint32_t kCapacity = 32;

    // False when the table is full.
    bool add(TSafeThread* thread);
    // Removes the first entry equal to thread; nothing when absent.
    void remove(TSafeThread* thread);
    // Asks every registered thread to park at its next safe point; does not
    // wait for them to get there.
    void suspendAll();
    void resumeAll();

    uint32_t count() const;
    bool contains(const TSafeThread* thread) const;

private:
    TSafeThread* threads_[kCapacity] = {};
    uint32_t count_ = 0;
    mutable TMutex lock_;
};

} // namespace player
