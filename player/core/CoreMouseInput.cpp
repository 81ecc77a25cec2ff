// The script mouse events: the target of an input is the interactive node
// under the pointer (the stage over nothing); presses, releases and clicks
// go to it, and the change of the node under the pointer gives "mouseOut"
// and "rollOut" to the old one and its ancestors, "rollOver" and
// "mouseOver" to the new one and its ancestors, the ancestors both share
// left out. Also the mouse drag of a display object and its drop target.
#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/DirectEventConstruction.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/InputEventObjects.h"
#include "player/core/InputPaths.h"
#include "player/core/PlayerMouseInput.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

// The interned name of the static text, kept in the cache by its address.
qvmplus::String* internedInputName(PlayerQvmCore* core, const char* type, InputSendCache* cache) {
    if (!cache) return core->internStaticLatin1(type);
    if (cache->core != core) {
        *cache = InputSendCache{};
        cache->core = core;
    }
    int i = 0;
    for (; i < InputSendCache::kNames && cache->texts[i]; i++)
        if (cache->texts[i] == type) return cache->names[i];
    qvmplus::String* name = core->internStaticLatin1(type);
    if (i < InputSendCache::kNames) {
        cache->texts[i] = type;
        cache->names[i] = name;
    }
    return name;
}

} // namespace

qvmplus::String* heardInputType(qvmplus::EventDispatcherObject* target, const char* type,
                                InputSendCache* cache) {
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return nullptr;
    qvmplus::String* name = internedInputName(core, type, cache);
    if (!target->anyListenerOnPath(name, false)) return nullptr;
    static constexpr const char* kInteractive = "vantel.display:InteractiveObject";
    if (!cache) return qvmplus::isPlayerClassInstance(target, kInteractive) ? name : nullptr;
    // isPlayerClassInstance, the class found once per toplevel.
    qvmplus::Toplevel* toplevel = target->toplevel();
    if (cache->toplevel != toplevel) {
        cache->toplevel = toplevel;
        cache->cls = core->playerClass(toplevel, kInteractive);
    }
    if (!cache->cls || toplevel->isInstanceOf(target->atom(), cache->cls->atom()) != qvmplus::trueAtom)
        return nullptr;
    return name;
}

void inputLocalPoint(CorePlayer* player, SObject* node, double x, double y, double* localX, double* localY) {
    FPOINT p{float(x) * 20.0f, float(y) * 20.0f};
    if (node) player->coordinates().globalToLocalPointFloat(node, p, 1);
    *localX = double(p.x) / 20.0;
    *localY = double(p.y) / 20.0;
}

namespace {

// A second release on the clicked node within this many milliseconds is a
// double click.
constexpr uint64_t kDoubleClickMs = 500;
// Content above this version sends "releaseOutside" to the pressed object.
constexpr int32_t kReleaseOutsideAbove = 15;
// Content from this version on sends roll events from the target upward.
constexpr int32_t kRollUpwardFrom = 10;
// The display object's double-click flag in its interaction word.
constexpr uint32_t kDoubleClickFlag = 0x40;

bool doubleClicksEnabled(const SObject* node) {
    qvmplus::EventDispatcherObject* d = inputDispatcherOf(node);
    return d && (d->interactionFlags() & kDoubleClickFlag) != 0;
}

bool menuTrackedButton(const SObject* node) {
    return node && node->kind == kButtonChar && node->trackAsMenu();
}

// What one mouse event carries besides its type.
struct MouseEventBuild {
    qvmplus::MouseEventArgs args;
    bool withMovement = false;
    double movementX = 0, movementY = 0;
};

qvmplus::EventObject* buildMouseEvent(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, const void* data) {
    const auto* build = static_cast<const MouseEventBuild*>(data);
    qvmplus::EventObject* event = qvmplus::constructTypedEventDirect(core, toplevel, build->args);
    if (build->withMovement)
        if (auto* mouse = dynamic_cast<qvmplus::MouseEventObject*>(event)) {
            mouse->set_movementX(build->movementX);
            mouse->set_movementY(build->movementY);
        }
    return event;
}

// The input's point and click count, and whether any event found a
// listener.
struct MouseSend {
    CorePlayer* player;
    int32_t x, y;
    bool withMovement = false;
    bool heard = false;
    // In keyboard-locked full screen the pointer's place is not told.
    bool hidePoint = false;
    InputSendCache lookups;

