// The legacy Sound natives (class id 500) over the player's timelines, its
// sound host's global transform and its mixer.
#pragma once

namespace player {

// Fills the Sound row of the legacy dispatch table (before any player).
bool legacySoundNativesRegistered();

} // namespace player
