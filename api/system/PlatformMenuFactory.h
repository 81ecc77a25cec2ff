// The platform's maker of the menu and menu-item objects that stand beside
// script menus. The platform installs it once for the process; without one
// no script menu gets a platform object (its items and submenus are none).
#pragma once

#include <cstdint>

namespace player {

class CorePlayer;
class MenuItemDelegate;
class PlatformMenu;
class PlatformMenuItem;

class PlatformMenuFactory {
public:
    virtual ~PlatformMenuFactory() = default;
    // On the player's collector; null when the platform makes none.
    virtual PlatformMenu* createMenu(CorePlayer* player) = 0;
    // label: UTF-8, or null for an item without one.
    virtual PlatformMenuItem* createMenuItem(CorePlayer* player, MenuItemDelegate* delegate, bool isSeparator,
                                             const char* label) = 0;

    // The installed factory (null: none); installing null removes it.
    static PlatformMenuFactory* installed();
    static void install(PlatformMenuFactory* factory);
};

} // namespace player
