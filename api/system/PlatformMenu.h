// The platform object beside a native menu: reference counted on the
// collector, linked to the native menu that owns it (the link keeps the
// menu alive). A platform with native menus answers the requests; the
// requests are listed in PlatformMenuRequests.def.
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

private:
    HXgc::GCMember<qvmplus::ScriptObject> menuOwner_;
    CorePlayer* player_;
};

} // namespace player
