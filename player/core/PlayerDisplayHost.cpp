// The display nodes' host: the small answers that read the player's state
// directly. The others sit beside the player's code of their topic.
#include "player/core/PlayerDisplayHost.h"

#include "player/core/CorePlayer.h"

namespace player {

CorePlayer* PlayerDisplayHost::playerOf(DisplayHost* host) {
    auto* part = dynamic_cast<PlayerDisplayHost*>(host);
    return part ? &part->player() : nullptr;
}

const CorePlayer* PlayerDisplayHost::playerOf(const DisplayHost* host) {
    auto* part = dynamic_cast<const PlayerDisplayHost*>(host);
    return part ? &part->player() : nullptr;
}

bool PlayerDisplayHost::contentError() const {
    return player_.quitting().contentError();
}

void PlayerDisplayHost::setContentError(bool on) {
    player_.legacy_.setContentError(on);
}

bool PlayerDisplayHost::closing() const {
    return player_.closing();
}

int32_t PlayerDisplayHost::rootContentVersion() const {
    return player_.rootContentVersion();
}

void PlayerDisplayHost::setDisplayProperty(SObject* node, int32_t index, double value) {
    player_.legacy().setDisplayProperty(node, index, value);
}

int32_t PlayerDisplayHost::renderMode() const {
    return player_.renderMode();
}

void PlayerDisplayHost::deleteTimeline(DisplayTimeline* timeline) {
    player_.deleteTimeline(timeline);
}

TimelineFactory* PlayerDisplayHost::timelineFactory() const {
    return player_.timelineFactory();
}

DisplayList* PlayerDisplayHost::mainDisplayList() const {
    return player_.stage_;
}

void PlayerDisplayHost::setUnloadPending() {
    player_.legacy_.setUnloadPending();
}

uintptr_t PlayerDisplayHost::nameToAtom(const std::string& text) {
    return player_.legacy().nameToAtom(text.c_str()).word();
}

uintptr_t PlayerDisplayHost::atomToStringAtom(uintptr_t atom) {
    return player_.legacy().atomToStringAtom(ScriptAtom::fromWord(atom)).word();
}

SurfaceMemoryList* PlayerDisplayHost::surfaceMemoryList() const {
    return player_.surfaceMemory_.get();
}

bool PlayerDisplayHost::showsRedrawRegions() const {
    return player_.showRedrawRegions_ != 0;
}

void PlayerDisplayHost::setShowsRedrawRegions(bool on) {
    player_.views().showRedrawRegionsChanged(on);
}

} // namespace player
