// How a display node refers to a bitmap data object it draws: the bitmap,
// the node (which the bitmap then counts among its observers), the
// rectangle of the bitmap that changed since the node last drew it, and how
// a bitmap node shows it (pixel snapping, smoothing).
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class BitmapDataCore;
class BitmapObserver;

struct BitmapFillRef {
    static constexpr int32_t kKind = 2;

    BitmapDataCore* bitmap = nullptr;
    BitmapObserver* node = nullptr;
    // Pixels, half-open; empty when xmin is kRectEmpty.
    SRECT changed;
    int32_t kind = kKind;
    int32_t reserved = 0;
    // 0 never, 1 always, 2 auto.
    int32_t pixelSnapping = 2;
    bool smoothing = false;

    // Refers to bitmap (not counted here; setNode counts) with an empty
    // changed rectangle, snapping "auto" and no smoothing; with a node,
    // setNode. A bitmap with pixels of its
    // own may grow mip levels from now on.
    static void init(BitmapFillRef& ref, BitmapDataCore* bitmap, BitmapObserver* node);
    // Stores the node and counts it on the bitmap (addRef with the node).
    static void setNode(BitmapFillRef& ref, BitmapObserver* node);
    // The bitmap's release with the node.
    static void release(BitmapFillRef& ref);
    // Unites the changed rectangle with rect grown by one pixel on every
    // side; an empty rect changes nothing.
    static void growDirty(BitmapFillRef& ref, const SRECT& rect);
};

} // namespace player
