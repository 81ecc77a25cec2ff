#include "player/render/soft/filters/GPUResource.h"

namespace player {

GPUResource::GPUResource(GPUResourceOwner* owner) {
    if (owner) GPUResourceOwner::add(owner, this);
}

GPUResource::~GPUResource() {
    if (owner_) GPUResourceOwner::remove(owner_, this);
}

GPUResourceOwner::~GPUResourceOwner() {
    while (head_) remove(this, head_);
}

void GPUResourceOwner::releaseAll() {
    // A release may take the resource out of the list.
    for (GPUResource* r = head_; r;) {
        GPUResource* next = r->next_;
        r->release();
        r = next;
    }
}

bool GPUResourceOwner::restoreAll() {
    for (GPUResource* r = head_; r; r = r->next_)
        if (!r->restore()) return false;
    return true;
}

int64_t GPUResourceOwner::totalByteSize() const {
    int64_t total = 0;
    for (const GPUResource* r = head_; r; r = r->next_) total += r->byteSize();
    return total;
}

void GPUResourceOwner::add(GPUResourceOwner* owner, GPUResource* resource) {
    if (!owner || !resource || resource->owner_ == owner) return;
    if (resource->owner_) remove(resource->owner_, resource);
    resource->owner_ = owner;
    resource->previous_ = nullptr;
    resource->next_ = owner->head_;
    if (owner->head_) owner->head_->previous_ = resource;
    owner->head_ = resource;
}

void GPUResourceOwner::remove(GPUResourceOwner* owner, GPUResource* resource) {
    if (!owner || !resource || resource->owner_ != owner) return;
    if (resource->previous_)
        resource->previous_->next_ = resource->next_;
    else
        owner->head_ = resource->next_;
    if (resource->next_) resource->next_->previous_ = resource->previous_;
    resource->next_ = resource->previous_ = nullptr;
    resource->owner_ = nullptr;
}

} // namespace player
