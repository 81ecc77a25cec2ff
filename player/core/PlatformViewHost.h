// What the platform player gives its player's views (CorePlayer::
// setPlatformViews): the host view's size, windowless presentation, the
// keyboard in full screen, the platform's cursor and the application
// descriptor's window settings. The defaults are a platform without a
// host view of its own: no size, no windowless compositing, the
// full-screen keyboard supported and escape leaving full screen, no
// cursor, no descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/VantelKey.h"

namespace player {

struct SRECT;

class PlatformViewHost {
public:
    virtual ~PlatformViewHost() = default;
    // The defaults, shared by every player that was given none.
    static PlatformViewHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static PlatformViewHost& host = *new PlatformViewHost;
        return host;
    }

    // The application descriptor's XML text; empty when there is none.
    virtual std::string applicationDescriptorText() const { return {}; }
    // Whether depth and stencil buffers can be had (the platform grants the
    // request).
    virtual bool depthAndStencilQuery(bool requested) const { return requested; }
    // The host view's size in pixels.
    virtual void hostPixelSize(int32_t& width, int32_t& height) const {
        width = 0;
        height = 0;
    }
    // Windowless compositing: the player presents its own rectangles.
    virtual bool compositesWindowless() const { return false; }
    virtual bool defersPresentation() const { return false; }
    virtual void presentWindowless(const SRECT* rects, int32_t count) {
        (void)rects;
        (void)count;
    }
    // Whether a frame without change shows the previous one again.
    virtual bool showsLastFrameAgain() const { return false; }
    // Keyboard interaction in full screen (this platform supports it).
    virtual bool supportsFullScreenKeyboard() const { return true; }
    virtual void fullScreenKeyboardChanged(bool locked) { (void)locked; }
    // The key that leaves full screen (escape).
    virtual bool isFullScreenExitKey(const VantelKey& key) const { return key.special && key.key == 19; }
    // The platform's cursor: kind (or shown 1 / hidden 0).
    virtual void setPlatformCursor(int32_t kind) { (void)kind; }
    // Whether the platform player shows cursors (this device has none).
    virtual bool supportsCursor() const { return false; }
};

} // namespace player
