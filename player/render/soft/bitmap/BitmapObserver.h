// A display node that shows a bitmap data object, as the bitmap sees it: it
// may show the bitmap as a bitmap character (whose fill reference keeps the
// changed rectangle) or through a bitmap fill, and it can be told to redraw.
// The display list's nodes implement it.
#pragma once

#include <cstdint>

namespace player {

struct BitmapFillRef;

class BitmapObserver {
public:
    // Change flags the bitmap passes to invalidateNode.
    static constexpr uint32_t kRedraw = 1;
    static constexpr uint32_t kBitmapChanged = 0x8000000;

    // The fill reference of the bitmap character the node shows, or null
    // when it shows the bitmap otherwise.
    virtual BitmapFillRef* shownBitmapRef() = 0;
    // ORs the flags into the node's change flags and propagates the change
    // so that the node is drawn again.
    virtual void invalidateNode(uint32_t flags) = 0;

protected:
    virtual ~BitmapObserver() = default;
};

} // namespace player
