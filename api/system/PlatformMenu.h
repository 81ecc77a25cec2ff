// The platform object beside a native menu: reference counted on the
// collector, linked to the native menu that owns it (the counted link keeps
// the menu alive). A platform with native menus answers the requests; the
// requests are listed in PlatformMenuRequests.def. The menu tree (the items
// by index, the parent menu) is the platform's: a platform without native
// menus has no items and no parent.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "gc/RCObject.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class CorePlayer;
class PlatformMenuItem;

class PlatformMenu : public HXgc::RCObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted;

    explicit PlatformMenu(CorePlayer* player) : player_(player) {}
    ~PlatformMenu() override { menuOwner_ = nullptr; }

    qvmplus::ScriptObject* getMenuOwner() const { return menuOwner_; }
    void setMenuOwner(qvmplus::ScriptObject* owner) { menuOwner_ = owner; }
    CorePlayer* player() const { return player_; }

#define PLATFORM_MENU_REQUEST(name, answer) virtual int32_t name(int32_t argument) = 0;
#define PLATFORM_MENU_NOTICE(name) virtual void name(int32_t argument) = 0;
#include "api/system/PlatformMenuRequests.def"

    // The item at index (from 0), or null past the end.
    virtual PlatformMenuItem* itemAtIndex(int32_t index) {
        (void)index;
        return nullptr;
    }
    // The menu this one is the submenu of, or null.
    virtual PlatformMenu* parentMenu() {
        return nullptr;
    }

private:
    HXgc::GCRCMember<qvmplus::ScriptObject> menuOwner_;
    CorePlayer* player_;
};

} // namespace player
