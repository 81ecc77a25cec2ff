// The abstract base of the collector's two allocators. The collector frees
// any managed object through the allocator named in its block header,
// without knowing which kind of allocator that is.
#pragma once

namespace HXgc {

class GCAllocBase {
public:
    GCAllocBase() = default;
    GCAllocBase(const GCAllocBase&) = delete;
    GCAllocBase& operator=(const GCAllocBase&) = delete;
    virtual ~GCAllocBase() = default;
    virtual void freeItem(void* item) = 0;
};

} // namespace HXgc
