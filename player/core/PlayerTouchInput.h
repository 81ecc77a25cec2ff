// The player's touch input (CoreTouchInput.cpp): the script touch and
// gesture events with their weak targets, the drags of touch points, the
// multitouch input mode, whether touches map to the mouse and the gesture
// names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/PlayerPart.h"
#include "player/core/TouchInput.h"
#include "player/geometry/SPOINT.h"

namespace player {

class DisplayList;
class SObject;

class PlayerTouchInput final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // Targets the script touch events of one record at its point (view
    // pixels, truncated) and dispatches them, one phase bit at a time:
    // begin, proximity begin, proximity move, proximity end, move, end. The
    // hit node (or the stage) is the target. True when any event found a
    // listener; out receives the dispatch answer of the last event.
    static bool touchEvent(CorePlayer* player, DisplayList* list, const TouchEventData& touch, bool* out);
    // One gesture: a continuing phase goes to the target of the gesture's
    // begin while it lives, else the hit node (or the stage) becomes the
    // gesture's target. One event per phase bit (begin, update, end, all).
    static bool gestureEvent(CorePlayer* player, DisplayList* list, const GestureRecord& gesture, bool* out);
    // Made on first use; dropped with the player's content.
    TouchTargets& touchTargets();
    void dropTargets() { touchTargets_.reset(); }
    // Starts dragging node with the touch point (Sprite.startTouchDrag):
    // as startDrag, the drag kept in the point's state; false, doing
    // nothing, for a point that is not down.
    bool startTouchDrag(int32_t touchPointID, SObject* node, bool lockCenter, bool constrained, int32_t left,
                        int32_t top, int32_t right, int32_t bottom);
    // Moves the point's dragged node for the point at (view pixels), as
    // updateDrag does for the mouse; false when it did not move or the
    // point drags nothing. The mouse's own drag is left as it was.
    bool moveTouchDrag(int32_t touchPointID, SPOINT at);
    // Ends the point's drag, setting the drop target under the point; false
    // when it dragged nothing.
    bool stopTouchDrag(int32_t touchPointID);
    uint8_t multitouchInputMode() const { return multitouchMode_; }
    // False, changing nothing, for a mode other than none the platform
    // does not support.
    bool setMultitouchInputMode(uint8_t mode);
    // On a virtual device the mode is taken as it is and mirrored into the
    // platform globals.
    bool simulatesMultitouch() const;
    void storeSimulatedInputMode(uint8_t mode);
    // The player's gesture list (Multitouch.supportedGestures): made from
    // the platform's names on first use while gestures are supported, or as
    // set; empty while there is none.
    const std::vector<std::string>& supportedGestures();
    void setSupportedGestures(std::vector<std::string> names) { gestureNames_ = std::move(names); }
    bool mapTouchToMouse() const { return mapTouchToMouse_ != 0; }
    void setMapTouchToMouse(bool on) { mapTouchToMouse_ = on ? 1 : 0; }

private:
    // The touch point's drag stands in for the mouse's while fn runs.
    template <typename Fn>
    bool withTouchDrag(int32_t touchPointID, SPOINT at, Fn&& fn);

    std::unique_ptr<TouchTargets> touchTargets_;
    std::optional<std::vector<std::string>> gestureNames_;
    uint8_t multitouchMode_ = kMultitouchTouchPoint;
    uint8_t mapTouchToMouse_ = 1;
};

// The touch input of player, for code that needs nothing else of it.
PlayerTouchInput& touchInputOf(CorePlayer& player);

} // namespace player
