#include "api/display/NativeWindowObject.h"

#include "api/display/StageObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/core/WindowInitOptions.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace {

// A later window has closed: its view lets go of the window's display
// list, which the player frees.
void laterWindowClosed(player::Window* window) {
    player::View* view = window ? window->view.get() : nullptr;
    player::DisplayList* list = view ? view->displayList() : nullptr;
    if (!list || !window->player) return;
    // Taken out while the view still shows it, so that the player knows
    // the window it was.
    window->player->madeLists().removeDisplayList(list);
    view->detach();
    window->player->madeLists().destroyWindowDisplayList(list);
}

template <class T>
ScriptObject* makeInstance(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (ScriptObject::allocate(ivt, sizeof(T))) T(ivt, cls->prototype());
}

} // namespace

// ---- Window options

WindowInitOptionsObject::WindowInitOptionsObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate) {
    options_ = player::WindowInitOptions::create(core()->gc());
}

ScriptObject* WindowInitOptionsObject::createFor(ClassClosure* cls) {
    return makeInstance<WindowInitOptionsObject>(cls);
}

bool WindowInitOptionsObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        options_.trace(gc);
        owner_.trace(gc);
    }
    return more;
}

String* WindowInitOptionsObject::get_systemChrome() {
    return options_->systemChromeName(toplevel());
}
void WindowInitOptionsObject::set_systemChrome(String* value) {
    options_->setSystemChromeName(toplevel(), value);
}
bool WindowInitOptionsObject::get_transparent() {
    return options_->transparent;
}
void WindowInitOptionsObject::set_transparent(bool value) {
    options_->transparent = value;
}
String* WindowInitOptionsObject::get_type() {
    return options_->typeName(toplevel());
}
void WindowInitOptionsObject::set_type(String* value) {
    options_->setTypeName(toplevel(), value);
}
bool WindowInitOptionsObject::get_minimizable() {
    return options_->minimizable;
}
void WindowInitOptionsObject::set_minimizable(bool value) {
    options_->minimizable = value;
}
bool WindowInitOptionsObject::get_maximizable() {
    return options_->maximizable;
}
void WindowInitOptionsObject::set_maximizable(bool value) {
    options_->maximizable = value;
}
bool WindowInitOptionsObject::get_resizable() {
    return options_->resizable;
}
void WindowInitOptionsObject::set_resizable(bool value) {
    options_->resizable = value;
}
String* WindowInitOptionsObject::get_renderMode() {
    return options_->renderModeName(toplevel());
}
void WindowInitOptionsObject::set_renderMode(String* value) {
    options_->setRenderModeName(toplevel(), value);
}

// ---- Windows

const std::string& WindowClass::windowPrivilege() {
    if (windowPrivilege_.empty())
        windowPrivilege_ = player::securityPrivilegeName(toplevel(), "WINDOW", "window");
    return windowPrivilege_;
}

ScriptObject* WindowObject::createFor(ClassClosure* cls) {
    return makeInstance<WindowObject>(cls);
}

void WindowObject::_init(WindowInitOptionsObject* initOptions, bool onlyFirst) {
    auto* vm = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* owner = vm ? vm->player() : nullptr;
    // The first window (no stage yet) shows the player's stage; the shell
    // gives it its platform window.
    if (!StageObject::ofPlayerOf(this)) {
        player::checkNullArgumentForObject(this, initOptions, "initOptions");
        options_ = initOptions->options();
        if (vm) vm->noteFirstWindow(this);
        return;
    }
    // Content always plays on a stage, so every window it makes is a later
    // one: with onlyFirst it is left without stage or platform window, and
    // one initialised already keeps what it has.
    if (onlyFirst || stage_) return;
    // A later window renders as the player does: one of the two alone
    // asking for the GPU is refused.
    const bool playerGpu =
        owner && owner->views().renderModeIndex() == uint32_t(player::WindowInitOptions::kGpu);
    const bool windowGpu = initOptions && initOptions->options() &&
                           initOptions->options()->renderMode == player::WindowInitOptions::kGpu;
    if (playerGpu != windowGpu)
        toplevel()->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kInvalidArgumentValueError,
                                      core()->internStaticLatin1("renderMode"));
    // A later window is for code whose domain holds the window privilege.
    auto* cls =
        vm ? dynamic_cast<WindowClass*>(vm->playerClass(toplevel(), "vantel.display:NativeWindow")) : nullptr;
    player::checkPrivilege(toplevel(), cls ? cls->windowPrivilege().c_str() : "window");
    // Refused options make no display list: a list lives until its window
    // closes.
    player::checkNullArgumentForObject(this, initOptions, "initOptions");
    // Its own display list with its own stage.
    player::DisplayList* list = owner ? owner->madeLists().createWindowDisplayList() : nullptr;
    auto* stage = list ? dynamic_cast<StageObject*>(vm->constructStageOver(toplevel(), list)) : nullptr;
    if (stage) stage->setNativeWindow(this);
    options_ = initOptions->options();
    stage_ = stage;
    // The platform window the player's window factory makes over the list.
    if (list && !platformWindow_)
        platformWindow_ = owner->createWindowForDisplayList(nullptr, this, options_.get(), list, nullptr);
    if (player::Window* window = platformWindow_.get()) window->closeCallback = laterWindowClosed;
}

void WindowObject::_close() {
    if (player::Window* window = platformWindow_.get()) window->close();
}

bool WindowObject::_closed() {
    player::Window* window = platformWindow_.get();
    return window && window->closed();
}

bool WindowObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        options_.trace(gc);
        platformWindow_.trace(gc);
        stage_.trace(gc);
    }
    return more;
}

} // namespace qvmplus
