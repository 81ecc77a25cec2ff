// Scripted input lines handed to a player's core view as an attached mouse,
// keyboard and touch screen give them: the same records for every platform
// that plays an events file. A mouse line moves the pointer to its point
// first, then presses or releases; a touch line is one record of the view's
// touch input while the player takes touch points (the first finger down
// also moves and presses the mouse while touches map to the mouse), lines of
// a finger that is not down (or a begin of one that is) are dropped; a key
// line is the key of its key code (a special key where the code names one,
// the keypad's at the keypad location, else the character), a key down
// followed by the press it produced. Points are the stage's pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/uikit/ScriptedInput.h"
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
    void applyTouch(player::CorePlayer& player, player::View* view, const hostuikit::ScriptedEvent& event,
                    const Alive& alive);
    void applyKey(player::View* view, const hostuikit::ScriptedEvent& event, const Alive& alive);

    // The fingers down, in the order they went down; the first is the
    // primary touch.
    std::vector<int64_t> fingers_;
    // The modifier keys down (bits: shift, control, command, alt).
    uint8_t modifiers_ = 0;
};

} // namespace ctshell
