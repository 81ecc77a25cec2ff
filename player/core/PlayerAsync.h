// The player's message queue and job worker: what asynchronous work reaches
// of the player. Background threads post to it; the pump on the main
// thread delivers each message inside the player-entry protocol. The close
// and error states it asks about are the player's.
#pragma once

#include "player/core/PlayerPart.h"
#include "player/foundation/ASyncPlayer.h"

namespace player {

class PlayerAsync final : public PlayerPart, public ASyncPlayer {
public:
    PlayerAsync(CorePlayer& player, ASyncManager& manager) : PlayerPart(player), ASyncPlayer(manager) {}

    bool isClosing() const override;
    bool hasContentError() const override;
    // A close requested while a message was being processed; the pump
    // carries it out instead of delivering further.
    bool isClosePending() const override;
    void carryOutPendingClose() override;
    // Delivery runs inside the heap's part of the entry protocol.
    void enterAndDeliver(NetworkASyncMessageImpl* message, NetworkASync* sender) override;
    // The platform player's clock, and whether only the platform moves it.
    uint64_t clockMs() const override;
    bool clockIsVirtual() const override;
    // The base's clock, which the player's answers when its platform has
    // no clock of its own.
    uint64_t systemClockMs() const { return ASyncPlayer::clockMs(); }
};

// The player's part for code that holds the player but needs only its
// message queue, without the player's own header.
PlayerAsync& asyncOf(CorePlayer& player);

} // namespace player
