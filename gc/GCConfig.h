// The settings a collector is constructed with.
#pragma once

#include <cstdint>

namespace HXgc {

enum GCMode : uint32_t {
    kGCModeOff = 1,            // collection work and collections return at once
    kGCModeGreedy = 2,         // every allocation runs a full collection
    kGCModeIncremental = 3,    // collection work in time-boxed mark steps
    kGCModeNonIncremental = 4, // (and any other value) a full collection when the budget runs out
};

struct GCConfig {
    // Allocation, in 4 KB pages, allowed before the first collection and the
    // floor of every later allocation budget.
    uint32_t lowerLimitPages = 256;
    // Reference counts are deferred through the zero-count table.
    uint8_t deferredRC = 1;
    // Every incremental mark step runs for 1 ms instead of the policy's slice.
    uint8_t fixedIncrement = 0;
    uint32_t mode = kGCModeIncremental;
};

} // namespace HXgc
