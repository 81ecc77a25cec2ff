// What the display lists' keyboard focus asks of the player (the tab
// settings of script objects, focus changes announced to script, the click
// of a button pressed from the keyboard) and the application's activity:
// activation and deactivation reach their script listeners, and
// deactivation keeps the focus for later and gives it to nothing.
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerKeyboard.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace player {

namespace {

// Deactivation gives the focus to nothing for this reason.
constexpr int32_t kDeactivationReason = 4;
// Content above this version loses the focus with its window's.
constexpr int32_t kWindowFocusDropAbove = 10;

qvmplus::EventDispatcherObject* focusDispatcherOf(void* object) {
    return object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
}

} // namespace

bool PlayerDisplayHost::isStageTextHost(const SObject* node) const {
    qvmplus::EventDispatcherObject* d = focusDispatcherOf(node ? node->getScriptObject() : nullptr);
    return d && d->isNativeViewHost();
}

bool PlayerDisplayHost::stageTextShown(const SObject* node) const {
    qvmplus::EventDispatcherObject* d = focusDispatcherOf(node ? node->getScriptObject() : nullptr);
    return d && d->nativeViewShown();
}

int32_t PlayerDisplayHost::scriptTabEnabled(void* object) const {
    qvmplus::EventDispatcherObject* d = focusDispatcherOf(object);
    return d ? d->tabEnabledSetting() : -1;
}

bool PlayerDisplayHost::scriptTabChildren(void* object) const {
    qvmplus::EventDispatcherObject* d = focusDispatcherOf(object);
    return !d || d->tabChildrenSetting();
}

bool PlayerDisplayHost::announceFocusChange(DisplayList* list, SObject* node, int32_t kind,
                                            uint32_t keyCode) {
    if (!list || (kind != 1 && kind != 2)) return false;
    if (node && node == list->keyFocus && kind != 2) return false;
    SObject* from = list->keyFocus ? list->keyFocus : list->rootNode();
    qvmplus::EventDispatcherObject* target = focusDispatcherOf(from ? from->getScriptObject() : nullptr);
    if (!target && from != list->rootNode())
        target = focusDispatcherOf(list->rootNode() ? list->rootNode()->getScriptObject() : nullptr);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return false;
    qvmplus::FocusEventArgs args;
    args.type = core->internStaticLatin1(kind == 2 ? "keyFocusChange" : "mouseFocusChange");
    args.bubbles = true;
    args.cancelable = true;
    args.relatedObject = node ? static_cast<qvmplus::ScriptObject*>(node->getScriptObject()) : nullptr;
    args.keyCode = kind == 2 ? keyCode : 0;
    return qvmplus::dispatchTypedEvent(target, args);
}

void PlayerDisplayHost::clickFocusedObject(SObject* node) {
    if (!node) return;
    // The click of a mouse at the pointer, aimed at the focused object.
    player_.mouseInput().focusClick(node);
}

DisplayList* PlayerKeyboard::activeWindowDisplayList() const {
    Window* window = player_.currentWindow_;
    View* view = window ? window->view.get() : nullptr;
    DisplayList* list = view ? view->displayList() : nullptr;
    return list ? list : player_.stage_;
}

void PlayerKeyboard::setApplicationActive(bool active, int32_t flag) {
    (void)flag;
    if (!player_.stage_ || player_.quitting().quitIssued()) return;
    enterPlayer(player_, [&] {
        if (auto* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore())) core->activateEvent(active);
        applicationActive_ = active ? 1 : 0;
        if (DisplayList* list = active ? nullptr : activeWindowDisplayList()) {
            list->saveTabFocus();
            list->setTabFocus(nullptr, kDeactivationReason);
        }
    });
}

void PlayerKeyboard::setWindowActive(Window* window, bool active) {
    if (!window) return;
    enterPlayer(player_, [&] {
        Window*& current = player_.currentWindow_;
        current = window;
        if (active) return;
        View* view = window->view.get();
        if (DisplayList* list = view ? view->displayList() : nullptr) {
            list->saveTabFocus();
            if (player_.rootContentVersion() > kWindowFocusDropAbove)
                list->setTabFocus(nullptr, kDeactivationReason);
        }
        if (current == window) current = nullptr;
    });
}

PlayerKeyboard& keyboardOf(CorePlayer& player) {
    return player.keyboard();
}

} // namespace player
