// The glue between the stage view's touches and the player: the view hands
// over a double click, a mouse action made from the mouse touch, a touch
// record and a gesture record; the glue translates each into the player's
// InputEvent and hands it to the player's input entry (PlayerInput), which
// checks the player's input settings (the multitouch input mode,
// mapTouchToMouse), counts the clicks and keeps a gesture with its target.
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
    // The kinds of handleMouseFromTouch.
    enum MouseKind { kMouseBegan = 0, kMouseEnded = 1, kMouseMoved = 2 };

    virtual ~CTStageInput() = default;
    // Points in the player's pixels.
    virtual void handleDoubleClick(float x, float y) = 0;
    virtual void handleMouseFromTouch(int kind, float x, float y) = 0;
    virtual void handleTouch(const player::TouchEventData& touch) = 0;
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

    // Nothing: the player counts the clicks of the mouse touch itself.
    void handleDoubleClick(float x, float y) override;
    void handleMouseFromTouch(int kind, float x, float y) override;
    void handleTouch(const player::TouchEventData& touch) override;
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
