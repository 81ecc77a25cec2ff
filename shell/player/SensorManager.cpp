#include "shell/player/SensorManager.h"

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlayerRegistry.h"
#include "shell/player/CTAccelerometerEventSource.h"
#include "shell/player/CTContentCommands.h"
#include "shell/player/CTGeolocationEventSource.h"

namespace ctshell {

void SensorManager::releaseSource(player::SensorEventSource* source) {
    // The geolocation source stays, stopped, for later objects.
    if (source && source == heldAccelerometerSource()) VirtualGlobals::releaseSource(source);
}

int32_t SensorManager::screenResolution() const {
    return screenDpi();
}

player::SensorEventSource* SensorManager::createAccelerometerSource() {
    return new CTAccelerometerEventSource(this);
}

player::SensorEventSource* SensorManager::createGeolocationSource() {
    return new CTGeolocationEventSource(this);
}

int32_t SensorManager::orientationCodeOfName(const char* name) {
    if (!name) return 0;
    static const char* const kNames[] = {"default", "upsideDown", "rotatedRight", "rotatedLeft"};
    for (int32_t i = 0; i < 4; i++)
        if (std::strcmp(name, kNames[i]) == 0) return i + 1;
    return 0;
}

int32_t SensorManager::stageOrientationCode() const {
    player::CorePlayer* first = nullptr;
    {
        player::CriticalSectionGuard guard(&player::playerRegistryLock());
        if (player::PlayerRegistry* registry = player::playerRegistry()) {
            player::PlayerRegistry::Iterator it = registry->beginIteration();
            first = registry->next(it);
            registry->endIteration();
        }
    }
    if (!first) return 1;
    player::View* view = player::PlayerViews::viewOf(first->stageDisplayList());
    player::ViewClient* client = view ? view->client() : nullptr;
    return orientationCodeOfName(client ? client->orientation() : nullptr);
}

} // namespace ctshell
