// The player's listener on the heap's memory status: each change reaches the
// quitting part (PlayerQuitting::memoryStatusChanged) with the new state
// (CorePlayer.cpp).
#pragma once

#include <cstdint>

#include "gc/OOMCallback.h"
#include "player/core/PlayerPart.h"

namespace player {

class PlayerMemoryStatus final : public PlayerPart, public HXgc::OOMCallback {
public:
    using PlayerPart::PlayerPart;

    void memoryStatusChange(int32_t from, int32_t to) override;
};

} // namespace player
