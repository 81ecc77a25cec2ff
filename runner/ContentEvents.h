// The scripted input of a played content file (--events FILE): the lines of
// the events file, released before the tick of their frame and handed to
// the player as the platform would hand them: mouse lines to the view of
// the stage (a headless view is attached when the session has none), their
// stage points mapped into view pixels, touch lines to the view's touch
// input (the first finger down also as the mouse), key lines to its key
// input, the activation lines to the application's activity (each change
// once, as the shell's application resigns and becomes active), the
// background and foreground lines to the player's life cycle (as the
// shell's: off screen and in the background, paused; then back on screen
// and resumed), and the network lines to the device's reachability, which the player's network
// detector (made on the first such line) hears on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/uikit/ScriptedInput.h"
#include "shell/player/PlayerInstanceManager.h"
#include "shell/view/CTScriptedInput.h"

namespace player {

class ContentSession;
class NetworkDetector;
class HeadlessView;
class View;

class ContentEvents {
public:
    // The events of the file; null with the reason (naming the line) in
    // error.
    static std::unique_ptr<ContentEvents> load(const std::string& path, std::string& error);
    ~ContentEvents();

    // The view the mouse lines go to: the session's headless view, else one
    // of the stage's size attached now (drawn after each tick from then
    // on). Null once the player went.
    View* attach(ContentSession& session);
    // Before the tick of frame (0 the first): its lines, in file order.
    void release(ContentSession& session, uint64_t frame);
    // Mouse input at a point of the view in its pixels, as an attached
    // mouse gives it (a mouse line, or a window's pointer): the pointer
    // moves there, then a down or up (kind MouseDown, MouseUp) happens.
    static void sendMouse(ContentSession& session, View* view, hostuikit::ScriptedEvent::Kind kind, int32_t x,
                          int32_t y);

private:
    explicit ContentEvents(hostuikit::ScriptedInput input);
    void apply(ContentSession& session, const hostuikit::ScriptedEvent& event);
    void applyNetworkChange(ContentSession& session);

    hostuikit::ScriptedInput input_;
    // Between a deactivate line and the next activate line.
    bool resigned_ = false;
    // Between a background line and the next foreground line, with the
    // shell's rules for the player's life cycle (made on the first line).
    bool background_ = false;
    std::unique_ptr<ctshell::PlayerInstanceManager> lifeCycle_;
    std::unique_ptr<HeadlessView> view_;
    std::unique_ptr<NetworkDetector> detector_;
    // The mouse, touch and key lines, as the platforms hand them to a view.
    ctshell::CTScriptedInput lines_;
};

} // namespace player
