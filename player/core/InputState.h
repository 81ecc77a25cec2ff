// What the player keeps of its key input between events: the last key (the
// mouse side is the part PlayerMouseInput, the touch side PlayerTouchInput).
// The player holds one; the input entry (player/core/input) keeps what the
// sources share besides (the fingers down, the modifier keys held).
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
    VantelKey lastKey{0, false, false, 0, 0, 0, 0, 0, 0, 0};
};

} // namespace player
