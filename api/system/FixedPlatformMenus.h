// A platform menu and menu item that answer every request with the fixed
// value of PlatformMenuRequests.def and change nothing: the kinds of a
// platform without native menus derive from them.
#pragma once

#include "api/system/PlatformMenu.h"
#include "api/system/PlatformMenuItem.h"

namespace player {

class FixedPlatformMenu : public PlatformMenu {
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

class FixedPlatformMenuItem : public PlatformMenuItem {
public:
    using PlatformMenuItem::PlatformMenuItem;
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
};

} // namespace player