    // Sends a mouse event of type to target at the input's point; true when
    // somebody on its path listened.
    bool send(qvmplus::EventDispatcherObject* target, const char* type, bool bubbles,
              qvmplus::EventDispatcherObject* related, int32_t clickCount) {
        qvmplus::String* name = heardInputType(target, type, &lookups);
        if (!name) return false;
        MouseEventBuild build;
        build.args.type = name;
        build.args.bubbles = bubbles;
        build.args.cancelable = false;
        if (hidePoint)
            build.args.localX = build.args.localY = 0;
        else
            inputLocalPoint(player, target->displayNode(), x, y, &build.args.localX, &build.args.localY);
        build.args.relatedObject = related;
        build.args.buttonDown = player->mouseInput().state().pressed != 0;
        build.args.clickCount = clickCount;
        build.withMovement = withMovement;
        build.movementX = x;
        build.movementY = y;
        bool built = false;
        qvmplus::dispatchHeardEvent(target, name, buildMouseEvent, &build, &built);
        heard = heard || built;
        return built;
    }
};

// Sends a roll event to every object of the path: from the first upward,
// or from the outermost down.
void sendRoll(MouseSend& send, const RollPath& roll, const char* type,
              qvmplus::EventDispatcherObject* related, bool upward) {
    for (uint32_t k = 0; k < roll.length; ++k) {
        const uint32_t i = upward ? k : roll.length - 1 - k;
        send.send(roll.at(i), type, false, related, 0);
    }
}

} // namespace

bool MouseTargets::gcTrace(HXgc::GC* gc, size_t) {
    over.trace(gc);
    press.trace(gc);
    click.trace(gc);
    middlePress.trace(gc);
    middleClick.trace(gc);
    rightPress.trace(gc);
    rightClick.trace(gc);
    dragged.trace(gc);
    lastHandCursor.trace(gc);
    lastInputList.trace(gc);
    for (const auto& node : savedOverPath) node.trace(gc);
    return false;
}

MouseTargets& PlayerMouseInput::targets() {
    if (!targets_) targets_ = std::make_unique<MouseTargets>(player_.legacy().collector());
    return *targets_;
}

bool PlayerMouseInput::busy() const {
    return mouse_.busy != 0 || player_.closing();
}

uint32_t PlayerDisplayHost::interactionFlags(void* object) const {
    qvmplus::EventDispatcherObject* d =
        object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
    return d ? d->interactionFlags() : kMouseEnabled | kMouseChildren;
}

void PlayerMouseInput::resetCursorChoice() {
    mouse_.lastHandCursorValue = 1;
    if (!targets_) return;
    targets_->lastHandCursor = nullptr;
    View* view = PlayerViews::viewOf(targets_->lastInputList.get());
    if (view && !view->isKeyboardLockedFullScreen() && view->tracksCursor())
        player_.views().platformViews().setPlatformCursor(view->cursorKind());
}

bool PlayerDisplayHost::spriteButtonMode(void* object) const {
    return (interactionFlags(object) & kButtonMode) != 0;
}

bool PlayerDisplayHost::isSimpleButton(void* object) const {
    qvmplus::EventDispatcherObject* d =
        object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
    return d && d->isSimpleButton();
}

SObject* PlayerDisplayHost::scriptHitArea(void* object) const {
    qvmplus::EventDispatcherObject* d =
        object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
    return d ? d->hitAreaNode() : nullptr;
}

SObject* PlayerDisplayHost::hitTestStateNode(void* object) const {
    qvmplus::EventDispatcherObject* d =
        object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
    return d ? d->hitTestStateNode() : nullptr;
}

void PlayerDisplayHost::showSimpleButtonState(void* object, int32_t state) {
    if (qvmplus::EventDispatcherObject* d =
            object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr)
        d->showButtonState(state);
}

