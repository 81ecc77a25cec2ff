// The platform-independent native window: its creation options, the player
// that owns it, its view and script object, and the call-back for when it
// has closed. The platform window completes it (bounds, showing, closing);
// the bounds setters here are built on its bounds slots.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/WindowInitOptions.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class CorePlayer;
class View;
class Window;

// Called when the window has closed.
using WindowCloseCallback = void (*)(Window* window);

// A window's rectangle in the platform window's units.
struct WindowBounds {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const WindowBounds&) const = default;
};

class Window : public WindowInitOptions {
public:
    // Default options; no script object until one is attached.
    Window(CorePlayer* player, View* view, WindowCloseCallback closeCallback);
    // Clears the fields, releases the view and the script object, and leaves
    // the options record with every option cleared.
    ~Window() override;

    virtual WindowBounds bounds() = 0;
    virtual void setBounds(const WindowBounds& bounds) = 0;
    // Each moves or sizes the window through bounds and setBounds: setX
    // and setY keep the size, setWidth and setHeight the origin.
    virtual void setX(int32_t x);
    virtual void setY(int32_t y);
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);
    // The platform's close, asked by script (nothing here), and whether the
    // window has closed.
    virtual void close() {}
    virtual bool closed() const { return false; }

    CorePlayer* player;
    HXgc::GCRCMember<View> view;
    HXgc::GCRCMember<qvmplus::ScriptObject> windowObject;
    WindowCloseCallback closeCallback;
    int32_t reserved = 0;
    // Both set at construction; the platform window gives their use.
    bool firstFlag = true;
    bool secondFlag = true;
};

} // namespace player
