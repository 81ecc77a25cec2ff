// Security and settings: the security-context table with the security
// settings, the local-file protection and the application host it reads
// (CoreSharedObjectAccess.cpp), the settings manager
// and what the player keeps through it (the debugger's settings, the
// managers' reset), and the bitmap size limits by the root content's
// version (the bodies in CorePlayer.cpp and CoreViewServices.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/PlayerPart.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecuritySettings.h"

namespace player {

class ApplicationHost;
class SecurityPlayer;
class SettingsManager;

class PlayerSettings final : public PlayerPart {
public:
    explicit PlayerSettings(CorePlayer& player);
    ~PlayerSettings();

    // The security-context table, made with the player over its security
    // model's player and the application host, and taken down with the
    // player (the host outlives it).
    void makeSecurityTable(SecurityPlayer* security);
    void dropSecurityTable() { table_.reset(); }
    SecurityContextTable* securityContexts() const { return table_.get(); }
    SecurityContext* contextForUrlOrCreate(const UrlResolution& url, int apiLevel) {
        return table_ ? table_->contextForUrlOrCreate(url, apiLevel) : nullptr;
    }
    SecuritySettings& securitySettings() { return securitySettings_; }
    // Local-file protection: remote content may read no local file.
    bool localSecurityEnforced() const { return localEnforcement_.enforced(); }

    // The settings manager: made with the second half of construction,
    // told of the shutdown and dropped then.
    void makeManager();
    void dropManager();
    SettingsManager* manager() const { return manager_.get(); }
    // What a reset of all content does to the managers: each is reset and
    // the stored settings are dropped.
    void resetManagers();
    // The debugger's settings, read from and written to the settings
    // manager's "*" domain.
    struct DebuggerSettings {
        bool localhost = true;
        std::string machine;
        bool dontShow = true;
        bool listenForConnection = false;
        int32_t port = 0;
    };
    void loadDebuggerSettings(DebuggerSettings& settings);
    void saveDebuggerSettings(const DebuggerSettings& settings);

    // Bitmap sizes by the root content's version.
    bool bitmapSizeAllowed(int32_t width, int32_t height) const;
    int32_t maxBitmapDimension() const;

    // Whether content of that context may keep shared objects of other
    // sites (CoreSharedObjectAccess.cpp); the platform decides when the
    // configuration leaves it open.
    bool allowsForeignSharedObjects(const SecurityContext* context);

private:
    // The host the table's application and runtime policies ask: the
    // application's identity and storage as the player knows them.
    static std::unique_ptr<ApplicationHost> makeApplicationHost(CorePlayer& player);

    std::unique_ptr<ApplicationHost> applicationHost_;
    SecuritySettings securitySettings_;
    LocalSecurityEnforcement localEnforcement_;
    std::unique_ptr<SecurityContextTable> table_;
    std::unique_ptr<SettingsManager> manager_;
};

// The settings of player, for code that needs nothing else of it.
PlayerSettings& settingsOf(CorePlayer& player);

} // namespace player
