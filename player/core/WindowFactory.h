// What makes the view of a display list and the platform window that shows
// it: a toplevel's own factory, else the player's default one (the
// platform's). The player asks it when script opens a window onto a
// display list.
#pragma once

namespace player {

class CorePlayer;
class DisplayList;
class View;
class Window;
class WindowInitOptions;

class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    // A view of list for player, unreferenced (the window counts it); null
    // when none can be made.
    virtual View* createView(CorePlayer* player, DisplayList* list);
    // The platform window over view with the options (the defaults without
    // them), unreferenced; null when none can be made.
    virtual Window* createWindow(CorePlayer* player, View* view, const WindowInitOptions* options) = 0;
};

} // namespace player
