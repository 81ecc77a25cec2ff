// The player's answer to its content files. The operations whose state is
// the player's (its root movie, its VM core, its stage, the action queues,
// its mixer and its telemetry) read it there; the longer ones live beside
// the player code they share (CoreLoading.cpp, CoreImports.cpp,
// PlayerQvmCoreContent.cpp, CoreClipEvents.cpp, SoundLoads.cpp, ...).
#include "player/core/PlayerContentHost.h"

#include "player/core/CorePlayer.h"

namespace player {

ScriptPlayer* PlayerContentHost::rootPlayer() {
    return player_.rootPlayer();
}

qvmplus::QvmCore* PlayerContentHost::vmCore() {
    return player_.vmCore();
}

void PlayerContentHost::flagContentError() {
    player_.quitting().flagContentError();
}

bool PlayerContentHost::contentError() const {
    return player_.quitting().contentError();
}

bool PlayerContentHost::closing() const {
    return player_.closing();
}

void PlayerContentHost::logMessage(int id, int kind, const std::string& text) {
    player_.loading().logMessage(id, kind, text);
}

int PlayerContentHost::apiLevel() {
    return player_.application().apiLevel();
}

void PlayerContentHost::loadPreloadMovies() {
    player_.loading().loadPreloadFiles();
}

bool PlayerContentHost::forbidLegacyContent() {
    return player_.scriptPolicy().forbidsLegacyContent();
}

bool PlayerScriptPolicy::legacyLoadingDisabled() {
    const int setting = player_.contentHost().legacyContentSetting();
    return setting == 1 || (setting != 2 && forbidLegacyContent_);
}

HXgc::GC* PlayerContentHost::legacyCollector() {
    return player_.legacyCollector();
}

int32_t PlayerContentHost::legacyCallDepth() {
    return player_.legacy_.legacyCallDepth();
}

qvmplus::Toplevel* PlayerContentHost::toplevelForPlayer(ScriptPlayer* file) {
    return player_.loading().toplevelForPlayer(file);
}

void PlayerContentHost::setMaxRecursionDepth(int32_t depth) {
    player_.setRecursionLimit(uint16_t(depth));
}

void PlayerContentHost::setScriptTimeout(int32_t ms) {
    player_.scriptClock().setScriptTimeLimit(ms);
}

ActionQueues* PlayerContentHost::actionQueues() {
    return player_.actionQueues();
}

SecurityContext* PlayerContentHost::contextForUrlDefault(const UrlResolution& url) {
    return player_.settings().contextForUrlOrCreate(url, 0);
}

SecurityContext* PlayerContentHost::contextForUrlOrCreate(const UrlResolution& url, int apiLevel) {
    return player_.settings().contextForUrlOrCreate(url, apiLevel);
}

void PlayerContentHost::beginSpan(const char* name, int64_t value) {
    player_.tracing().beginSpan(name, value);
}

void PlayerContentHost::endSpan(const char* name) {
    player_.tracing().endSpan(name);
}

void PlayerContentHost::recordMetric(const char* name, int64_t value) {
    player_.tracing().recordMetric(name, value);
}

void PlayerContentHost::recordText(const char* name, const std::string& value) {
    player_.tracing().recordText(name, value);
}

SoundMix* PlayerContentHost::soundMix() {
    return player_.sounds().soundMix();
}

MixerPlayer* PlayerContentHost::mixerPlayer() {
    return player_.sounds().mixerPlayer();
}

double PlayerContentHost::soundBufferTime() {
    return player_.legacy().soundBufferTime();
}

// The platform player may decide the context and the start itself.
bool PlayerContentHost::movieSecurityStep(ScriptPlayer* file, bool* stop) {
    return player_.movieSecurityStep(file, stop);
}

void PlayerContentHost::startPlayer(ScriptPlayer* file) {
    player_.startPlayer(file);
}

bool PlayerContentHost::playerStarted() {
    return player_.frameTick().state().movieStartReported != 0;
}

void PlayerContentHost::updateViewSize() {
    player_.updateViewSize(player_.stage_, 2);
}

DisplayList* PlayerContentHost::mainDisplayList() {
    return player_.stageDisplayList();
}

const FilterReaders* PlayerContentHost::filterReaders() {
    return player_.loading().filterReaders();
}

PlayerContentHost& contentHostOf(CorePlayer& player) {
    return player.contentHost();
}

} // namespace player
