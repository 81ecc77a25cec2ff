// The off-screen surface of a node's device text (a text field's or a text
// line's): the pixels the text is drawn into and the bitmap that paints
// them through the node. While it exists it is an entry of the player's
// surface memory list, touched whenever it is drawn, so that one no frame
// drew for longer than the list's age limit is purged with the cached
// surfaces: the pixels and the bitmap go, and so do the node's edges that
// paint the bitmap; the next drawing makes them again.
#pragma once

#include <cstdint>
#include <memory>

namespace hostcg {
class BitmapContext;
}

namespace player {
class SBitmapCore;
class SObject;
class SurfaceOwnerTag;
} // namespace player

namespace player::richtext {

class OffscreenTextSurface {
public:
    OffscreenTextSurface();
    ~OffscreenTextSurface();
    OffscreenTextSurface(const OffscreenTextSurface&) = delete;
    OffscreenTextSurface& operator=(const OffscreenTextSurface&) = delete;

    // The surface of width x height pixels for drawing node's text this
    // frame: the one kept when its size is the same (cleared to
    // transparent), else a new one; null when none can be made.
    hostcg::BitmapContext* prepare(SObject* node, int32_t width, int32_t height);
    hostcg::BitmapContext* pixels() const { return surface_.get(); }
    // The bitmap that paints the pixels (made by the painting code).
    std::unique_ptr<SBitmapCore>& bitmap() { return bitmap_; }
    // Only the pixels go (the bitmap stays with the node's fill).
    void releasePixels();
    // The pixels and the bitmap go; the caller frees the node's edges.
    void release();

private:
    friend class TextSurfaceTag;
    // The memory list took the entry: the node's edges, the bitmap and
    // the pixels go.
    void purged();
    int64_t byteSize() const;

    std::unique_ptr<hostcg::BitmapContext> surface_;
    std::unique_ptr<SBitmapCore> bitmap_;
    SurfaceOwnerTag* tag_ = nullptr;
    SObject* node_ = nullptr;
};

} // namespace player::richtext
