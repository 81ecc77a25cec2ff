// The script touch events: a touch point's target is the interactive node
// under it (the stage over nothing). Its begin, moves and end go to that
// target, "touchTap" follows an end on the node the touch began on, and the
// change of the node under a point gives the over, out and roll events as
// the mouse's do (ancestors both paths share left out). The proximity point
// of a stylus has the same events under its own names. A gesture goes to
// the node under it when it begins and stays with that node to its end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/DirectEventConstruction.h"
#include "player/core/DynamicTypeCast.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/InputEventObjects.h"
#include "player/core/InputPaths.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTouchInput.h"
#include "player/core/PropagationPath.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TypedEvents.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"

namespace player {

namespace {

// The TouchEvent initializer of the toplevel last asked for, kept by one
// record's sends.
struct TouchInitializerCache {
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::directevent::Initializer init;

    const qvmplus::directevent::Initializer& of(PlayerQvmCore* core, qvmplus::Toplevel* t) {
        if (t != toplevel) {
            toplevel = t;
            init = qvmplus::directevent::initializerFor<qvmplus::TouchEventArgs>(core, t);
        }
        return init;
    }
};

struct TouchEventBuild {
    qvmplus::TouchEventArgs args;
    const TouchEventData* data = nullptr;
    TouchInitializerCache* initializers = nullptr;
};

qvmplus::EventObject* buildTouchEvent(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, const void* data) {
    const auto* build = static_cast<const TouchEventBuild*>(data);
    qvmplus::EventObject* event = qvmplus::constructTypedEventDirect(core, toplevel, build->args,
                                                                     build->initializers->of(core, toplevel));
    if (auto* touch = qvmplus::castByDynamicType<qvmplus::TouchEventObject>(event)) {
        touch->setButtonsDown(build->data->buttonsDown);
        if (build->data->samples && build->data->samplesLength)
            touch->setPlayerSamples(build->data->samples, build->data->samplesLength);
    }
    return event;
}

// One record's events: its point, and whether any found a listener.
struct TouchSend {
    CorePlayer* player;
    const TouchEventData& data;
    bool heard = false;
    bool last = false;
    InputSendCache lookups;
    TouchInitializerCache initializers;
    // The default touch intent, interned once.
    qvmplus::String* intent = nullptr;

