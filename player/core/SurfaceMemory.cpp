#include "player/core/SurfaceMemory.h"

#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {
bool linked(const SurfaceOwnerTag* tag, const SurfaceOwnerTag* head) {
    return tag->prev || tag->next || head == tag;
}
} // namespace

SurfaceMemory::~SurfaceMemory() {
    // The surfaces outlive the list only at teardown: they forget it.
    while (SurfaceOwnerTag* tag = head_) {
        unlink(tag);
        tag->forgetList();
    }
}

void SurfaceMemory::touch(SurfaceOwnerTag* tag) {
    if (!tag) return;
    if (linked(tag, head_)) unlink(tag);
    tag->stamp = int32_t(now_);
    tag->prev = nullptr;
    tag->next = head_;
    if (head_) head_->prev = tag;
    head_ = tag;
    if (!tail_) tail_ = tag;
    ++count_;
}

void SurfaceMemory::unlink(SurfaceOwnerTag* tag) {
    if (!tag || !linked(tag, head_)) return;
    if (cursor_ == tag) cursor_ = tag->prev;
    if (tag->prev) tag->prev->next = tag->next;
    if (tag->next) tag->next->prev = tag->prev;
    if (head_ == tag) head_ = tag->next;
    if (tail_ == tag) tail_ = tag->prev;
    tag->prev = tag->next = nullptr;
    --count_;
}

void SurfaceMemory::releaseSurface(BitmapSurface* surface) {
    delete surface;
}

void SurfaceMemory::setGpuVectorsPending(RenderStateRecord* owner) {
    if (owner && owner->displayList) owner->displayList->gpuVectorsPending = 1;
}

int64_t SurfaceMemory::tick() {
    if (++now_ == 0) return purgeOlderThan(0, true);
    if (!tail_ || now_ - uint32_t(tail_->stamp) <= kMaxAge) return 0;
    return purgeOlderThan(now_ - kMaxAge, false);
}

int64_t SurfaceMemory::purgeOlderThan(uint32_t limit, bool all) {
    int64_t purged = 0;
    for (SurfaceOwnerTag* tag = tail_; tag && (all || uint32_t(tag->stamp) < limit); tag = cursor_) {
        cursor_ = tag->prev;
        tag->releaseIdleLock();
        if (!tag->canPurge()) continue;
        purged += tag->byteSize();
        unlink(tag);
        tag->purge();
        // The owner let go of the tag with its surface.
        delete tag;
    }
    cursor_ = nullptr;
    return purged;
}

int32_t SurfaceMemory::count(int32_t purpose) const {
    if (purpose == 0) return count_;
    int32_t n = 0;
    for (const SurfaceOwnerTag* tag = head_; tag; tag = tag->next)
        if (tag->purpose() == purpose) ++n;
    return n;
}

int64_t SurfaceMemory::bytes(int32_t purpose) const {
    int64_t total = 0;
    for (const SurfaceOwnerTag* tag = head_; tag; tag = tag->next)
        if (purpose == 0 || tag->purpose() == purpose) total += tag->byteSize();
    return total;
}

} // namespace player