bool PlayerMouseInput::mouseEvent(CorePlayer* player, DisplayList* list, int32_t kind, int32_t x, int32_t y,
                                  int32_t clickCount, bool* out) {
    if (out) *out = false;
    if (!player || !list || player->mouseInput().busy()) return false;
    SamplerMarkerScope marker(player->vmCore(), "[mouseEvent]");
    SObject* hit = kind == kMouseLeftStage ? nullptr : list->hitTest(SPOINT{x, y}, 0);
    SObject* targetNode = hit ? hit : list->rootNode();
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(targetNode);
    MouseTargets& t = player->mouseInput().targets();
    MouseInputState& m = player->mouseInput().state();
    const uint64_t now = m.eventTime ? m.eventTime : player->clockMs();
    const int32_t version = player->rootContentVersion();
    MouseSend send{player, x, y};
    auto* view = dynamic_cast<View*>(list->view);
    send.hidePoint = view && view->isKeyboardLockedFullScreen();

    switch (kind) {
    case kMouseLeftDown:
        t.press = targetNode;
        if (clickCount >= 2 && targetNode != t.click.get()) {
            t.click = nullptr;
            clickCount = 1;
        }
        if (send.send(target, "mouseDown", true, nullptr, clickCount) && out) *out = true;
        break;
    case kMouseLeftUp: {
        SObject* f = targetNode;
        SObject* pressed = t.press.get();
        SObject* clicked = t.click.get();
        const bool same = f == pressed;
        const bool menu = menuTrackedButton(hit) && hit == f;
        if (clickCount == -1) {
            if (f && (same || menu)) {
                if (f == clicked) {
                    if (now - m.lastClickTime >= kDoubleClickMs) {
                        m.lastClickTime = now;
                        clickCount = 0;
                    } else if (doubleClicksEnabled(f)) {
                        m.lastClickTime = 0;
                        t.click = nullptr;
                        clickCount = 2;
                    } else {
                        m.lastClickTime = now;
                        clickCount = 0;
                    }
                } else {
                    m.lastClickTime = now;
                    t.click = f;
                    clickCount = 0;
                }
            } else {
                m.lastClickTime = 0;
                t.click = nullptr;
                clickCount = 0;
            }
        } else if (!f) {
            clickCount = 0;
        } else if (clickCount < 2 || !same || f != clicked) {
            clickCount = same && clickCount != 0 ? 1 : 0;
        }
        if (send.send(target, "mouseUp", true, nullptr, clickCount) && out) *out = true;
        if (version > kReleaseOutsideAbove && pressed) {
            qvmplus::EventDispatcherObject* pressedObject = inputDispatcherOf(pressed);
            if (pressedObject && pressedObject != target)
                send.send(pressedObject, "releaseOutside", true, nullptr, 0);
        }
        if (f && target && (same || menu)) {
            const bool doubled = clickCount == 2 && doubleClicksEnabled(f);
            send.send(target, doubled ? "doubleClick" : "click", true, nullptr, clickCount);
            t.click = f;
        }
        t.press = nullptr;
        break;
    }
    case kMouseRightDown:
    case kMouseMiddleDown: {
        const bool right = kind == kMouseRightDown;
        auto& pressRef = right ? t.rightPress : t.middlePress;
        auto& clickRef = right ? t.rightClick : t.middleClick;
        if (!target) break;
        if (clickCount >= 2 && targetNode != clickRef.get()) {
            clickRef = nullptr;
            clickCount = 1;
        }
        pressRef = targetNode;
        send.send(target, right ? "rightMouseDown" : "middleMouseDown", true, nullptr, clickCount);
        break;
    }
    case kMouseRightUp:
    case kMouseMiddleUp: {
        const bool right = kind == kMouseRightUp;
        auto& pressRef = right ? t.rightPress : t.middlePress;
        auto& clickRef = right ? t.rightClick : t.middleClick;
        SObject* f = targetNode;
        const bool wasPressed = f && f == pressRef.get();
        if (!f)
            clickCount = 0;
        else if (clickCount < 2 || !(wasPressed && f == clickRef.get()))
            clickCount = wasPressed && clickCount != 0 ? 1 : 0;
        send.send(target, right ? "rightMouseUp" : "middleMouseUp", true, nullptr, clickCount);
        if (wasPressed) {
            send.send(target, right ? "rightClick" : "middleClick", true, nullptr, 0);
            clickRef = f;
        }
        pressRef = nullptr;
        break;
    }
    case kMouseMoved:
    case kMouseRetest:
    case kMouseLeftStage:
    case kMouseMovedLocked: {
        if (m.lastClickTime && t.click.get() && now - m.lastClickTime > kDoubleClickMs) {
            m.lastClickTime = 0;
            t.click = nullptr;
        }
        if (kind == kMouseMoved || kind == kMouseMovedLocked) {
            send.withMovement = kind == kMouseMovedLocked;
            send.send(target, "mouseMove", true, nullptr, 0);
            send.withMovement = false;
            m.lastClickTime = 0;
        }
        SObject* over = t.over.get();
        qvmplus::EventDispatcherObject* previous = inputDispatcherOf(over);
        HXgc::GC* gc = player->legacy().collector();
        RollPath fresh(gc), old(gc);
        if (target) target->buildPropagationPath(fresh.path);
        if (previous && previous->isTargetOnStage()) {
            previous->buildPropagationPath(old.path);
        } else {
            for (const auto& node : t.savedOverPath)
                if (SObject* live = node.get()) old.path.add(live);
        }
        t.savedOverPath.clear();
        fresh.length = fresh.path.length();
        old.length = old.path.length();
        trimSharedTail(fresh, old);
        const bool upward = version >= kRollUpwardFrom;
        if (hit && !over) {
            t.over = hit;
            if (target) {
                sendRoll(send, fresh, "rollOver", nullptr, true);
                send.send(target, "mouseOver", true, nullptr, 0);
            }
        } else if (hit && hit != over) {
            t.over = hit;
            qvmplus::EventDispatcherObject* hitObject = inputDispatcherOf(hit);
            if (previous) {
                send.send(previous, "mouseOut", true, hitObject, 0);
                sendRoll(send, old, "rollOut", hitObject, true);
            }
            if (target) {
                sendRoll(send, fresh, "rollOver", previous, upward);
                send.send(target, "mouseOver", true, previous, 0);
            }
        } else if (!hit && t.over.isSet()) {
            t.over = nullptr;
            if (previous) {
                send.send(previous, "mouseOut", true, nullptr, 0);
                sendRoll(send, old, "rollOut", nullptr, upward);
            }
        }
        break;
    }
    default:
        break;
    }
    return send.heard;
}

