// Content errors and quitting: the content-error flag (the legacy machine
// keeps it), the quit command it sends once outside script, the script
// system's exit request with its status, and the heap's memory states that
// flag an error (the bodies in CorePlayer.cpp).
#pragma once

#include <cstdint>

#include "player/core/PlayerPart.h"

namespace player {

class PlayerQuitting final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    void flagContentError();
    bool contentError() const;
    // The content-error flag, outside timer call-backs; the first time it is
    // found set outside script, "ZSCommand:quit" goes to the platform.
    bool isQuitRequested();
    void setTimerDispatch(bool on) { timerDispatch_ = on ? 1 : 0; }
    // The quit command went out: input is no longer handled.
    bool quitIssued() const { return quitIssued_ != 0; }
    // The script system's exit: an orderly quit; the platform ends the
    // process with the status once the player is shut down.
    void requestExit(int32_t status);
    bool exitRequested() const { return exitRequested_ != 0; }
    int32_t exitStatus() const { return exitStatus_; }
    // The heap's status changes (told through the player's listener);
    // state 3 (aborted) flags a content error.
    void memoryStatusChanged(int32_t state);

private:
    uint8_t quitIssued_ = 0;
    uint8_t timerDispatch_ = 0;
    uint8_t exitRequested_ = 0;
    int32_t exitStatus_ = 0;
};

// The quit state of player, for code that needs nothing else of it.
PlayerQuitting& quittingOf(CorePlayer& player);

} // namespace player
