#include "platform/ios/player/CTPlatformMenu.h"

namespace ctshell {

CTPlatformMenuItem::CTPlatformMenuItem(player::CorePlayer* player, player::MenuItemDelegate* delegate,
                                       bool isSeparator, const char* label)
    : PlatformMenuItem(player, delegate, isSeparator) {
    (void)label;
}

CTPlatformMenuItem::~CTPlatformMenuItem() {
    labelBuffer_.reset();
    labelRecord_.reset();
}

} // namespace ctshell
