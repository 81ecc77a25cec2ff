// What a collector needs of the VM's sampler: the pending flag that its
// flag timer sets every millisecond while sampling runs, and the operation
// that records the samples that are due. The sampler attaches itself to a
// collector (GC::sampler) and detaches in its destructor.
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/IMemorySampler.h"

namespace HXgc {

class GCSampler : public IMemorySampler {
public:
    virtual void takeDueSamples() = 0;

    // Written by the timer thread, read and cleared by the VM's: a missed
    // or doubled set only moves one sample.
    std::atomic<int32_t> samplePending{0};
};

} // namespace HXgc
