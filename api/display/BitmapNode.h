// What a Bitmap asks of the display node that shows it: the node's bitmap
// character is rebuilt for a pixel store (bounds from its size, a new fill
// reference that counts the node among the store's observers, snapping back
// to "auto" and smoothing off), and the fill reference's pixel-snapping mode
// and smoothing flag are read and changed. The display object of a Bitmap
// implements it over its display node; DetachedBitmapNode stands in while a
// Bitmap has none.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapObserver.h"

namespace player {

class BitmapDataCore;
class SObject;

class BitmapNode {
public:
    // Pixel-snapping modes of the fill reference.
    static constexpr int32_t kSnapNever = 0;
    static constexpr int32_t kSnapAlways = 1;
    static constexpr int32_t kSnapAuto = 2;

    virtual ~BitmapNode() = default;
    // Shows core (which the node then holds a reference to) instead of
    // what it showed.
    virtual void showBitmap(BitmapDataCore* core) = 0;
    virtual int32_t pixelSnapping() const = 0;
    // Stores the mode and invalidates the node.
    virtual void setPixelSnapping(int32_t mode) = 0;
    virtual bool smoothing() const = 0;
    // Stores the flag and invalidates the node when it changes.
    virtual void setSmoothing(bool smoothing) = 0;
};

// A node of no display list: it keeps the fill reference, the bounds in
// twips and the modes, and counts what it is told to redraw.
class DetachedBitmapNode : public BitmapNode, public BitmapObserver {
public:
    DetachedBitmapNode() = default;
    DetachedBitmapNode(const DetachedBitmapNode&) = delete;
    DetachedBitmapNode& operator=(const DetachedBitmapNode&) = delete;
    ~DetachedBitmapNode() override;

    void showBitmap(BitmapDataCore* core) override;
    int32_t pixelSnapping() const override { return snapping_; }
    void setPixelSnapping(int32_t mode) override;
    bool smoothing() const override { return smoothing_; }
    void setSmoothing(bool smoothing) override;

    BitmapFillRef* shownBitmapRef() override { return &fill_; }
    void invalidateNode(uint32_t flags) override;

    const SRECT& bounds() const { return bounds_; }
    // How often the node was invalidated, and the flags it was given.
    int32_t invalidations() const { return invalidations_; }
    uint32_t changeFlags() const { return changeFlags_; }

private:
    BitmapFillRef fill_;
    SRECT bounds_{0, 0, 0, 0};
    int32_t snapping_ = kSnapAuto;
    bool smoothing_ = false;
    int32_t invalidations_ = 0;
    uint32_t changeFlags_ = 0;
};

// The bitmap node of the display list: a node whose private character
// record (kind kScriptBitmapChar) holds the fill reference, which keeps the
// modes; the node draws the record's bounds filled with the bitmap. Holds
// no state of its own: bind it to the node it works on.
class SObjectBitmapNode : public BitmapNode {
public:
    void bind(SObject* node) { node_ = node; }
    SObject* node() const { return node_; }

    void showBitmap(BitmapDataCore* core) override;
    int32_t pixelSnapping() const override;
    void setPixelSnapping(int32_t mode) override;
    bool smoothing() const override;
    void setSmoothing(bool smoothing) override;

    // The fill reference of the node's record, or null.
    BitmapFillRef* fillRef() const;

private:
    SObject* node_ = nullptr;
};

} // namespace player
