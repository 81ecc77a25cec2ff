// The node of a GPU context's resource list: everything the GPU side holds
// for an object (a filter's GPU program, a mesh) hangs off a resource that
// a lost context can release and a new context restore. The list is
// intrusive and doubly linked; a resource made without an owner is in no
// list, and a resource leaves its list when it is destroyed. The GL display
// context and the compositing context each own a list.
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
    // The GPU memory it holds.
    virtual int64_t gpuBytes() const { return 0; }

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
    virtual ~GPUResourceOwner();
    GPUResourceOwner(const GPUResourceOwner&) = delete;
    GPUResourceOwner& operator=(const GPUResourceOwner&) = delete;

    // Both walks take the next resource before calling one, so a resource
    // may leave the list from its own release or restore.
    virtual void releaseAll();
    // Stops with false at the first resource that cannot be restored.
    virtual bool restoreAll();
    int64_t totalBytes() const;

    // Links a detached resource at the head. True when the resource is this
    // list's; false (and nothing done) for null or a resource on another
    // list, which must be unlinked from it first.
    bool adopt(GPUResource* resource);
    // Out of the list with its links and owner cleared; nothing when it
    // belongs to another list.
    void unlink(GPUResource* resource);

    GPUResource* head() const { return head_; }

private:
    GPUResource* head_ = nullptr;
};

} // namespace player
