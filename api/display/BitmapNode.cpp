#include "api/display/BitmapNode.h"

#include "player/render/soft/bitmap/BitmapDataCore.h"

namespace player {

DetachedBitmapNode::~DetachedBitmapNode() {
    BitmapFillRef::release(fill_);
}

void DetachedBitmapNode::showBitmap(BitmapDataCore* core) {
    invalidateNode(BitmapObserver::kRedraw);
    const int32_t w = core ? core->width() : 0, h = core ? core->height() : 0;
    bounds_ = SRECT{0, w * 20, 0, h * 20};
    BitmapFillRef::release(fill_);
    BitmapFillRef::init(fill_, core, this);
    snapping_ = kSnapAuto;
    smoothing_ = false;
}

void DetachedBitmapNode::setPixelSnapping(int32_t mode) {
    snapping_ = mode;
    invalidateNode(BitmapObserver::kRedraw);
}

void DetachedBitmapNode::setSmoothing(bool smoothing) {
    if (smoothing == smoothing_) return;
    smoothing_ = smoothing;
    invalidateNode(BitmapObserver::kRedraw);
}

void DetachedBitmapNode::invalidateNode(uint32_t flags) {
    ++invalidations_;
    changeFlags_ |= flags;
}

} // namespace player