void PlayerMouseInput::saveLeavingOverPath(SObject* leaving) {
    SObject* over = targets_ && leaving ? targets_->over.get() : nullptr;
    SObject* walk = over;
    while (walk && walk != leaving) walk = walk->parent;
    qvmplus::EventDispatcherObject* object = walk ? inputDispatcherOf(over) : nullptr;
    if (!object) return;
    qvmplus::PropagationPath path(player_.legacy().collector());
    object->buildPropagationPath(path);
    targets_->savedOverPath.clear();
    for (uint32_t i = 0; i < path.length(); ++i)
        if (SObject* node = path.node(i)) targets_->savedOverPath.emplace_back() = node;
}

void PlayerMouseInput::focusClick(SObject* node) {
    MouseSend send{&player_, mouse_.last.x, mouse_.last.y};
    send.send(inputDispatcherOf(node), "click", true, nullptr, 0);
}

void PlayerMouseInput::retestRollover() {
    DisplayList* list = targets_ ? targets_->lastInputList.get() : nullptr;
    if (!list || mouse_.buttonState < 0 || busy() || !mouse_.inputEnabled || mouse_.inputBlocked) return;
    const SPOINT at = mouse_.last;
    if (View* view = PlayerViews::viewOf(list)) view->updateRollover(at, mouse_.buttonDown != 0, 0);
    mouseEvent(&player_, list, kMouseRetest, at.x, at.y, 0, nullptr);
}

// ---- Dragging

