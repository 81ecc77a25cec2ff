// The native halves of vantel.ui:ContextMenu and ContextMenuItem. The menu
// keeps a ContextMenuClipboardItems for content above version 9 (the script
// class never reads it); an item reports its selection as a
// "menuItemSelect" ContextMenuEvent, which the player's menu code asks for
// through onSelect.
#pragma once

#include "api/display/NativeWindowObject.h"
#include "gc/GCMember.h"

namespace qvmplus {

class ContextMenuObject : public MenuObject {
public:
    ContextMenuObject(VTable* ivtable, ScriptObject* delegate);
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    ScriptObject* clipboardItems() const { return clipboardItems_; }

private:
    HXgc::GCRCMember<ScriptObject> clipboardItems_;
};

class ContextMenuClass : public ClassClosure {
public:
    explicit ContextMenuClass(VTable* cvtable) : ClassClosure(cvtable, ContextMenuObject::createFor) {}
};

class ContextMenuItemObject : public MenuItemObject {
public:
    using MenuItemObject::MenuItemObject;
    static ScriptObject* createFor(ClassClosure* cls);
    // The user chose the item: "menuItemSelect" goes to the item when
    // anybody on its path listens, with the object the context menu was
    // asked for on (the nearest interactive object) and the menu's owner.
    // Answers whether a listener prevented the default; false when nothing
    // was sent or a listener threw (reported as uncaught). The event is
    // cancelable: a listener that prevents it keeps the player from acting
    // on the choice.
    bool onSelect();
};

class ContextMenuItemClass : public ClassClosure {
public:
    explicit ContextMenuItemClass(VTable* cvtable)
        : ClassClosure(cvtable, ContextMenuItemObject::createFor) {}
};

} // namespace qvmplus
