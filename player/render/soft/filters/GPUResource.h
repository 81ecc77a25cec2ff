// The node of a GPU context's resource list: everything the GPU side holds
// for an object (a filter's GPU program, a mesh) hangs off a resource that
// a lost context can release and a new context restore. The list is
// intrusive and doubly linked; a resource made without an owner is in no
// list, and a resource leaves its list when it is destroyed.
#pragma once

#include <cstdint>

namespace player {

class GPUResourceOwner;

class GPUResource {
public:
    explicit GPUResource(GPUResourceOwner* owner = nullptr);
    virtual ~GPUResource();
    GPUResource(const GPUResource&) = delete;
    GPUResource& operator=(const GPUResource&) = delete;

    // Drops what the GPU holds; the answer is the kind's.
    virtual int32_t release() = 0;
    // Rebuilds after a context loss; false on failure.
    virtual bool restore() = 0;
    virtual int64_t byteSize() const { return 0; }

    GPUResourceOwner* owner() const { return owner_; }
    GPUResource* nextResource() const { return next_; }
    GPUResource* previousResource() const { return previous_; }

private:
    friend class GPUResourceOwner;
    GPUResource* next_ = nullptr;
    GPUResource* previous_ = nullptr;
    GPUResourceOwner* owner_ = nullptr;
};

class GPUResourceOwner {
public:
    GPUResourceOwner() = default;
    // Unlinks every resource (they stay alive).
    ~GPUResourceOwner();
    GPUResourceOwner(const GPUResourceOwner&) = delete;
    GPUResourceOwner& operator=(const GPUResourceOwner&) = delete;

    void releaseAll();
    // Stops with false at the first resource that cannot be restored.
    bool restoreAll();
    int64_t totalByteSize() const;

    // At the head; nothing when the resource is already this owner's. A
    // resource of another owner leaves that owner's list first.
    static void add(GPUResourceOwner* owner, GPUResource* resource);
    // Out of the list with its links and owner cleared; nothing when it
    // belongs to another owner.
    static void remove(GPUResourceOwner* owner, GPUResource* resource);

    GPUResource* head() const { return head_; }

private:
    GPUResource* head_ = nullptr;
};

} // namespace player