SObject* PlayerMouseInput::draggedNode() const {
    return mouse_.drag.active && targets_ ? targets_->dragged.get() : nullptr;
}

void PlayerMouseInput::clearDraggedNode() {
    mouse_.drag = MouseDrag{};
    if (targets_) targets_->dragged = nullptr;
}

SObject* PlayerDisplayHost::draggedNode() const {
    return player_.mouseInput().draggedNode();
}

void PlayerDisplayHost::clearDraggedNode() {
    player_.mouseInput().clearDraggedNode();
}

void PlayerMouseInput::startDrag(SObject* node, bool lockCenter, bool constrained, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom) {
    if (!node) return;
    MouseDrag& drag = mouse_.drag;
    targets().dragged = node;
    drag.active = true;
    drag.lockCenter = lockCenter;
    drag.start = mouse_.last;
    drag.constraint = SRECT{};
    if (constrained) {
        drag.constraint.xmin = std::min(left, right);
        drag.constraint.xmax = std::max(left, right);
        drag.constraint.ymin = std::min(top, bottom);
        drag.constraint.ymax = std::max(top, bottom);
    }
}

void PlayerMouseInput::stopDrag() {
    if (!mouse_.drag.active) return;
    computeDropTarget();
    clearDraggedNode();
}

bool PlayerMouseInput::updateDrag(SPOINT point) {
    MouseDrag& drag = mouse_.drag;
    if (busy() || !drag.active) return false;
    SObject* node = draggedNode();
    DisplayList* list = node ? node->displayList() : nullptr;
    if (!list) {
        clearDraggedNode();
        return false;
    }
    // Parent space to the stage (the view matrix is the identity).
    const MATRIX parentToStage = player_.coordinates().nodeToStageMatrix(node->parent);
    MATRIX inverse;
    if (!parentToStage.invert(inverse, player_.displayHost().usesFloatMatrices())) return false;
    SPOINT position{node->matrix.tx, node->matrix.ty};
    if (drag.lockCenter) {
        inverse.transformPoint(SPOINT{point.x * 20, point.y * 20}, position);
    } else {
        SPOINT delta;
        inverse.deltaTransformPoint(SPOINT{(point.x - drag.start.x) * 20, (point.y - drag.start.y) * 20},
                                    delta);
        position.x += delta.x;
        position.y += delta.y;
    }
    SPOINT effective = point;
    if (!drag.constraint.isEmpty()) {
        const SPOINT clamped{std::clamp(position.x, drag.constraint.xmin, drag.constraint.xmax),
                             std::clamp(position.y, drag.constraint.ymin, drag.constraint.ymax)};
        if (clamped.x != position.x || clamped.y != position.y) {
            // The next displacement starts where the node's point is now.
            const SPOINT pointer{position.x - clamped.x, position.y - clamped.y};
            SPOINT back;
            parentToStage.deltaTransformPoint(pointer, back);
            effective.x = point.x - int32_t(std::lround(back.x / 20.0));
            effective.y = point.y - int32_t(std::lround(back.y / 20.0));
            position = clamped;
        }
    }
    const bool moved = node->matrix.tx != position.x || node->matrix.ty != position.y;
    if (moved) {
        node->matrix.tx = position.x;
        node->matrix.ty = position.y;
        node->invalidate(kTextFieldUpdate);
    }
    drag.start = effective;
    computeDropTarget();
    return moved;
}

void PlayerMouseInput::computeDropTarget() {
    SObject* node = draggedNode();
    DisplayList* list = node ? node->displayList() : nullptr;
    if (!list) return;
    // The dragged node is left out of the test: hidden while it runs.
    const uint32_t visible = node->flags & kNodeVisible;
    node->flags &= ~uint32_t(kNodeVisible);
    list->clearHitCache();
    SObject* under = list->hitTestExact(mouse_.last);
    node->flags |= visible;
    list->clearHitCache();
    // The script drop target is the display object of the node under the
    // pointer, or of its nearest ancestor that has one.
    while (under && !under->getScriptObject()) under = under->parent;
    node->setDropTargetObject(under ? under->getScriptObject() : nullptr);
}

} // namespace player
