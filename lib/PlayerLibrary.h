// The player class library block with its manifest's names, as the
// executables that link the block hand it to the player.
#pragma once

#include "player/core/PlayerLibrary.h"

namespace player {

const PlayerLibrary& playerLibrary();

} // namespace player
