// Components that hold memory they could give back register an OOMCallback
// with the heap: they are asked to release memory when the heap runs short
// and told whenever its status changes.
#pragma once

#include <cstdint>

namespace HXgc {

// Values of the heap's status, and the arguments of memoryStatusChange.
enum MemoryStatus : int32_t {
    kMemReleaseRequest = 0, // (0, 0): release whatever memory you can
    kMemNormal = 1,
    kMemSoftLimit = 2, // the soft limit has been passed
    kMemAbort = 3,     // out of memory; final
};

class OOMCallback {
public:
    virtual ~OOMCallback() = default;
    // Called without the heap's lock held; may allocate, free, register and
    // unregister.
    virtual void memoryStatusChange(int32_t from, int32_t to) = 0;
};

} // namespace HXgc
