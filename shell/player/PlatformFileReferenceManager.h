// This platform's file-reference manager: everything as the player's, but a
// download, which the device cannot offer (no place to save to): the
// shell's error alert says so and nothing is fetched or written.
#pragma once

#include <string>

#include "player/net/files/FileReferenceManager.h"

namespace ctshell {

class PlatformFileReferenceManager final : public player::FileReferenceManager {
public:
    static constexpr const char* kAlertTitle = "Download Error";
    static constexpr const char* kAlertMessage = "File downloads not supported.";

    using player::FileReferenceManager::FileReferenceManager;
    // 0 once the alert is up; -2 when the URL does not resolve (no alert).
    int32_t download(player::FileReference* record, const std::string& url,
                     const std::string* defaultName) override;
};

} // namespace ctshell
