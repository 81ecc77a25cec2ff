// The factory the player asks for its platform objects. This device's
// makes the platform window (also as the player's default window factory,
// for a window onto a display list) and the drag manager, which reports drag and
// drop as unsupported; its stage display states and datagram socket
// services are the standard factory's, which are this device's.
#pragma once

#include <cstdint>
#include <memory>

#include "api/system/ComponentFactory.h"
#include "player/core/WorkerProviders.h"

namespace HXgc {
class GC;
}

namespace player {
class PlatformEClipboard;
class PlayerDragManager;
} // namespace player

namespace ctshell {

class CTPlayer;
class CTDragManager;

class CTComponentFactory : public player::ComponentFactory {
public:
    CTComponentFactory() = default;
    ~CTComponentFactory() override = default;
    CTComponentFactory(const CTComponentFactory&) = delete;
    CTComponentFactory& operator=(const CTComponentFactory&) = delete;

    // A CTWindow on the player's collector with the options record's
    // options (the defaults without one); null without a player.
    virtual void* createWindow(CTPlayer* player, const void* options, int flag);
    // The CTWindow of the player over the view a display list got.
    player::Window* createWindow(player::CorePlayer* player, player::View* view,
                                 const player::WindowInitOptions* options) override;
    // The worker providers (owner: the script object served, null for a
    // class's own): this device runs no workers.
    virtual std::unique_ptr<player::WorkerDomainProvider> createWorkerDomainProvider(void* owner);
    virtual std::unique_ptr<player::WorkerProvider> createWorkerProvider(void* owner);
    // A platform clipboard of that kind (general or of its own), owned by
    // the caller.
    virtual player::PlatformEClipboard* createClipboard(void* owner, uint8_t kind);
    // A drag manager of the player's collector, owned by the caller.
    virtual std::unique_ptr<CTDragManager> createDragManager(CTPlayer* player);
    // The player's drag manager over this factory's (createDragManager):
    // what the script's drag manager asks is answered by the device's; null
    // when the factory makes none.
    std::unique_ptr<player::PlayerDragManager> createPlayerDragManager(CTPlayer* player);

private:
    int word_ = 0;
};

} // namespace ctshell
