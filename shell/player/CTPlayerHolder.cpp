#include "shell/player/CTPlayerHolder.h"

#include <atomic>

#include "host/uikit/Application.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/PlatformSettings.h"
#include "shell/player/CTGlobalsSetup.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/SensorManager.h"

namespace ctshell {

namespace {

std::atomic<CTPlayerHolder*> processHolder{nullptr};
std::string settingsFile;

} // namespace

void CTPlayerHolder::setSettingsFile(const std::string& path) {
    settingsFile = path;
}

CTPlayerHolder* CTPlayerHolder::current() {
    return processHolder.load();
}

CTPlayerHolder::CTPlayerHolder(HXgc::GC* gc, bool debuggerMode) : gc_(gc) {
    prepareGlobals(&globals_);
    // The platform part of the process's globals: the device's sensors.
    player::initPlatformSettings(&globals_, new SensorManager(&globals_));
    if (!settingsFile.empty())
        (void)player::readRunSettingsFile({&globals_.settings, nullptr, globals_.virtualGlobals},
                                          settingsFile.c_str());
    globals_.debuggerMode = debuggerMode ? 1 : 0;
    player_ = createPlayer(&globals_, gc_, 0);
    application_ = &hostuikit::Application::shared();
    processHolder.store(this);
}

CTPlayerHolder::~CTPlayerHolder() {
    if (player_) CTPlayer::deletePlayer(player_);
    player_ = nullptr;
    application_ = nullptr;
    // The sensor manager goes with the player's last sources.
    player::shutdownSettings(&globals_);
    writeLeakReport(&globals_);
    CTPlayerHolder* self = this;
    processHolder.compare_exchange_strong(self, nullptr);
}

player::CorePlayer* CTPlayerHolder::player() {
    return player_;
}

} // namespace ctshell
