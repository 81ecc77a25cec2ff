// The player's keys and keyboard focus (CoreFocus.cpp): the last key the
// view handled, the key state of the legacy key handlers, and the activity
// of the application and its windows, whose deactivation keeps a display
// list's focus for later and gives it to nothing.
#pragma once

#include <cstdint>

#include "player/core/PlayerPart.h"
#include "player/foundation/VantelKey.h"

namespace player {

class DisplayList;
class Window;

class PlayerKeyboard final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The last key the view handled, its content key code computed once.
    VantelKey& lastKey() { return lastKey_; }
    // Bit 0 while the key-down clip events run; bit 1, set by legacy
    // handlers, consumes the next key press.
    uint8_t keyState = 0;

    // The application became active or inactive: "activate" or
    // "deactivate" to their listeners, inside the entry protocol; nothing
    // without a stage or once the quit went out.
    void setApplicationActive(bool active, int32_t flag);
    // The window became active or inactive, inside the entry protocol: it
    // becomes the active window; on deactivation its display list saves
    // the focus (and drops it for content above version 10) and the
    // player forgets the window.
    void setWindowActive(Window* window, bool active);
    // The display list of the active window's view, else the stage's.
    DisplayList* activeWindowDisplayList() const;

private:
    VantelKey lastKey_{0, false, false, 0, 0, 0, 0, 0, 0, 0};
    uint8_t applicationActive_ = 1;
};

// The keys and focus of player, for code that needs nothing else of it.
PlayerKeyboard& keyboardOf(CorePlayer& player);

} // namespace player
