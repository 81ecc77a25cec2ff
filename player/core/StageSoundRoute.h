// The way a sound of the stage's owner (a stream's direct sound, the
// microphone's loopback) goes into the player's mix.
#pragma once

namespace player {

class CorePlayer;
struct StreamMixerRoute;

// Fills route with the player's mix and mixer player, its root content's
// security context and version; false when the player has no mix or no
// mixer player to play through.
bool stageSoundRoute(CorePlayer* player, StreamMixerRoute* route);

} // namespace player