    // Sends a touch event of type to target; true when somebody on its
    // path listened.
    bool send(qvmplus::EventDispatcherObject* target, const char* type, bool bubbles,
              qvmplus::EventDispatcherObject* related) {
        qvmplus::String* name = heardInputType(target, type, &lookups);
        if (!name) return false;
        TouchEventBuild build;
        build.data = &data;
        build.initializers = &initializers;
        qvmplus::TouchEventArgs& a = build.args;
        a.type = name;
        a.bubbles = bubbles;
        a.cancelable = false;
        a.touchPointID = data.id;
        a.isPrimaryTouchPoint = data.primaryPoint;
        inputLocalPoint(player, target->displayNode(), std::trunc(data.x), std::trunc(data.y), &a.localX,
                        &a.localY);
        a.sizeX = data.contactX;
        a.sizeY = data.contactY;
        a.pressure = data.pressure;
        a.relatedObject = related;
        a.timestamp = double(data.timestamp);
        if (!intent && a.touchIntent.text) intent = lookups.core->internStaticLatin1(a.touchIntent.text);
        if (intent) a.touchIntent = intent;
        bool built = false;
        last = qvmplus::dispatchHeardEvent(target, name, buildTouchEvent, &build, &built);
        heard = heard || built;
        return built;
    }
};

// The names of one point kind's over and out events.
struct TouchOverNames {
    const char* over;
    const char* out;
    const char* rollOver;
    const char* rollOut;
};
constexpr TouchOverNames kTouchNames{"touchOver", "touchOut", "touchRollOver", "touchRollOut"};
constexpr TouchOverNames kProximityNames{"proximityOver", "proximityOut", "proximityRollOver",
                                         "proximityRollOut"};

// The over and out events of state's point now over hit (null: nothing).
void updateTouchOver(TouchSend& send, TouchTargets& targets, TouchPointState& state, bool proximity,
                     SObject* hit, qvmplus::EventDispatcherObject* target) {
    const TouchOverNames& names = proximity ? kProximityNames : kTouchNames;
    SObject* over = state.over.get();
    qvmplus::EventDispatcherObject* previous = inputDispatcherOf(over);
    HXgc::GC* gc = send.player->legacy().collector();
    RollPath fresh(gc), old(gc);
    if (target) target->buildPropagationPath(fresh.path);
    if (previous && previous->isTargetOnStage()) previous->buildPropagationPath(old.path);
    fresh.length = fresh.path.length();
    old.length = old.path.length();
    trimSharedTail(fresh, old);
    if (hit && !over) {
        state.over = hit;
        if (target) {
            for (uint32_t i = 0; i < fresh.length; ++i)
                send.send(fresh.path.objectAt(i), names.rollOver, false, nullptr);
            send.send(target, names.over, true, nullptr);
        }
    } else if (hit && hit != over) {
        qvmplus::EventDispatcherObject* hitObject = inputDispatcherOf(hit);
        if (previous) {
            bool proximityRolls = false;
            TouchPointState* hover = targets.proximity.get();
            if (!proximity && send.data.primaryPoint && hover && hover->over.get() == over) {
                send.send(previous, "proximityOut", true, hitObject);
                hover->over = nullptr;
                proximityRolls = true;
            }
            send.send(previous, names.out, true, hitObject);
            for (uint32_t i = 0; i < old.length; ++i) {
                if (proximityRolls) send.send(old.path.objectAt(i), "proximityRollOut", false, hitObject);
                send.send(old.path.objectAt(i), names.rollOut, false, hitObject);
            }
        }
        if (target) {
            for (uint32_t i = 0; i < fresh.length; ++i)
                send.send(fresh.path.objectAt(i), names.rollOver, false, previous);
            send.send(target, names.over, true, previous);
        }
        state.over = hit;
    } else if (!hit && over) {
        if (previous) {
            send.send(previous, names.out, true, nullptr);
            for (uint32_t i = 0; i < old.length; ++i)
                send.send(old.path.objectAt(i), names.rollOut, false, nullptr);
        }
        state.over = nullptr;
    }
}

// The out events of a point that ends.
void endTouchOver(TouchSend& send, TouchPointState& state, bool proximity, SObject* hit) {
    const TouchOverNames& names = proximity ? kProximityNames : kTouchNames;
    qvmplus::EventDispatcherObject* previous = inputDispatcherOf(state.over.get());
    if (!previous) return;
    send.send(previous, names.out, true, nullptr);
    qvmplus::PropagationPath path(send.player->legacy().collector());
    if (previous->isTargetOnStage()) previous->buildPropagationPath(path);
    qvmplus::EventDispatcherObject* hitObject = inputDispatcherOf(hit);
    for (uint32_t i = 0; i < path.length(); ++i) send.send(path.objectAt(i), names.rollOut, false, hitObject);
}

struct GestureEventBuild {
    const GestureRecord* gesture;
    qvmplus::String* type;
    qvmplus::String* phase;
    double localX, localY;
    double tapLocalX, tapLocalY;
};

// The fields every gesture event's argument record shares.
template <class Args>
Args gestureArgs(const GestureEventBuild& b) {
    Args a;
    a.type = b.type;
    a.bubbles = true;
    a.phase = b.phase;
    a.localX = b.localX;
    a.localY = b.localY;
    return a;
}

qvmplus::EventObject* buildGestureEvent(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, const void* data) {
    const auto* b = static_cast<const GestureEventBuild*>(data);
    const GestureRecord& g = *b->gesture;
    if (std::strcmp(g.type, "gesturePressAndTap") == 0) {
        auto a = gestureArgs<qvmplus::PressAndTapGestureEventArgs>(*b);
        a.tapLocalX = b->tapLocalX;
        a.tapLocalY = b->tapLocalY;
        return qvmplus::constructTypedEvent(core, toplevel, a);
    }
    if (g.transform) {
        auto a = gestureArgs<qvmplus::TransformGestureEventArgs>(*b);
        a.scaleX = g.scaleX;
        a.scaleY = g.scaleY;
        a.rotation = g.rotation;
        a.offsetX = g.offsetX;
        a.offsetY = g.offsetY;
        return qvmplus::constructTypedEvent(core, toplevel, a);
    }
    return qvmplus::constructTypedEvent(core, toplevel, gestureArgs<qvmplus::GestureEventArgs>(*b));
}

TouchEventData keptTouchData(const TouchEventData& touch) {
    TouchEventData kept = touch;
    kept.samples = nullptr;
    kept.samplesLength = 0;
    return kept;
}

} // namespace

bool TouchTargets::gcTrace(HXgc::GC* gc, size_t) {
    for (auto& [id, state] : points) {
        state.over.trace(gc);
        state.target.trace(gc);
        state.dragged.trace(gc);
    }
    if (proximity) {
        proximity->over.trace(gc);
        proximity->target.trace(gc);
    }
    gestureTarget.trace(gc);
    return false;
}

PlayerTouchInput& touchInputOf(CorePlayer& player) {
    return player.touchInput();
}

TouchTargets& PlayerTouchInput::touchTargets() {
    if (!touchTargets_) touchTargets_ = std::make_unique<TouchTargets>(player_.legacy().collector());
    return *touchTargets_;
}

bool PlayerTouchInput::startTouchDrag(int32_t touchPointID, SObject* node, bool lockCenter, bool constrained,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!node || !touchTargets_) return false;
    auto it = touchTargets_->points.find(touchPointID);
    if (it == touchTargets_->points.end()) return false;
    TouchPointState& state = it->second;
    state.dragged = node;
    state.drag.active = true;
    state.drag.lockCenter = lockCenter;
    state.drag.start = SPOINT{int32_t(state.data.x), int32_t(state.data.y)};
    state.drag.constraint = SRECT{};
    if (constrained) {
        state.drag.constraint.xmin = std::min(left, right);
        state.drag.constraint.xmax = std::max(left, right);
        state.drag.constraint.ymin = std::min(top, bottom);
        state.drag.constraint.ymax = std::max(top, bottom);
    }
    return true;
}

