// Whether content may keep local shared objects of other sites: always for
// privileged, local and application content; otherwise as the
// administrator's ThirdPartyStorage setting says, then the user's
// "allowThirdPartyLSOAccess" setting, then the platform.
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SettingsManager.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

// The application's identity as the VM core holds it once the application
// has started, and the file service's application-support folder, under
// which each application keeps its "ID[.PUBLISHER]/Local Store".
class CoreApplicationHost final : public ApplicationHost {
public:
    explicit CoreApplicationHost(CorePlayer& player) : player_(player) {}

    std::string applicationId() const override {
        const PlayerQvmCore* core = playerCore();
        return core ? text(core->applicationId()) : std::string();
    }
    std::string publisherId() const override {
        const PlayerQvmCore* core = playerCore();
        return core ? text(core->publisherId()) : std::string();
    }
    std::string storageRoot() const override {
        VantelFileString folder;
        CTFileManager* files = player_.fileManager();
        return files && files->getApplicationSupportFolder(&folder) ? folder.utf8() : std::string();
    }
    bool playerStopped() const override { return player_.security().isClosingOrStopped(); }

private:
    const PlayerQvmCore* playerCore() const { return dynamic_cast<const PlayerQvmCore*>(player_.vmCore()); }
    static std::string text(qvmplus::String* s) {
        return s ? std::string(qvmplus::UTF8StringCopy(s).c_str()) : std::string();
    }

    CorePlayer& player_;
};

} // namespace

std::unique_ptr<ApplicationHost> PlayerSettings::makeApplicationHost(CorePlayer& player) {
    return std::make_unique<CoreApplicationHost>(player);
}

bool PlayerSettings::allowsForeignSharedObjects(const SecurityContext* context) {
    if (context) {
        if (context->isDomainPrivileged() || context->effectiveUrl().isFile()) return true;
        const SandboxDomain* domain = context->domain(0);
        if (domain && (domain->isApplication() || domain->hasTrustFlag())) return true;
    }
    constexpr uint8_t kStorageAllowed = 1, kStorageRefused = 2;
    const uint8_t configured = player_.globals() ? player_.globals()->settings.thirdPartyStorage : 0;
    if (configured == kStorageAllowed) return true;
    if (configured != kStorageRefused) {
        SettingsManager* store = manager();
        // The setting's default is true.
        if (!store || store->getBoolSetting("allowThirdPartyLSOAccess")) return true;
    }
    return player_.platformAllowsForeignSharedObjects(context);
}

} // namespace player
