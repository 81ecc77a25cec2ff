// The one way input enters the player. Every source (the desktop window,
// the shell's touch tracking, an events file, the shell's scripted input)
// translates what it receives into an InputEvent and hands it to the
// player's PlayerInput, which enters the player once per event and applies
// the rules every source shares:
//   - a press or a release first moves the pointer to its point (a move to
//     where the pointer is is dropped, so that it does not end a double
//     click); the release leaves the counting of clicks to the player: a
//     second release on the clicked node within 500 ms of the first is a
//     double click while the node enables them;
//   - a finger is down from its begin to its end (other records of it are
//     dropped); the first finger down on an empty view is the primary
//     touch until it ends (no other becomes primary before every finger is
//     up); touch records reach the player in the touch-point input mode;
//   - the primary touch is also the mouse while touches map to the mouse:
//     after its record, its begin presses, its moves move and its end
//     releases; a press the platform holds back for a hover goes at the
//     end unless the hover came;
//   - a gesture that begins (phase begin or all) finds its target, every
//     other phase stays with it; gestures reach the player in the gesture
//     input mode;
//   - a key is the special key its code names (else its character), the
//     modifier keys are held from their down to their up, and a key down is
//     followed by the press it produced;
//   - the soft keyboard's coming and going goes to the focus;
// then the view's handlers do the hit testing and the dispatch.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "player/core/PlayerService.h"
#include "player/core/input/InputEvent.h"
#include "player/foundation/VantelKey.h"

namespace player {

class CorePlayer;
class View;

class PlayerInput : public PlayerService {
public:
    explicit PlayerInput(CorePlayer& player) : player_(player) {}

    // The player's entry, made on first use; the player owns it.
    static PlayerInput& of(CorePlayer& player);

    // Hands event to view (null: the view of the player's main display
    // list), entering the player once. True when the input reached a
    // listener or changed what the pointer is over; false when it was
    // dropped or the player could not be entered (it may be gone then).
    bool send(const InputEvent& event, View* view = nullptr);

    // The fingers down in the order they went down, and the primary one
    // (none once it has ended while others are still down).
    const std::vector<int32_t>& fingersDown() const { return fingers_; }
    std::optional<int32_t> primaryFinger() const { return primary_; }
    // The source lost its touches (the platform took them all back, or
    // their ends never came): none is down now.
    void forgetTouches();

    // The platform's key record of a script key code and character.
    static VantelKey keyRecord(int32_t keyCode, int32_t charCode);

    void reset() override;

private:
    bool dispatch(View& view, InputEvent& event);
    bool pointer(View& view, InputEvent::Kind kind, int32_t x, int32_t y);
    bool touch(View& view, InputEvent& event);
    TouchEventData touchRecord(const InputEvent& event) const;
    bool gesture(View& view, InputEvent& event);
    bool key(View& view, const InputEvent& event);
    bool softKeyboard(View& view, const InputEvent& event);

    CorePlayer& player_;
    std::vector<int32_t> fingers_;
    std::optional<int32_t> primary_;
    // The primary touch's press waits for its end.
    bool pressHeld_ = false;
    // The modifier keys down (InputEvent::Modifier bits).
    uint8_t modifiers_ = 0;
};

} // namespace player
