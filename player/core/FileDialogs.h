// What the player's file dialogs take and give: the filters an open dialog
// offers, and the destination a save dialog chose.
#pragma once

#include <cstdint>
#include <string>

namespace player {

struct FileDialogFilter {
    std::string description;
    // A pattern list such as "*.jpg;*.png", passed on unchanged.
    std::string extension;
    std::string macType;
};

// The file a save dialog chose: its path and the platform's handle of it.
struct ChosenFile {
    std::string path;
    int32_t handle = 0;
};

} // namespace player
