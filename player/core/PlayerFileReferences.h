// The player's file references: the file-reference manager, made on first
// use, the load and save transfers under way, and the platform's file
// dialogs (ensureFileReferenceManager in CorePlayer.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "player/core/FileDialogs.h"
#include "player/core/PlayerPart.h"

namespace player {

class CorePlayer;
class PlayerService;

class PlayerFileReferences final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The file-reference manager (the services' fileReferences slot), made
    // by the player's makeFileReferenceManager on first use; null when the
    // player makes none or is closing.
    PlayerService* ensureFileReferenceManager();
    // Load and save workers count themselves here while they run (any
    // thread).
    void noteFileTransfer(int32_t delta) { fileTransfers_.fetch_add(delta, std::memory_order_relaxed); }
    // The platform's file dialogs (FileDialogHost::none() until the
    // platform player gives its own; not owned).
    FileDialogHost& fileDialogs() const { return *fileDialogs_; }
    void setFileDialogs(FileDialogHost* dialogs) {
        fileDialogs_ = dialogs ? dialogs : &FileDialogHost::none();
    }

private:
    std::atomic<int32_t> fileTransfers_{0};
    FileDialogHost* fileDialogs_ = &FileDialogHost::none();
};

// The player's file references, for code that needs no more of the player.
PlayerFileReferences& fileReferencesOf(CorePlayer& player);

} // namespace player
