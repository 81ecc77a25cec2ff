// The glue between the stage view's touches and the player core: the view
// hands over a double click, a mouse action made from the mouse touch, a
// touch record and a gesture record; the glue checks the player's input
// settings (the multitouch input mode, mapTouchToMouse), enters the player
// and passes them to the core's view of the content.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/TouchInput.h"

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

// The core's inputs the glue feeds: the player's view (CTInputGlue makes
// one over the view of the player's main display list), or a test's.
class CTCoreInput {
public:
    virtual ~CTCoreInput() = default;
    // Inside the player entry of the caller.
    virtual void mouseMove(int32_t x, int32_t y, bool force) = 0;
    virtual void touch(const player::TouchEventData& touch) = 0;
    virtual void gesture(const player::GestureRecord& gesture) = 0;
    // These enter the player themselves.
    virtual void mouseDown(int32_t x, int32_t y, int32_t clickCount) = 0;
    virtual void mouseUp(int32_t x, int32_t y, int32_t clickCount) = 0;
    virtual void doubleClick(int32_t x, int32_t y, int32_t clickCount) = 0;
};

class CTInputGlue : public CTStageInput {
public:
    // core: the inputs to feed; null for the player's own view.
    explicit CTInputGlue(CTPlayer* player = nullptr, CTCoreInput* core = nullptr)
        : player_(player), core_(core) {}
    void setPlayer(CTPlayer* player) { player_ = player; }
    CTPlayer* player() const { return player_; }

    void handleDoubleClick(float x, float y) override;
    void handleMouseFromTouch(int kind, float x, float y) override;
    // Only in the touch-point input mode.
    void handleTouch(const player::TouchEventData& touch) override;
    // Only in the gesture input mode. A begin or an all (a gesture that
    // begins here) finds its target; every other phase keeps the target
    // the gesture began on.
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
    // Runs work inside the player's entry protocol; its answer, or false
    // when the player could not be entered.
    template <class Work>
    bool entered(Work&& work);
    // core_, or the player's view held in own; null when there is none.
    CTCoreInput* input(std::unique_ptr<CTCoreInput>& own) const;

    CTPlayer* player_;
    CTCoreInput* core_;
};

} // namespace ctshell
