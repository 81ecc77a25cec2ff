// What the player does when the heap runs short: the listener the globals
// register with the heap, and the release of free pages past the soft limit.
#pragma once

#include <cstdint>

#include "gc/OOMCallback.h"

namespace player {

class CTGlobals;

// Tells the globals when the heap passes its soft limit or aborts.
class OOMListener : public HXgc::OOMCallback {
public:
    explicit OOMListener(CTGlobals* globals) : globals_(globals) {}
    void memoryStatusChange(int32_t from, int32_t to) override { memoryStatusChanged(from, to); }
    // 2 (soft limit passed): give free memory back; 3 (aborted): the
    // out-of-memory flag.
    void memoryStatusChanged(int32_t oldStatus, int32_t newStatus);

private:
    CTGlobals* globals_;
};

// Gives free memory back when the heap is over its soft limit.
void releaseMemoryIfOverSoftLimit();

} // namespace player
