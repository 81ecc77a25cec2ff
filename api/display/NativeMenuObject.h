// The native halves of vantel.display:NativeMenu and NativeMenuItem (and,
// through them, of the context-menu classes). The script classes keep no
// state; these objects are what the player and the platform reach: each
// menu and item has a platform object beside it, made on first need
// through the installed platform menu factory, and the platform reports a
// user's choice through the item's client. A "select" goes to the item
// (its three phases), then to its menu and up the chain of parent menus
// (each at target only) until a listener stops it.
//
// Every dispatch gives up, answering false, while the VM core is being
// torn down, without a player, while the player closes or after it stopped
// on a content error; script errors are reported as uncaught for the
// dispatching object and answer false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/system/MenuItemDelegate.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class PlatformMenu;
class PlatformMenuItem;
} // namespace player

namespace qvmplus {

class EventObject;
class MenuItemObject;
class String;

class MenuObject : public EventDispatcherObject {
public:
    MenuObject(VTable* ivtable, ScriptObject* delegate);
    ~MenuObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Both run the select mark.
    void listenerAdded(String* type) override { markForSelect(type); }
    void listenerRemoved(String* type) override { markForSelect(type); }

    // The platform menu, made on first use and told its script menu; null
    // without a platform factory or player.
    player::PlatformMenu* platformMenu();
    // The script menu of a platform menu: its own when it has one, else a
    // new NativeMenu holding it; null for null.
    static MenuObject* wrapPlatformMenu(Toplevel* toplevel, player::PlatformMenu* menu);
    // The script item of the platform item at index: the one its client
    // names, else a new NativeMenuItem attached to it and kept in the item
    // table at index; null past the end.
    MenuItemObject* itemAt(int32_t index);
    // The platform menu's item count (0 without one).
    int32_t itemCount();
    // The script menu of the platform menu's parent, or null.
    MenuObject* parentMenu();
    bool selectMarked() const { return selectMark_; }
    size_t itemTableSize() const { return items_.size(); }

    // event at target on this menu's own listeners when anybody listens
    // (current target this menu), then on the parent menu unless a listener
    // stopped it; whether a listener prevented its default.
    virtual bool dispatchItemEvent(EventObject* event);
    virtual bool dispatchPreparing();
    virtual bool dispatchDisplaying();
    // An event of type through the menu's three phases, then to each item
    // in order while the menu's event was not stopped.
    virtual bool dispatchToMenuAndItems(String* type);

private:
    // Adding or removing a "select" listener marks the menu and the
    // submenus its items have now (once marked, nothing more happens).
    void markForSelect(String* type);
    void keepItem(size_t index, MenuItemObject* item);

    HXgc::GCRCMember<player::PlatformMenu> platformMenu_;
    // The items made here for platform items, kept alive by the menu.
    std::vector<std::unique_ptr<HXgc::GCRCMember<MenuItemObject>>> items_;
    bool selectMark_ = false;
};

class MenuClass : public ClassClosure {
public:
    explicit MenuClass(VTable* cvtable) : ClassClosure(cvtable, MenuObject::createFor) {}
};

// What the platform calls back about one item: a choice of the user (with
// the player's user-action flag set around it) becomes the item's "select".
class MenuItemClient : public player::MenuItemDelegate {
public:
    explicit MenuItemClient(player::CorePlayer* player) : MenuItemDelegate(player) {}
    ~MenuItemClient() override { item_.clear(); }
    static MenuItemClient* create(HXgc::GC* gc, player::CorePlayer* player);

    int32_t itemSelected(bool userInitiated) override { return selectItem(userInitiated); }
    MenuItemObject* scriptItem() const { return item_; }
    void setScriptItem(MenuItemObject* item) { item_ = item; }

protected:
    bool selectScriptItem(int32_t* answer) override;

private:
    HXgc::GCRCMember<MenuItemObject> item_;
};

class MenuItemObject : public EventDispatcherObject {
public:
    MenuItemObject(VTable* ivtable, ScriptObject* delegate);
    ~MenuItemObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The platform item, made on first need (createPlatformItem); null
    // without a platform factory or player.
    player::PlatformMenuItem* platformItem();
    // Makes the item's client and platform item (with the separator flag
    // and, when set, the label).
    void createPlatformItem();
    // An item made for a platform item that had no script item.
    void attachPlatformItem(player::PlatformMenuItem* item);
    // The script menus of the platform item's containing menu and submenu;
    // the submenu found is remembered.
    MenuObject* menu();
    MenuObject* submenu();

    // What the platform item is made with.
    void setLabel(String* label) { label_ = label; }
    Atom data() const { return data_.get(); }
    void setData(Atom value) { data_ = value; }

    // "select" through the item's three phases when anybody on its path
    // listens (else only its target is set), then to its menu unless a
    // listener stopped it. The event cannot be cancelled, so the answer is
    // false unless dispatching was refused too.
    virtual bool dispatchSelect();
    // An event of type through the item's three phases when anybody
    // listens.
    virtual bool dispatchType(String* type);

private:
    HXgc::GCRCMember<player::PlatformMenuItem> platformItem_;
    HXgc::GCRCMember<String> label_;
    HXgc::GCAtomSlot data_;
    HXgc::GCRCMember<MenuObject> cachedSubmenu_;
    bool isSeparator_ = false;
};

class MenuItemClass : public ClassClosure {
public:
    explicit MenuItemClass(VTable* cvtable) : ClassClosure(cvtable, MenuItemObject::createFor) {}
};

} // namespace qvmplus
