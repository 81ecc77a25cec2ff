// What the player floor asks of the view that shows the stage (the stage
// view, a floor above): its size, full-screen state and content size, and
// the notice that the stage has loaded.
#pragma once

#include "platform/host/coregraphics/Geometry.h"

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
    // The stage has loaded (told once, on the first tick with a host view).
    virtual void didLoad() = 0;
};

} // namespace ctshell
