// The glue between the stage view's touches and the player: the view hands
// over its touch records, the hover of a touch, the loss of its touches and
// its gesture records; the glue translates each into the player's
// InputEvent and hands it to the player's input entry (PlayerInput), which
// decides which touch is primary and the mouse, checks the player's input
// settings (the multitouch input mode, mapTouchToMouse), counts the clicks
// and keeps a gesture with its target.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/TouchInput.h"
#include "player/core/input/InputEvent.h"

namespace ctshell {

class CTPlayer;

// A float coordinate as the core's integer: truncated toward zero, clamped
// to the int32_t range; NaN gives 0.
int32_t truncateCoordinate(double value);

// What the stage view hands its touches and gestures to.
class CTStageInput {
public:
    virtual ~CTStageInput() = default;
    // A touch's record, in the player's pixels; its phase bits say whether
    // it begins, moves or ends (a record with none is nothing). mayHover: a
    // touch that begins may first be offered as a hover, so the press it
    // gives as the mouse waits for its end or its hover.
    virtual void handleTouch(const player::TouchEventData& touch, bool mayHover = false) = 0;
    // The hover time of the touch id ran out: its held press is dropped.
    virtual void handleHover(int32_t id) = 0;
    // The view dropped every touch it tracked without their ends.
    virtual void handleTouchesLost() = 0;
    // Sets the record's continuing flag before it goes on.
    virtual void handleGesture(player::GestureRecord& gesture) = 0;
};

// Where the glue's events go: the player's input entry over the view of
// its main display list, or a test's.
class CTCoreInput {
public:
    virtual ~CTCoreInput() = default;
    virtual void send(const player::InputEvent& event) = 0;
};

class CTInputGlue : public CTStageInput {
public:
    // core: the inputs to feed; null for the player's own view.
    explicit CTInputGlue(CTPlayer* player = nullptr, CTCoreInput* core = nullptr)
        : player_(player), core_(core) {}
    void setPlayer(CTPlayer* player) { player_ = player; }
    CTPlayer* player() const { return player_; }

    void handleTouch(const player::TouchEventData& touch, bool mayHover = false) override;
    void handleHover(int32_t id) override;
    void handleTouchesLost() override;
    void handleGesture(player::GestureRecord& gesture) override;

    // The core's keyboard-state questions: this device reports no modifier
    // (16 shift, 17 control, 18 alt) down and no lock (20, 144) on.
    static bool isModifierKeyDown(int32_t keyCode, bool flag) {
        (void)keyCode;
        (void)flag;
        return false;
    }
    static bool isKeyToggled(int32_t keyCode, bool flag) {
        (void)keyCode;
        (void)flag;
        return false;
    }

private:
    void send(const player::InputEvent& event);

    CTPlayer* player_;
    CTCoreInput* core_;
};

} // namespace ctshell
