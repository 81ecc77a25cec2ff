// The player's mouse input (CoreMouseInput.cpp): the pointer state, the
// weak targets of the script mouse events and their dispatch, the roll-over
// test of a still pointer, the mouse drag of a display object with its drop
// target, and the hand-cursor choice.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/MouseInput.h"
#include "player/core/PlayerPart.h"
#include "player/geometry/SPOINT.h"

namespace player {

class DisplayList;
class SObject;

class PlayerMouseInput final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // Targets the script mouse events of one input of kind (MouseEventKind)
    // at (x, y), view pixels, and dispatches them: the hit node (or the
    // stage) is the target; over, out and roll events follow the change of
    // the node under the pointer. True when any event found a listener; out
    // receives the dispatch answer of a down or up event.
    static bool mouseEvent(CorePlayer* player, DisplayList* list, int32_t kind, int32_t x, int32_t y,
                           int32_t clickCount, bool* out);
    MouseInputState& state() { return mouse_; }
    const MouseInputState& state() const { return mouse_; }
    // Made on first use; targetsIfMade answers null before.
    MouseTargets& targets();
    MouseTargets* targetsIfMade() const { return targets_.get(); }
    // The handlers return at once while the player is busy.
    bool busy() const;
    // The over target is leaving the stage with leaving (it or an
    // ancestor): its path is kept for the out and roll-out events.
    void saveLeavingOverPath(SObject* leaving);
    // A "click" to node's object at the last pointer position.
    void focusClick(SObject* node);
    // Once per tick: the roll-over test at the last position, so that what
    // moved under a still pointer gets its over and out events. Nothing
    // before the first input.
    void retestRollover();
    // Forgets the hand-cursor answer remembered for the node under the
    // pointer, so that the cursor is chosen afresh (useHandCursor changed).
    void resetCursorChoice();

    // Starts dragging node (lockCenter: its registration point follows the
    // pointer); with constrained, the rectangle (twips of the parent, sides
    // in any order) bounds its position. One drag at a time.
    void startDrag(SObject* node, bool lockCenter, bool constrained, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);
    // Ends the drag (when one is active), setting the drop target.
    void stopDrag();
    // Moves the dragged node for the pointer at point (view pixels); true
    // when it moved.
    bool updateDrag(SPOINT point);
    // The dragged node's drop target: the node under the pointer without
    // the dragged one.
    void computeDropTarget();
    // The node the mouse drags (null without a drag), and the end of the
    // drag without a drop target.
    SObject* draggedNode() const;
    void clearDraggedNode();

    // Set while the mouse is captured (a drag or a selection).
    bool captured = false;

private:
    MouseInputState mouse_;
    std::unique_ptr<MouseTargets> targets_;
};

// The mouse input of player, for code that needs nothing else of it.
PlayerMouseInput& mouseInputOf(CorePlayer& player);

} // namespace player
