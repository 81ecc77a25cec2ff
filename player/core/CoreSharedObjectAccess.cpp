// Whether content may keep local shared objects of other sites: always for
// privileged, local and application content; otherwise as the
// administrator's ThirdPartyStorage setting says, then the user's
// "allowThirdPartyLSOAccess" setting, then the platform.
#include "player/core/CorePlayer.h"
#include "player/core/SettingsManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

bool CorePlayer::allowsForeignSharedObjects() {
    return allowsForeignSharedObjectsFor(rootSecurityContext());
}

bool CorePlayer::allowsForeignSharedObjectsFor(const SecurityContext* context) {
    if (context) {
        if (context->isDomainPrivileged() || context->effectiveUrl().isFile()) return true;
        const SandboxDomain* domain = context->domain(0);
        if (domain && (domain->isApplication() || domain->hasTrustFlag())) return true;
    }
    constexpr uint8_t kStorageAllowed = 1, kStorageRefused = 2;
    const uint8_t configured = globals() ? globals()->settings.thirdPartyStorage : 0;
    if (configured == kStorageAllowed) return true;
    if (configured != kStorageRefused) {
        SettingsManager* store = settings();
        // The setting's default is true.
        if (!store || store->getBoolSetting("allowThirdPartyLSOAccess")) return true;
    }
    return platformAllowsForeignSharedObjects(context);
}

} // namespace player
