#include "shell/player/CTPlatformMenu.h"

#include "shell/player/CTPlayer.h"

namespace ctshell {

CTPlatformMenuItem::CTPlatformMenuItem(player::CorePlayer* player, player::MenuItemDelegate* delegate,
                                       bool isSeparator, const char* label)
    : FixedPlatformMenuItem(player, delegate, isSeparator) {
    (void)label;
}

CTPlatformMenuItem::~CTPlatformMenuItem() {
    labelBuffer_.reset();
    labelRecord_.reset();
}

CTPlatformMenuFactory& CTPlatformMenuFactory::instance() {
    static CTPlatformMenuFactory factory;
    return factory;
}

player::PlatformMenu* CTPlatformMenuFactory::createMenu(player::CorePlayer* player) {
    auto* device = dynamic_cast<CTPlayer*>(player);
    return device ? device->createPlatformMenu() : nullptr;
}

player::PlatformMenuItem* CTPlatformMenuFactory::createMenuItem(player::CorePlayer* player,
                                                                player::MenuItemDelegate* delegate,
                                                                bool isSeparator, const char* label) {
    auto* device = dynamic_cast<CTPlayer*>(player);
    return device ? device->createPlatformMenuItem(delegate, isSeparator, label) : nullptr;
}

} // namespace ctshell
