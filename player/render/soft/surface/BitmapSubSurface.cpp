#include "player/render/soft/surface/BitmapSubSurface.h"

#include <algorithm>

namespace player {

SRECT BitmapSubSurface::wholeOf(const BitmapSurface* parent, const SRECT* rect) {
    if (!rect) return SRECT{0, parent->width(), 0, parent->height()};
    // Cut to the parent so that the view never addresses outside its rows;
    // nothing left gives a view of no pixels, whose locks fail.
    SRECT r{std::max(rect->xmin, 0), std::min(rect->xmax, parent->width()), std::max(rect->ymin, 0),
            std::min(rect->ymax, parent->height())};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) r = SRECT{0, 0, 0, 0};
    return r;
}

BitmapSubSurface::BitmapSubSurface(BitmapSurface* parent, const SRECT* rect)
    : BitmapSurface(parent->owner(), wholeOf(parent, rect).xmax - wholeOf(parent, rect).xmin,
                    wholeOf(parent, rect).ymax - wholeOf(parent, rect).ymin, parent->format(), kCpuPixels),
      parent_(parent), subRect_(wholeOf(parent, rect)), parentLocked_(parent->lock(nullptr, 0)) {}

BitmapSubSurface::~BitmapSubSurface() {
    // Only a successful lock is paired with an unlock.
    if (parentLocked_) parent_->unlock(0);
}

bool BitmapSubSurface::acquirePixels() {
    // Runs under the spin lock the parent shares, so the parent's fields are
    // read directly rather than through its locking accessors.
    if (!parentLocked_ || parent_->lockCount_.load(std::memory_order_relaxed) < 1 || !parent_->pixels_)
        return false;
    int64_t stride = parent_->rowBytes_;
    uint8_t* base = parent_->pixels_;
    if (parent_->isBottomUp()) {
        base += stride * int64_t(parent_->height() - 1);
        stride = -stride;
    }
    const int64_t xBytes = int64_t(subRect_.xmin) * parent_->bitsPerPixel() / 8;
    setPixels(base + stride * int64_t(subRect_.ymin) + xBytes, stride);
    return true;
}

} // namespace player
