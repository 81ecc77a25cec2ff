#include "player/core/RootContentSandbox.h"

#include <filesystem>

#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player {

bool RootContentSandbox::apply(CorePlayer& player, ScriptPlayer* file) const {
    if (!file || file->securityContext() || file != player.rootPlayer() ||
        !player.settings().securityContexts() || empty())
        return false;
    std::string url = this->url;
    if (url.empty()) {
        const std::string name = std::filesystem::path(fileUrlToPath(file->url().url())).filename().string();
        if (sandbox == "remote")
            url = "http://remote.invalid/" + name;
        else if (sandbox == "application")
            url = "app:/" + name;
        else
            url = file->url().url();
    }
    file->setUrl(url);
    // Trusted as an administrator trusts a path in the player's settings.
    if (sandbox == "localTrusted")
        player.settings().securitySettings().adminTrustPaths.push_back(fileUrlToPath(url));
    int kind = (file->fileAttributes() & 0x1) ? kCreateLocalWithNetwork : kCreateLocalWithFile;
    if (sandbox == "localWithFile") kind = kCreateLocalWithFile;
    if (sandbox == "localWithNetwork") kind = kCreateLocalWithNetwork;
    SecurityContext* context = player.settings().securityContexts()->contextForUrl(
        file->url(), file->contentVersion(), file->madeForQl3(), kind, nullptr, 0, nullptr, true);
    if (sandbox == "runtime" && context && context->domain()) context->domain()->makeRuntime(nullptr);
    file->setSecurityContext(context);
    return true;
}

} // namespace player
