// The lock of a display context's GL work against the player's other
// threads, with the code of the last GPU operation and the context that
// performed it.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class ViewDisplayContext;

class DisplayGPULock {
public:
    // The code a lock starts with; the display contexts set others.
    static constexpr int32_t kInitialOperation = 9;

    explicit DisplayGPULock(ViewDisplayContext* owner) : owner(owner) {}

    PlatformCriticalSection section;
    ViewDisplayContext* owner;
    int32_t lastOperation = kInitialOperation;
    // A display context, or the 3D context that drew last.
    const void* lastPerformer = nullptr;
};

} // namespace player
