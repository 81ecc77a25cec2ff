// The platform object beside a native menu item: reference counted on the
// collector, linked to the item's delegate; the requests are listed in
// PlatformMenuRequests.def.
#pragma once

#include <cstdint>

#include "api/system/MenuItemDelegate.h"
#include "gc/GCMember.h"

namespace player {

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

private:
    CorePlayer* player_;
    HXgc::GCMember<MenuItemDelegate> delegate_;
    HXgc::GCMember<HXgc::RCObject> member_;
    uint8_t isSeparator_;
};

} // namespace player
