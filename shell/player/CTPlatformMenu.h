// This device's platform menus: it shows no native menus, so its menu and
// item objects keep their links and answer every request with the fixed
// value of PlatformMenuRequests.def, changing nothing.
#pragma once

#include <memory>

#include "api/system/FixedPlatformMenus.h"
#include "api/system/PlatformMenuFactory.h"

namespace ctshell {

class CTPlatformMenu : public player::FixedPlatformMenu {
public:
    using FixedPlatformMenu::FixedPlatformMenu;
};

class CTPlatformMenuItem : public player::FixedPlatformMenuItem {
public:
    // The label is not shown on this device.
    CTPlatformMenuItem(player::CorePlayer* player, player::MenuItemDelegate* delegate, bool isSeparator,
                       const char* label);
    ~CTPlatformMenuItem() override;

private:
    std::unique_ptr<char[]> labelBuffer_;
    std::unique_ptr<char[]> labelRecord_;
};

// Makes this device's menus and items for its players (none for a player
// of another kind).
class CTPlatformMenuFactory : public player::PlatformMenuFactory {
public:
    static CTPlatformMenuFactory& instance();
    player::PlatformMenu* createMenu(player::CorePlayer* player) override;
    player::PlatformMenuItem* createMenuItem(player::CorePlayer* player, player::MenuItemDelegate* delegate,
                                             bool isSeparator, const char* label) override;
};

} // namespace ctshell
