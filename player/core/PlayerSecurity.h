// The player as its security model sees it: the current contexts the
// scopes set and the flags of reports and dialogs (the state the model
// keeps here), and the player's services the model asks for: the modal
// wait of a settings request, the settings code's call frame, policy files
// and the synchronous URL check.
#pragma once

#include <string>

#include "player/core/PlayerPart.h"
#include "player/security/SecurityPlayer.h"

namespace player {

class PlayerSecurity final : public PlayerPart, public SecurityPlayer {
public:
    using PlayerPart::PlayerPart;

    // The player a check or scope was made for: the owner of the part.
    static CorePlayer* playerOf(SecurityPlayer* player);

    bool isClosingOrStopped() const override;
    // The debugger interface is the platform player's.
    bool debuggerAttached() const override;
    void reportSecurityViolation(int code, const std::string& first, const std::string& second) override;
    void noteLocalSecurityDialog(const std::string& accessorPath, const std::string* target,
                                 bool targetIsFile) override;
    // The root content's context.
    SecurityContext* rootContext() const override;
    // The security model's waits (a settings request) are the player's own.
    void enterModalWait() override;
    void leaveModalWait() override;
    // The settings code's own frame.
    void pushSettingsCallFrame() override;
    void popSettingsCallFrame() override;
    // Recorded for the player's policy-file manager and handed to its
    // provider (ScriptAccess.cpp).
    void loadPolicyFile(const std::string& url, SecurityContext* context) override;
    // The player's URL check, answered now (UrlChecks.cpp).
    int checkUrlSecurityNow(SecurityContext* context, const std::string& url) override;
};

// The security part of a player, or null without one: for code that holds
// the player but needs only its security model, without the player's own
// header.
PlayerSecurity* securityOf(CorePlayer* player);

} // namespace player
