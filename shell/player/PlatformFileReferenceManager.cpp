#include "shell/player/PlatformFileReferenceManager.h"

#include "shell/support/CTApplicationExtensions.h"

namespace ctshell {

int32_t PlatformFileReferenceManager::download(player::FileReference* record, const std::string& url,
                                               const std::string*) {
    // The record's previous file goes whatever the outcome.
    if (platformDownload(record, url) != 0) return -2;
    errorWithTitle(kAlertTitle, kAlertMessage, false);
    return 0;
}

} // namespace ctshell