// The touch point's drag stands in for the mouse's while fn runs: the
// dragged node, the drag record and the pointer position; the mouse's come
// back after it, the point keeps what fn left in the drag record.
template <typename Fn>
bool PlayerTouchInput::withTouchDrag(int32_t touchPointID, SPOINT at, Fn&& fn) {
    if (!touchTargets_) return false;
    auto it = touchTargets_->points.find(touchPointID);
    if (it == touchTargets_->points.end() || !it->second.drag.active || !it->second.dragged.get())
        return false;
    MouseTargets& targets = player_.mouseInput().targets();
    SObject* savedNode = targets.dragged.get();
    const MouseDrag savedDrag = player_.mouseInput().state().drag;
    const SPOINT savedLast = player_.mouseInput().state().last;
    targets.dragged = it->second.dragged.get();
    player_.mouseInput().state().drag = it->second.drag;
    player_.mouseInput().state().last = at;
    const bool result = fn();
    // fn may end the touch: look the point up again.
    it = touchTargets_->points.find(touchPointID);
    if (it != touchTargets_->points.end()) it->second.drag = player_.mouseInput().state().drag;
    player_.mouseInput().targets().dragged = savedNode;
    player_.mouseInput().state().drag = savedDrag;
    player_.mouseInput().state().last = savedLast;
    return result;
}

bool PlayerTouchInput::moveTouchDrag(int32_t touchPointID, SPOINT at) {
    return withTouchDrag(touchPointID, at, [&] { return player_.mouseInput().updateDrag(at); });
}

bool PlayerTouchInput::stopTouchDrag(int32_t touchPointID) {
    if (!touchTargets_) return false;
    auto it = touchTargets_->points.find(touchPointID);
    if (it == touchTargets_->points.end()) return false;
    const SPOINT at{int32_t(it->second.data.x), int32_t(it->second.data.y)};
    const bool dragging = withTouchDrag(touchPointID, at, [&] {
        player_.mouseInput().computeDropTarget();
        return true;
    });
    it = touchTargets_->points.find(touchPointID);
    if (it != touchTargets_->points.end()) {
        it->second.dragged = nullptr;
        it->second.drag = MouseDrag{};
    }
    return dragging;
}

const std::vector<std::string>& PlayerTouchInput::supportedGestures() {
    if (!gestureNames_ && (player_.device().platformDevice().supportedMultitouchModes() & kMultitouchGesture))
        gestureNames_ = player_.device().platformDevice().platformGestureNames();
    static const std::vector<std::string> none;
    return gestureNames_ ? *gestureNames_ : none;
}

bool PlayerTouchInput::setMultitouchInputMode(uint8_t mode) {
    if (mode != kMultitouchNone && !(player_.device().platformDevice().supportedMultitouchModes() & mode))
        return false;
    multitouchMode_ = mode;
    return true;
}

bool PlayerTouchInput::simulatesMultitouch() const {
    return player_.globals_ && player_.globals_->virtualDevice != 0;
}

void PlayerTouchInput::storeSimulatedInputMode(uint8_t mode) {
    multitouchMode_ = mode;
    if (player_.globals_) player_.globals_->virtualInputMode = mode;
}

