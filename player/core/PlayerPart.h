// What each of the player's host parts holds: the player it answers for. A
// part lives inside its player and goes with it.
#pragma once

namespace player {

class CorePlayer;

class PlayerPart {
public:
    explicit PlayerPart(CorePlayer& player) : player_(player) {}
    PlayerPart(const PlayerPart&) = delete;
    PlayerPart& operator=(const PlayerPart&) = delete;
    CorePlayer& player() const { return player_; }

protected:
    ~PlayerPart() = default;
    CorePlayer& player_;
};

} // namespace player
