#include "player/core/PlayerLegacy.h"

#include "gc/GC.h"
#include "player/content/ScriptThread.h"
#include "player/core/ActionContext.h"
#include "player/core/CorePlayer.h"

namespace player {

PlayerLegacy::PlayerLegacy(CorePlayer& player, HXgc::GC* gc)
    : PlayerPart(player), LegacyPlayer(gc), registers_(gc), argumentCopies_(gc) {}

PlayerLegacy& legacyOf(CorePlayer& player) {
    return player.legacy();
}

CorePlayer* PlayerLegacy::playerOf(LegacyPlayer* legacy) {
    auto* part = dynamic_cast<PlayerLegacy*>(legacy);
    return part ? &part->player() : nullptr;
}

const SecurityContext* PlayerLegacy::currentSecurityContext() const {
    return player_.security_.currentContext();
}

const SecurityContext* PlayerLegacy::exchangeSecurityContext(const SecurityContext* context) {
    PlayerSecurity& security = player_.security_;
    const SecurityContext* previous = security.currentContext();
    security.setCurrentContext(const_cast<SecurityContext*>(context));
    return previous;
}

const SecurityContext* PlayerLegacy::currentLegacySecurityContext() const {
    const PlayerSecurity& security = player_.security_;
    return security.currentLegacyContext() ? security.currentLegacyContext() : security.currentContext();
}

int32_t PlayerLegacy::rootContentVersion() const {
    return player_.rootContentVersion();
}

int32_t PlayerLegacy::contentVersionOf(const SecurityContext* context) const {
    return context && context->version > 0 ? context->version : player_.rootContentVersion();
}

void PlayerLegacy::pushActionContext(ActionContext* frame) {
    currentFrame_ = frame;
    ++frameDepth_;
}

void PlayerLegacy::popActionContext() {
    ActionContext* frame = currentFrame_;
    if (!frame) return;
    currentFrame_ = frame->outer;
    if (frameDepth_ > 0) --frameDepth_;
    argumentCopies_.drop(uint32_t(frame->argumentCount));
    registers_.drop(frame->registerCount);
    delete frame;
    if (!currentFrame_) collector()->reapZeroCountTable(true);
}

bool PlayerLegacy::hasActionContext() const {
    return currentFrame_ != nullptr;
}

bool PlayerLegacy::actionContextExecuting() const {
    const ActionContext* frame = currentFrame_;
    return frame && frame->executing != 0;
}

int32_t PlayerLegacy::actionContextVersion() const {
    const ActionContext* frame = currentFrame_;
    return frame && frame->contentVersion ? frame->contentVersion : player_.rootContentVersion();
}

ScopeChainLink* PlayerLegacy::actionContextScopeLinks() const {
    const ActionContext* frame = currentFrame_;
    return frame ? frame->scope : nullptr;
}

void PlayerLegacy::constructPlacedClip(ScriptThread* timeline) {
    if (!timeline) return;
    timeline->fireEvent(clipevent::kConstruct, 0, false);
    player_.applyInitialValues(timeline);
}

ScriptAtom PlayerLegacy::nameToAtom(const char* text) {
    return textToNameAtom(text, player_.rootContentVersion());
}

ScriptObject* PlayerLegacy::createScriptObject(uint32_t capacity) {
    return LegacyPlayer::createScriptObject(capacity < 4 ? 4 : capacity);
}

double PlayerLegacy::soundBufferTime() const {
    return player_.sounds().bufferTime();
}

LegacyBoundFieldHost* PlayerLegacy::boundFieldHost() {
    return &player_.boundFields_;
}

LegacyBitmapHost* PlayerLegacy::legacyBitmapHost() {
    return &player_.legacyBitmaps_;
}

LegacyInputMethodHost* PlayerLegacy::inputMethodHost() {
    return &player_.inputMethods_;
}

LegacyIntervalHost* PlayerLegacy::legacyIntervalHost() {
    player_.intervals();
    return player_.intervals_.get();
}

SecurityPlayer* PlayerLegacy::securityPlayer() {
    return &player_.security_;
}

} // namespace player
