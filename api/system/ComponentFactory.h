// The factory a player asks for its platform's support objects: the
// platform windows (as the player's window factory), the display states of
// its stages and the UDP services of its datagram sockets. The platform
// player installs its own (the shell's CTComponentFactory) as its default
// window factory; a player without one is served by the standard factory,
// whose stage display states and datagram services are this device's.
#pragma once

#include <cstdint>
#include <memory>

#include "api/system/DatagramSocketService.h"
#include "api/system/StageService.h"
#include "player/core/WindowFactory.h"

namespace player {

class CorePlayer;
class DisplayList;

class ComponentFactory : public WindowFactory {
public:
    // No platform window without a platform.
    Window* createWindow(CorePlayer* player, View* view, const WindowInitOptions* options) override;

    // The display state of the stage of list, and the one of the Stage
    // class (no list).
    virtual std::unique_ptr<StageService> createDisplayState(DisplayList* list, CorePlayer* player);
    std::unique_ptr<StageService> createDisplayState(CorePlayer* player) {
        return createDisplayState(nullptr, player);
    }
    // The UDP service of a datagram socket: it reports to owner through
    // post; effectiveContentVersion decides whether it is supported.
    virtual std::unique_ptr<qvmplus::DatagramSocketService>
    createDatagramSocketSupport(qvmplus::DatagramSocketEvents* owner,
                                qvmplus::DatagramSocketService::Poster post, int32_t effectiveContentVersion);

    // The factory the player installed, else the standard one (also for
    // no player).
    static ComponentFactory& of(CorePlayer* player);
};

} // namespace player
