#include "api/display/NativeMenuObject.h"

#include <new>

#include "api/system/PlatformMenu.h"
#include "api/system/PlatformMenuFactory.h"
#include "api/system/PlatformMenuItem.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/core/TypedEvents.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

template <class T>
ScriptObject* makeMenuInstance(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (ScriptObject::allocate(ivt, sizeof(T))) T(ivt, cls->prototype());
}

player::CorePlayer* menuPlayerOf(EventDispatcherObject* object) {
    player::PlayerQvmCore* core = object->playerCore();
    return core ? core->player() : nullptr;
}

bool menuEventStopped(const EventObject* event) {
    return event->propagationStopped() || event->immediatePropagationStopped();
}

// A new plain event of type, not bubbling and not cancelable.
EventObject* newMenuEvent(player::PlayerQvmCore* core, Toplevel* toplevel, String* type) {
    return constructTypedEvent(core, toplevel, EventArgs{.type = type});
}

// Runs body in a try frame; a script error is reported as uncaught for
// target and makes the answer false.
template <class Body>
bool guardedMenuDispatch(EventDispatcherObject* target, Body&& body) {
    player::PlayerQvmCore* core = target->playerCore();
    TryFrame frame(core);
    try {
        return body();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, target);
        return false;
    }
}

// The event through target's three phases when anybody on its path
// listens; whether a listener prevented its default.
bool dispatchMenuEventWhenHeard(EventDispatcherObject* target, EventObject* event) {
    PropagationPath path(target->core()->gc());
    if (!target->willAnyListen(event->typeString(), false, path)) return false;
    target->dispatchPhases(event, path);
    return event->defaultPrevented();
}

} // namespace

// ---- Menus

MenuObject::MenuObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {
    items_.reserve(8);
}

MenuObject::~MenuObject() {
    platformMenu_.clear();
    for (auto& item : items_) item->clear();
    items_.clear();
}

ScriptObject* MenuObject::createFor(ClassClosure* cls) {
    return makeMenuInstance<MenuObject>(cls);
}

bool MenuObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        platformMenu_.trace(gc);
        for (const auto& item : items_) item->trace(gc);
    }
    return more;
}

player::PlatformMenu* MenuObject::platformMenu() {
    if (player::PlatformMenu* menu = platformMenu_) return menu;
    player::CorePlayer* player = menuPlayerOf(this);
    player::PlatformMenuFactory* factory = player::PlatformMenuFactory::installed();
    player::PlatformMenu* menu = player && factory ? factory->createMenu(player) : nullptr;
    if (!menu) return nullptr;
    platformMenu_ = menu;
    menu->setMenuOwner(this);
    return menu;
}

MenuObject* MenuObject::wrapPlatformMenu(Toplevel* toplevel, player::PlatformMenu* menu) {
    if (!menu) return nullptr;
    if (auto* owner = dynamic_cast<MenuObject*>(menu->getMenuOwner())) return owner;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core ? core->playerClass(toplevel, "vantel.display:NativeMenu") : nullptr;
    if (!cls) return nullptr;
    Atom argv[1] = {cls->atom()};
    auto* wrapper = dynamic_cast<MenuObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    if (!wrapper) return nullptr;
    wrapper->platformMenu_ = menu;
    menu->setMenuOwner(wrapper);
    return wrapper;
}

int32_t MenuObject::itemCount() {
    player::PlatformMenu* menu = platformMenu();
    return menu ? menu->itemCount(0) : 0;
}

MenuItemObject* MenuObject::itemAt(int32_t index) {
    player::PlatformMenu* menu = platformMenu();
    player::PlatformMenuItem* platformItem = menu ? menu->itemAtIndex(index) : nullptr;
    if (!platformItem) return nullptr;
    auto* client = dynamic_cast<MenuItemClient*>(platformItem->delegate());
    if (client && client->scriptItem()) return client->scriptItem();
    auto* core = playerCore();
    ClassClosure* cls = core ? core->playerClass(toplevel(), "vantel.display:NativeMenuItem") : nullptr;
    if (!cls) return nullptr;
    Atom argv[3] = {cls->atom(), nullStringAtom, falseAtom};
    auto* item = dynamic_cast<MenuItemObject*>(QvmCore::atomToScriptObject(cls->construct(2, argv)));
    if (!item) return nullptr;
    item->attachPlatformItem(platformItem);
    if (client) client->setScriptItem(item);
    keepItem(size_t(index), item);
    return item;
}

void MenuObject::keepItem(size_t index, MenuItemObject* item) {
    auto slot = std::make_unique<HXgc::GCRCMember<MenuItemObject>>();
    *slot = item;
    items_.insert(items_.begin() + std::min(index, items_.size()), std::move(slot));
    // The table lives outside the collector's heap: an incremental mark
    // that already traced this menu must see the new entry.
    HXgc::GC* gc = core()->gc();
    if (gc->marking) gc->requeueContainer(this);
}

MenuObject* MenuObject::parentMenu() {
    player::PlatformMenu* parent = platformMenu_ ? platformMenu_->parentMenu() : nullptr;
    return parent ? dynamic_cast<MenuObject*>(parent->getMenuOwner()) : nullptr;
}

