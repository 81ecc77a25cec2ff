// The display node that owns a graphics command list, as the list sees it:
// told when a record is appended, asked for its content version, its 3-D
// path and the collector its memory is charged to. The display list's nodes
// implement it.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace HXgc {
class GC;
}

namespace player {

class BitmapObserver;

class CommandListOwner {
public:
    // ORs change flags into the node and propagates the change.
    virtual void invalidate(uint32_t flags) = 0;
    // Drops the node's cached per-kind content.
    virtual void freeContent() = 0;
    // The content version of the movie that defined the node (22 unknown).
    virtual int32_t contentVersion() const = 0;
    // Whether the node is drawn through the 3-D path without a cached
    // rendering; the list then calls markThreeDChanged.
    virtual bool uses3DPath() const = 0;
    // Sets the given flag in the flags of the node's 3-D record.
    virtual void markThreeDChanged(uint32_t flag) = 0;
    // The node as a viewer of the bitmaps its bitmap fills draw.
    virtual BitmapObserver* bitmapObserver() = 0;
    // The collector of the memory block that holds the node, or null.
    virtual HXgc::GC* collector() const = 0;
    // The node's shape drawing in bounds-only mode: the union of the bounds
    // of every fill it built from the list (empty when none).
    virtual SRECT graphicsFillBounds() = 0;
    // The GPU renderer of the node's player drops what it cached.
    virtual void gpuCacheDropped() {}

protected:
    virtual ~CommandListOwner() = default;
};

} // namespace player
