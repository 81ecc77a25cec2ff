#include "player/render/soft/filters/GPUResource.h"

namespace player {

GPUResource::GPUResource(GPUResourceOwner* owner) {
    if (owner) owner->adopt(this);
}

GPUResource::~GPUResource() {
    if (owner_) owner_->unlink(this);
}

GPUResourceOwner::~GPUResourceOwner() {
    while (head_) unlink(head_);
}

void GPUResourceOwner::releaseAll() {
    for (GPUResource* r = head_; r;) {
        GPUResource* next = r->next_;
        r->release();
        r = next;
    }
}

bool GPUResourceOwner::restoreAll() {
    for (GPUResource* r = head_; r;) {
        GPUResource* next = r->next_;
        if (!r->restore()) return false;
        r = next;
    }
    return true;
}

int64_t GPUResourceOwner::totalBytes() const {
    int64_t total = 0;
    for (const GPUResource* r = head_; r; r = r->next_) total += r->gpuBytes();
    return total;
}

bool GPUResourceOwner::adopt(GPUResource* resource) {
    if (!resource) return false;
    if (resource->owner_ == this) return true;
    if (resource->owner_) return false;
    resource->owner_ = this;
    resource->previous_ = nullptr;
    resource->next_ = head_;
    if (head_) head_->previous_ = resource;
    head_ = resource;
    return true;
}

void GPUResourceOwner::unlink(GPUResource* resource) {
    if (!resource || resource->owner_ != this) return;
    if (resource->previous_)
        resource->previous_->next_ = resource->next_;
    else
        head_ = resource->next_;
    if (resource->next_) resource->next_->previous_ = resource->previous_;
    resource->next_ = resource->previous_ = nullptr;
    resource->owner_ = nullptr;
}

} // namespace player