void MenuObject::markForSelect(String* type) {
    if (selectMark_ || !type) return;
    if (type != core()->internStaticLatin1("select")) return;
    for (int32_t i = 0, count = itemCount(); i < count; i++)
        if (MenuItemObject* item = itemAt(i))
            if (MenuObject* sub = item->submenu()) sub->markForSelect(type);
    selectMark_ = true;
}

bool MenuObject::dispatchItemEvent(EventObject* event) {
    if (!canDispatchEvents(playerCore()) || !event) return false;
    return guardedMenuDispatch(this, [&] {
        bool prevented = false;
        if (anyListenerOnPath(event->typeString(), false)) {
            event->setCurrentTarget(this);
            event->setPhase(EventObject::kAtTarget);
            invokeListeners(event, playerCore(), false);
            prevented = event->defaultPrevented();
        }
        if (MenuObject* parent = parentMenu())
            if (!menuEventStopped(event)) parent->dispatchItemEvent(event);
        return prevented;
    });
}

bool MenuObject::dispatchPreparing() {
    return dispatchToMenuAndItems(core()->internStaticLatin1("preparing"));
}

bool MenuObject::dispatchDisplaying() {
    return dispatchToMenuAndItems(core()->internStaticLatin1("displaying"));
}

bool MenuObject::dispatchToMenuAndItems(String* type) {
    player::PlayerQvmCore* core = playerCore();
    if (!canDispatchEvents(core) || !type) return false;
    return guardedMenuDispatch(this, [&] {
        EventObject* event = newMenuEvent(core, toplevel(), type);
        if (!event) return false;
        const bool prevented = dispatchMenuEventWhenHeard(this, event);
        for (int32_t i = 0; i < itemCount() && !menuEventStopped(event); i++)
            if (MenuItemObject* item = itemAt(i)) item->dispatchType(type);
        releaseTemporaryEvent(core, event);
        return prevented;
    });
}

// ---- The item client

MenuItemClient* MenuItemClient::create(HXgc::GC* gc, player::CorePlayer* player) {
    return new (gc->allocate(sizeof(MenuItemClient), kAllocFlags)) MenuItemClient(player);
}

bool MenuItemClient::selectScriptItem(int32_t* answer) {
    MenuItemObject* item = item_;
    if (!item) return false;
    *answer = item->dispatchSelect() ? 1 : 0;
    return true;
}

// ---- Items

MenuItemObject::MenuItemObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate) {}

MenuItemObject::~MenuItemObject() {
    platformItem_.clear();
    label_ = nullptr;
    cachedSubmenu_.clear();
    data_ = 0;
}

ScriptObject* MenuItemObject::createFor(ClassClosure* cls) {
    return makeMenuInstance<MenuItemObject>(cls);
}

bool MenuItemObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        platformItem_.trace(gc);
        label_.trace(gc);
        data_.trace(gc);
        cachedSubmenu_.trace(gc);
    }
    return more;
}

player::PlatformMenuItem* MenuItemObject::platformItem() {
    if (!platformItem_) createPlatformItem();
    return platformItem_;
}

void MenuItemObject::createPlatformItem() {
    player::CorePlayer* player = menuPlayerOf(this);
    player::PlatformMenuFactory* factory = player::PlatformMenuFactory::installed();
    if (!player || !factory) return;
    MenuItemClient* client = MenuItemClient::create(core()->gc(), player);
    client->setScriptItem(this);
    String* label = label_;
    UTF8StringCopy text(label);
    platformItem_ = factory->createMenuItem(player, client, isSeparator_, label ? text.c_str() : nullptr);
}

void MenuItemObject::attachPlatformItem(player::PlatformMenuItem* item) {
    platformItem_ = item;
}

MenuObject* MenuItemObject::menu() {
    player::PlatformMenuItem* item = platformItem();
    return item ? MenuObject::wrapPlatformMenu(toplevel(), item->containingMenu()) : nullptr;
}

MenuObject* MenuItemObject::submenu() {
    player::PlatformMenuItem* item = platformItem();
    MenuObject* sub = item ? MenuObject::wrapPlatformMenu(toplevel(), item->submenuMenu()) : nullptr;
    if (sub != cachedSubmenu_.get()) cachedSubmenu_ = sub;
    return sub;
}

bool MenuItemObject::dispatchSelect() {
    player::PlayerQvmCore* core = playerCore();
    player::CorePlayer* player = menuPlayerOf(this);
    if (!canDispatchEvents(core) || !player) return false;
    bool result = false;
    enterPlayer(*player, [&] {
        if (!canDispatchEvents(core)) return;
        result = guardedMenuDispatch(this, [&] {
            EventObject* event = newMenuEvent(core, toplevel(), core->internStaticLatin1("select"));
            if (!event) return false;
            PropagationPath path(core->gc());
            bool prevented = false;
            if (willAnyListen(event->typeString(), false, path)) {
                dispatchPhases(event, path);
                prevented = event->defaultPrevented();
            } else {
                event->setTarget(effectiveTarget());
            }
            if (MenuObject* owner = menu())
                if (!menuEventStopped(event)) owner->dispatchItemEvent(event);
            releaseTemporaryEvent(core, event);
            return prevented;
        });
    });
    return result;
}

bool MenuItemObject::dispatchType(String* type) {
    return dispatchTypedEvent(this, EventArgs{.type = type});
}

} // namespace qvmplus