bool PlayerTouchInput::gestureEvent(CorePlayer* player, DisplayList* list, const GestureRecord& gesture,
                                    bool* out) {
    if (out) *out = false;
    if (!player || !list || player->mouseInput().busy()) return false;
    SamplerMarkerScope marker(player->vmCore(), "[gestureEvent]");
    TouchTargets& targets = player->touchInput().touchTargets();
    SObject* targetNode = gesture.continuing ? targets.gestureTarget.get() : nullptr;
    if (!targetNode) {
        targets.gestureTarget = nullptr;
        SObject* hit = list->hitTest(SPOINT{gesture.x, gesture.y}, 0);
        targetNode = hit ? hit : list->rootNode();
        targets.gestureTarget = targetNode;
    }
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(targetNode);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core || !qvmplus::isPlayerClassInstance(target, "vantel.display:InteractiveObject")) return false;
    GestureEventBuild build{&gesture, core->internStaticLatin1(gesture.type), nullptr, 0, 0, 0, 0};
    if (!target->anyListenerOnPath(build.type, false)) return false;
    inputLocalPoint(player, target->displayNode(), gesture.x, gesture.y, &build.localX, &build.localY);
    inputLocalPoint(player, target->displayNode(), gesture.x + gesture.offsetX, gesture.y + gesture.offsetY,
                    &build.tapLocalX, &build.tapLocalY);
    static constexpr struct {
        int32_t bit;
        const char* name;
    } kPhases[] = {{kGestureBeginBit, "begin"},
                   {kGestureUpdateBit, "update"},
                   {kGestureEndBit, "end"},
                   {kGestureAllBit, "all"}};
    bool heard = false, answer = false;
    for (const auto& phase : kPhases) {
        if (!(gesture.phase & phase.bit)) continue;
        build.phase = core->internStaticLatin1(phase.name);
        bool built = false;
        answer = qvmplus::dispatchBuiltEvent(target, build.type, buildGestureEvent, &build, &built);
        heard = heard || built;
    }
    if (out) *out = answer;
    return heard;
}

bool PlayerTouchInput::touchEvent(CorePlayer* player, DisplayList* list, const TouchEventData& touch,
                                  bool* out) {
    if (out) *out = false;
    if (!player || !list || player->mouseInput().busy()) return false;
    SamplerMarkerScope marker(player->vmCore(), "[touchEvent]");
    const SPOINT at{int32_t(touch.x), int32_t(touch.y)};
    SObject* hit = list->hitTest(at, 0);
    SObject* targetNode = hit ? hit : list->rootNode();
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(targetNode);
    if (!target) return false;
    TouchTargets& targets = player->touchInput().touchTargets();
    TouchSend send{player, touch};
    const uint8_t stage = touch.stage;
    // Each bit is handled once, in this order.
    static constexpr uint8_t kOrder[] = {kTouchBeginBit,   kProximityBeginBit, kProximityMoveBit,
                                         kProximityEndBit, kTouchMoveBit,      kTouchEndBit};
    for (uint8_t bit : kOrder) {
        if (!(stage & bit)) continue;
        switch (bit) {
        case kTouchBeginBit: {
            targets.points.erase(touch.id);
            TouchPointState& state = targets.points[touch.id];
            state.data = keptTouchData(touch);
            state.target = targetNode;
            send.send(target, "touchBegin", true, nullptr);
            break;
        }
        case kProximityBeginBit:
            targets.proximity = std::make_unique<TouchPointState>();
            targets.proximity->data = keptTouchData(touch);
            send.send(target, "proximityBegin", true, nullptr);
            break;
        case kProximityMoveBit:
            if (!targets.proximity) return true;
            send.send(target, "proximityMove", true, nullptr);
            if (!targets.proximity) return true;
            targets.proximity->data = keptTouchData(touch);
            updateTouchOver(send, targets, *targets.proximity, true, hit, target);
            break;
        case kProximityEndBit:
            if (!targets.proximity) return true;
            send.send(target, "proximityEnd", true, nullptr);
            if (targets.proximity) endTouchOver(send, *targets.proximity, true, hit);
            targets.proximity.reset();
            break;
        case kTouchMoveBit: {
            auto it = targets.points.find(touch.id);
            if (it == targets.points.end()) return true;
            it->second.data = keptTouchData(touch);
            if (stage == kTouchMoveBit) send.send(target, "touchMove", true, nullptr);
            // A listener may have ended the touch.
            it = targets.points.find(touch.id);
            if (it != targets.points.end()) updateTouchOver(send, targets, it->second, false, hit, target);
            break;
        }
        case kTouchEndBit: {
            auto it = targets.points.find(touch.id);
            if (it == targets.points.end()) return true;
            SObject* began = it->second.target.get();
            send.send(target, "touchEnd", true, nullptr);
            const bool menu = hit && hit->kind == kButtonChar && hit->trackAsMenu();
            if (targetNode == began || menu) send.send(target, "touchTap", true, nullptr);
            it = targets.points.find(touch.id);
            if (it != targets.points.end()) {
                endTouchOver(send, it->second, false, hit);
                targets.points.erase(touch.id);
            }
            break;
        }
        default:
            break;
        }
    }
    if (out) *out = send.last;
    return send.heard;
}

} // namespace player
