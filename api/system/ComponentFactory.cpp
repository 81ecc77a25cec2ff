#include "api/system/ComponentFactory.h"

#include "player/core/CorePlayer.h"

namespace player {

Window* ComponentFactory::createWindow(CorePlayer* player, View* view, const WindowInitOptions* options) {
    (void)player;
    (void)view;
    (void)options;
    return nullptr;
}

std::unique_ptr<StageService> ComponentFactory::createDisplayState(DisplayList* list, CorePlayer* player) {
    return std::make_unique<IOSStageService>(list, player);
}

std::unique_ptr<qvmplus::DatagramSocketService>
ComponentFactory::createDatagramSocketSupport(qvmplus::DatagramSocketEvents* owner,
                                              qvmplus::DatagramSocketService::Poster post,
                                              int32_t effectiveContentVersion) {
    return std::make_unique<qvmplus::DatagramSocketService>(owner, std::move(post), effectiveContentVersion);
}

ComponentFactory& ComponentFactory::of(CorePlayer* player) {
    // Stateless: one serves every player that installed none.
    static ComponentFactory standard;
    if (player)
        if (auto* own = dynamic_cast<ComponentFactory*>(player->defaultWindowFactory())) return *own;
    return standard;
}

} // namespace player
