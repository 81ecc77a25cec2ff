// What the player keeps of its mouse and key input between events: the
// pointer, the weak targets of the mouse events and the last key (the touch
// side is the part PlayerTouchInput). The player holds one; the input entry
// (player/core/input) keeps what the sources share besides (the fingers
// down, the modifier keys held).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/MouseInput.h"
#include "player/core/TouchInput.h"
#include "player/foundation/VantelKey.h"

namespace player {

struct InputState {
    MouseInputState mouse;
    // Made on first use.
    std::unique_ptr<MouseTargets> mouseTargets;
    VantelKey lastKey{0, false, false, 0, 0, 0, 0, 0, 0, 0};
};

} // namespace player
