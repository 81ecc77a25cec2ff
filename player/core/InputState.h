// What the player keeps of its input between events: the pointer, the weak
// targets of the mouse and touch events, the last key, the multitouch input
// mode, whether touches map to the mouse, and the gesture names. The player
// holds one; the input entry (player/core/input) keeps what the sources
// share besides (the fingers down, the modifier keys held).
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
    std::unique_ptr<TouchTargets> touchTargets;
    std::optional<std::vector<std::string>> gestureNames;
    VantelKey lastKey{0, false, false, 0, 0, 0, 0, 0, 0, 0};
    uint8_t multitouchMode = kMultitouchTouchPoint;
    uint8_t mapTouchToMouse = 1;
};

} // namespace player
