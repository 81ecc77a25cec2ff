// The object through which a platform reports that a menu item was
// selected. The menu code derives it with the script item; selectItem
// runs the item's selection inside the player's user-action flag when the
// user chose it.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace player {

class CorePlayer;

class MenuItemDelegate : public HXgc::RCObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted;

    explicit MenuItemDelegate(CorePlayer* player) : player_(player) {}
    ~MenuItemDelegate() override = default;

    // The platform's report of a selection.
    virtual int32_t itemSelected(bool userInitiated) = 0;
    virtual int32_t reserved() { return 0; }

    // userInitiated sets the player's user-action flag around the item's
    // selection (and clears it afterwards, whatever the item answers); the
    // item is selected only when the player runs script. Its answer, or 0.
    int32_t selectItem(bool userInitiated);
    CorePlayer* player() const { return player_; }

protected:
    // The script item's own selection; false when there is no item.
    virtual bool selectScriptItem(int32_t* answer) = 0;

private:
    CorePlayer* player_;
};

} // namespace player
