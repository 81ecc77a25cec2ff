#include "player/security/SecurityContextScope.h"

#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayer.h"

namespace player {

void SecurityContextScope::enter(SecurityPlayer* player, SecurityContext* context) {
    if (!player || !context || active_) return;
    SecurityContext* current = player->currentContext();
    if ((context->openTarget && current) || context == current) return;
    SecurityContext* legacy = context;
    if (context->cloned && !player->buildingGlobalObject() && current) {
        SandboxDomain* currentDomain = current->domain();
        if (currentDomain == context->domain()) {
            if (current->version >= contentversion::kExactDomainMatching) return;
            legacy = current;
        }
    }
    player_ = player;
    savedContext_ = current;
    savedLegacyContext_ = player->currentLegacyContext();
    player->setCurrentContext(context);
    player->setCurrentLegacyContext(legacy);
    active_ = true;
}

SecurityContextScope::~SecurityContextScope() {
    if (!active_) return;
    player_->setCurrentContext(savedContext_);
    player_->setCurrentLegacyContext(savedLegacyContext_);
    active_ = false;
}

NoSecurityContextScope::NoSecurityContextScope(SecurityPlayer* player)
    : player_(player), saved_(player ? player->currentContext() : nullptr) {
    if (player_) player_->setCurrentContext(nullptr);
}

NoSecurityContextScope::~NoSecurityContextScope() {
    if (player_) player_->setCurrentContext(saved_);
}

ReportingFlagScope::ReportingFlagScope(SecurityPlayer* player, bool value)
    : saved_(player ? player->reportsViolations() : false), player_(player) {
    if (player_) player_->setReportsViolations(value);
}

ReportingFlagScope::~ReportingFlagScope() {
    if (player_) player_->setReportsViolations(saved_);
}

DialogFlagScope::DialogFlagScope(SecurityPlayer* player, bool value)
    : saved_(player ? player->allowsSecurityDialogs() : false), player_(player) {
    if (player_) player_->setAllowsSecurityDialogs(value);
}

DialogFlagScope::~DialogFlagScope() {
    if (player_) player_->setAllowsSecurityDialogs(saved_);
}

SettingsScope::SettingsScope(SecurityPlayer* player) : player_(player) {
    if (!player_) return;
    SecurityContextTable* table = player_->securityTable();
    scope_.enter(player_, table ? table->settingsContext() : nullptr);
    player_->pushSettingsCallFrame();
}

SettingsScope::~SettingsScope() {
    // The call frame goes first, then the member scope restores the contexts.
    if (player_) player_->popSettingsCallFrame();
}

} // namespace player
