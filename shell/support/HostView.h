// What the player floor asks of the view that shows the stage (the stage
// view, a floor above): its size, full-screen state and content size, and
// the notice that the stage has loaded.
#pragma once

#include "host/coregraphics/Geometry.h"

namespace hostuikit {
class View;
}

namespace ctshell {

class HostView {
public:
    virtual ~HostView() = default;
    // The view's bounds size in points.
    virtual hostcg::Size boundsSize() const = 0;
    virtual bool isFullScreen() const = 0;
    // The size of the content the view shows, in points.
    virtual hostcg::Size contentSize() const = 0;
    virtual void setContentSize(hostcg::Size size) = 0;
    // The stage has loaded (told once, as the content starts or on the
    // first tick with a host view).
    virtual void didLoad() = 0;
    // The platform view that shows the stage (null: none). The stage
    // video's platform player puts its own view under it, in its superview,
    // and shows through the stage's layer while that is not opaque.
    virtual hostuikit::View* uiView() { return nullptr; }
    virtual void setLayerOpaque(bool opaque) { (void)opaque; }
    virtual bool isLayerOpaque() const { return true; }
    // The stage video's view, for the view's controller (null: none).
    virtual void setVideoView(hostuikit::View* view) { (void)view; }
    virtual hostuikit::View* videoView() const { return nullptr; }
};

} // namespace ctshell
