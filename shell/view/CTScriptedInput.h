// Scripted input lines handed to a player as an attached mouse, keyboard and
// touch screen give them: the same records for every platform that plays an
// events file. Each mouse, touch and key line becomes one InputEvent for the
// player's input entry (PlayerInput), which applies the rules they share;
// only the soft keyboard's lines go to the view directly. Points are the
// stage's pixels, mapped into the view's.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/uikit/ScriptedInput.h"
#include "player/geometry/SPOINT.h"

namespace player {
class CorePlayer;
class DisplayList;
class View;
} // namespace player

namespace ctshell {

class CTScriptedInput {
public:
    // Whether the player is still there after a call into it.
    using Alive = std::function<bool()>;

    // A mouse, touch or key line applied to view; false for a line of
    // another kind, which is left to the caller.
    bool apply(player::CorePlayer& player, player::View* view, const hostuikit::ScriptedEvent& event,
               const Alive& alive);
    // Mouse input at a point of the view in its pixels: the pointer moves
    // there, then a down or up (kind MouseDown, MouseUp) happens.
    static void sendMouse(player::CorePlayer& player, player::View* view, hostuikit::ScriptedEvent::Kind kind,
                          int32_t x, int32_t y, const Alive& alive);
    // A stage point (pixels) in view pixels, through the list's stage matrix.
    static player::SPOINT viewPointOf(const player::DisplayList* list, double x, double y);

private:
    static void applyTouch(player::CorePlayer& player, player::View* view,
                           const hostuikit::ScriptedEvent& event);
    static void applyKey(player::CorePlayer& player, player::View* view,
                         const hostuikit::ScriptedEvent& event);
};

} // namespace ctshell
