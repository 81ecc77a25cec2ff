// The test player library as its executable hands it to the player.
#pragma once

#include "player/core/PlayerLibrary.h"

namespace player::testing {

const PlayerLibrary& playerTestLibrary();

} // namespace player::testing
