// The security model's part of the player: its waits and call frames are
// the player's own.
#include "player/core/PlayerSecurity.h"

#include "player/core/ActionContext.h"
#include "player/core/CorePlayer.h"

namespace player {

PlayerSecurity* securityOf(CorePlayer* player) {
    return player ? &player->security() : nullptr;
}

CorePlayer* PlayerSecurity::playerOf(SecurityPlayer* player) {
    auto* part = dynamic_cast<PlayerSecurity*>(player);
    return part ? &part->player() : nullptr;
}

bool PlayerSecurity::isClosingOrStopped() const {
    return player_.closing();
}

bool PlayerSecurity::debuggerAttached() const {
    return player_.tracing().debugger().securityDebuggerAttached();
}

void PlayerSecurity::reportSecurityViolation(int code, const std::string& first, const std::string& second) {
    player_.tracing().debugger().reportSecurityViolation(code, first, second);
}

void PlayerSecurity::noteLocalSecurityDialog(const std::string& accessorPath, const std::string* target,
                                             bool targetIsFile) {
    player_.tracing().debugger().noteLocalSecurityDialog(accessorPath, target, targetIsFile);
}

SecurityContext* PlayerSecurity::rootContext() const {
    return player_.rootSecurityContext();
}

void PlayerSecurity::enterModalWait() {
    player_.scriptClock().beginModalWait();
}

void PlayerSecurity::leaveModalWait() {
    player_.scriptClock().endModalWait();
}

void PlayerSecurity::pushSettingsCallFrame() {
    player_.legacy().pushActionContext(new ActionContext(&player_, 0));
}

void PlayerSecurity::popSettingsCallFrame() {
    player_.legacy().popActionContext();
}

} // namespace player
