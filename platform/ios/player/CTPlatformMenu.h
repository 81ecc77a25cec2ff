// This device's platform menus: it shows no native menus, so its menu and
// item objects keep their links and answer every request with the fixed
// value of PlatformMenuRequests.def, changing nothing.
#pragma once

#include <memory>

#include "api/system/PlatformMenu.h"
#include "api/system/PlatformMenuFactory.h"
#include "api/system/PlatformMenuItem.h"

namespace ctshell {

class CTPlatformMenu : public player::PlatformMenu {
public:
    using PlatformMenu::PlatformMenu;
#define PLATFORM_MENU_REQUEST(name, answer)                                                                  \
    int32_t name(int32_t) override {                                                                         \
        return answer;                                                                                       \
    }
#define PLATFORM_MENU_NOTICE(name)                                                                           \
    void name(int32_t) override {}
#include "api/system/PlatformMenuRequests.def"
};

class CTPlatformMenuItem : public player::PlatformMenuItem {
public:
    // The label is not shown on this device.
    CTPlatformMenuItem(player::CorePlayer* player, player::MenuItemDelegate* delegate, bool isSeparator,
                       const char* label);
    ~CTPlatformMenuItem() override;
#define PLATFORM_ITEM_REQUEST(name, answer)                                                                  \
    int32_t name() override {                                                                                \
        return answer;                                                                                       \
    }
#define PLATFORM_ITEM_NOTICE(name)                                                                           \
    void name(int32_t) override {}
#define PLATFORM_ITEM_RESULT(name, answer)                                                                   \
    void name(int32_t* result) override {                                                                    \
        if (result) *result = answer;                                                                        \
    }
#include "api/system/PlatformMenuRequests.def"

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
