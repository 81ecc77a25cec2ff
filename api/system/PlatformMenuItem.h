// The platform object beside a native menu item: reference counted on the
// collector, linked to the item's delegate; the requests are listed in
// PlatformMenuRequests.def. The delegate is held counted: the platform
// item may be all that keeps it.
#pragma once

#include <cstdint>

#include "api/system/MenuItemDelegate.h"
#include "gc/GCMember.h"

namespace player {

class PlatformMenu;

class PlatformMenuItem : public HXgc::RCObject {
public:
    static constexpr uint32_t kAllocFlags = MenuItemDelegate::kAllocFlags;

    PlatformMenuItem(CorePlayer* player, MenuItemDelegate* delegate, bool isSeparator)
        : player_(player), isSeparator_(isSeparator ? 1 : 0) {
        delegate_ = delegate;
    }
    ~PlatformMenuItem() override {
        delegate_ = nullptr;
        member_ = nullptr;
    }

    MenuItemDelegate* delegate() const { return delegate_; }
    bool isSeparator() const { return isSeparator_ != 0; }
    CorePlayer* player() const { return player_; }

#define PLATFORM_ITEM_REQUEST(name, answer) virtual int32_t name() = 0;
#define PLATFORM_ITEM_NOTICE(name) virtual void name(int32_t argument) = 0;
#define PLATFORM_ITEM_RESULT(name, answer) virtual void name(int32_t* result) = 0;
#include "api/system/PlatformMenuRequests.def"

    // The menu holding the item, and the submenu it opens; null when none
    // (always on a platform without native menus).
    virtual PlatformMenu* containingMenu() {
        return nullptr;
    }
    virtual PlatformMenu* submenuMenu() {
        return nullptr;
    }

private:
    CorePlayer* player_;
    HXgc::GCRCMember<MenuItemDelegate> delegate_;
    HXgc::GCRCMember<HXgc::RCObject> member_;
    uint8_t isSeparator_;
};

} // namespace player
