#include "api/display/BitmapNode.h"

#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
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

// ---- SObjectBitmapNode

namespace {

constexpr uint32_t kBitmapNodeChanged = 1;

} // namespace

BitmapFillRef* SObjectBitmapNode::fillRef() const {
    CharacterRecord* record = node_ ? node_->character : nullptr;
    return record && record->kind == kScriptBitmapChar ? static_cast<BitmapFillRef*>(record->bitmap)
                                                       : nullptr;
}

void SObjectBitmapNode::showBitmap(BitmapDataCore* core) {
    CharacterRecord* record = node_ ? node_->character : nullptr;
    if (!record || record->kind != kScriptBitmapChar) return;
    node_->invalidate(kBitmapNodeChanged);
    node_->freeContent();
    const int32_t w = core ? core->width() : 0, h = core ? core->height() : 0;
    record->shapeBounds = SRECT{0, w * 20, 0, h * 20};
    record->edgeBounds = record->shapeBounds;
    // The new reference counts the node before the old one lets go, so a
    // bitmap shown again stays alive.
    auto* ref = new BitmapFillRef();
    BitmapFillRef::init(*ref, core, node_);
    auto* old = static_cast<BitmapFillRef*>(record->bitmap);
    // The record the timeline made for a placed bitmap is the node's alone:
    // from now on it owns its reference, released with the record, and no
    // longer needs the file (which may go before the node).
    record->content = nullptr;
    record->bitmap = ref;
    if (old) {
        BitmapFillRef::release(*old);
        delete old;
    }
}

int32_t SObjectBitmapNode::pixelSnapping() const {
    const BitmapFillRef* ref = fillRef();
    return ref ? ref->pixelSnapping : kSnapAuto;
}

void SObjectBitmapNode::setPixelSnapping(int32_t mode) {
    BitmapFillRef* ref = fillRef();
    if (!ref) return;
    ref->pixelSnapping = mode;
    node_->invalidate(kBitmapNodeChanged);
    node_->freeContent();
}

bool SObjectBitmapNode::smoothing() const {
    const BitmapFillRef* ref = fillRef();
    return ref && ref->smoothing;
}

void SObjectBitmapNode::setSmoothing(bool smoothing) {
    BitmapFillRef* ref = fillRef();
    if (!ref || ref->smoothing == smoothing) return;
    ref->smoothing = smoothing;
    node_->invalidate(kBitmapNodeChanged);
    node_->freeContent();
}

} // namespace player
