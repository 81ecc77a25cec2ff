#include "player/foundation/PlatformProcessInterface.h"

#include <mutex>

namespace player {

namespace {
PlatformProcessMaker processMaker = nullptr;
std::mutex processMakerLock;
} // namespace

void setPlatformProcessMaker(PlatformProcessMaker maker) {
    std::lock_guard<std::mutex> hold(processMakerLock);
    processMaker = maker;
}

PlatformProcessInterface* newPlatformProcess() {
    PlatformProcessMaker maker;
    {
        std::lock_guard<std::mutex> hold(processMakerLock);
        maker = processMaker;
    }
    return maker ? maker() : nullptr;
}

} // namespace player
