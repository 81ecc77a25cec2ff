// The dispatch of an event to script listeners: the listener pre-test, the
// propagation path and its cut at sandbox boundaries, the capture, target
// and bubble phases with the stop flags and the recursion limit, the call
// of each listener, and the reports of error events nobody handled.
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "gc/RCObject-inline.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/ListenerThrowPassing.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/TypedEvents.h"
#include "player/core/UncaughtErrorRoute.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/TypedMethodCall-inline.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// ---- Shared helpers

PlayerQvmCore* playerCoreOf(const ScriptObject* object) {
    // Asked several times for each event: the exact class first, which is
    // a compare, then the full cast for anything else.
    QvmCore* core = object->core();
    if (core && typeid(*core) == typeid(PlayerQvmCore)) return static_cast<PlayerQvmCore*>(core);
    return dynamic_cast<PlayerQvmCore*>(core);
}

uint32_t eventDispatchGeneration(const ScriptObject* object) {
    return eventDispatchGeneration(playerCoreOf(object));
}

uint32_t eventDispatchGeneration(PlayerQvmCore* core) {
    return core && core->player() ? core->player()->collectionCount() : 0;
}

player::PlayerCodeContext* callerCodeContext(QvmCore* core) {
    return dynamic_cast<player::PlayerCodeContext*>(core->currentCodeContext());
}

bool isPlayerClassInstance(ScriptObject* object, const char* qualifiedName) {
    PlayerQvmCore* core = object ? playerCoreOf(object) : nullptr;
    if (!core) return false;
    Toplevel* toplevel = object->toplevel();
    ClassClosure* cls = core->playerClass(toplevel, qualifiedName);
    return cls && toplevel->isInstanceOf(object->atom(), cls->atom()) == trueAtom;
}

bool eventTypeIs(const ScriptObject* owner, String* type, int32_t constant) {
    PlayerQvmCore* core = playerCoreOf(owner);
    return core && type == core->constant(constant);
}

namespace {

bool typeInConstantRange(const ScriptObject* owner, String* type, int32_t first, int32_t last) {
    PlayerQvmCore* core = playerCoreOf(owner);
    if (!core) return false;
    for (int32_t i = first; i <= last; i++)
        if (type == core->constant(i)) return true;
    return false;
}

} // namespace

bool isTouchEventType(const ScriptObject* owner, String* type) {
    // proximityBegin .. proximityRollOver, then touchBegin .. touchTap.
    return typeInConstantRange(owner, type, 114, 120) || typeInConstantRange(owner, type, 125, 132);
}

bool isGestureEventType(const ScriptObject* owner, String* type) {
    return typeInConstantRange(owner, type, 133, 138);
}

int32_t broadcastCounterOf(const ScriptObject* owner, String* type) {
    static constexpr struct {
        int32_t constant;
        int32_t counter;
    } kCounters[] = {
        {player::kEventNameEnterFrame, ListenerTable::kEnterFrame},
        {player::kEventNameFrameConstructed, ListenerTable::kFrameConstructed},
        {player::kEventNameExitFrame, ListenerTable::kExitFrame},
        {player::kEventNameActivate, ListenerTable::kActivate},
        {player::kEventNameDeactivate, ListenerTable::kDeactivate},
        {player::kEventNameThrottle, ListenerTable::kThrottle},
        {player::kEventNameFrameLabel, ListenerTable::kFrameLabel},
        {player::kEventNameRender, ListenerTable::kRender},
    };
    for (const auto& c : kCounters)
        if (eventTypeIs(owner, type, c.constant)) return c.counter;
    return -1;
}

// ---- Paths

PropagationPath::PropagationPath(HXgc::GC* gc) : gc_(gc) {}

void PropagationPath::clear() {
    length_ = 0;
    if (beyond_) beyond_->list.clear();
}

void PropagationPath::addBeyondInline(player::SObject* node) {
    if (!beyond_) beyond_ = ExactHeapList<GCList<player::SObject>>::create(gc_, kInline);
    beyond_->list.add(node);
}

EventDispatcherObject* PropagationPath::objectAt(uint32_t i) const {
    player::SObject* n = node(i);
    void* object = n ? n->getScriptObject() : nullptr;
    return object ? EventDispatcherObject::ofNodeObject(object) : nullptr;
}

// ---- Snapshots of lists under dispatch

struct EventDispatcherObject::Snapshot {
    std::vector<EventListenerRecord> records;
    Snapshot* next = nullptr;
};

void EventDispatcherObject::traceSnapshots(const Snapshot* first, HXgc::GC* gc) {
    for (const Snapshot* s = first; s; s = s->next)
        for (const EventListenerRecord& r : s->records) r.trace(gc);
}

namespace {

// Links a snapshot into its dispatcher for its extent, holding the counts
// of what it names.
class SnapshotScope {
public:
    SnapshotScope(EventDispatcherObject::Snapshot*& head, EventDispatcherObject::Snapshot& snapshot)
        : head_(head), snapshot_(snapshot) {
        for (const EventListenerRecord& r : snapshot_.records) r.retain();
        snapshot_.next = head_;
        head_ = &snapshot_;
    }
    ~SnapshotScope() {
        for (EventDispatcherObject::Snapshot** p = &head_; *p; p = &(*p)->next)
            if (*p == &snapshot_) {
                *p = snapshot_.next;
                break;
            }
        for (const EventListenerRecord& r : snapshot_.records) r.release();
    }

private:
    EventDispatcherObject::Snapshot*& head_;
    EventDispatcherObject::Snapshot& snapshot_;
};

// The player's report flag off for one access check.
bool quietAccess(player::CorePlayer* player, player::SecurityContext* a, player::SecurityContext* b,
                 int mode) {
    if (!player) return player::SecurityContext::canAccess(a, b, mode);
    player::PlayerSecurity& security = player->security();
    const bool saved = security.reportsViolations();
    security.setReportsViolations(false);
    const bool ok = player::SecurityContext::canAccess(a, b, mode);
    security.setReportsViolations(saved);
    return ok;
}

// Both ways, as the path requires.
bool mutualAccess(player::CorePlayer* player, player::SecurityContext* a, player::SecurityContext* b,
                  int mode) {
    if (a == b) return true;
    return quietAccess(player, a, b, mode) && quietAccess(player, b, a, mode);
}

// The stop flags end the walk after any node.
bool eventWalkStopped(EventObject* event) {
    return event->propagationStopped() || event->immediatePropagationStopped();
}

} // namespace

// ---- Pre-test and path

bool EventDispatcherObject::canDispatchEvents(PlayerQvmCore* core) {
    if (!core || core->destroying()) return false;
    player::CorePlayer* player = core->player();
    if (!player || player->closing() || player->quitting().contentError()) return false;
    if (player->vmCore() != core) return false;
    return !core->gc()->presweep;
}

bool EventDispatcherObject::willAnyListen(String* type, bool checkAccess, PropagationPath& path) {
    // The listeners are this object's even when events name another target.
    if (!isDisplayObject()) return hasListenerFor(type, checkAccess);
    buildPropagationPath(path);
    if (PlayerQvmCore* core = playerCore_)
        if (auto* app = EventDispatcherObject::of(core->nativeApplication()))
            if (app->hasListenerFor(type, checkAccess)) return true;
    for (uint32_t i = 0; i < path.length(); i++)
        if (EventDispatcherObject* object = path.objectAt(i))
            if (object->hasListenerFor(type, checkAccess)) return true;
    return false;
}

bool EventDispatcherObject::anyListenerOnPath(String* type, bool checkAccess) {
    if (!isDisplayObject()) return hasListenerFor(type, checkAccess);
    // The same walk as the path's, without keeping the path.
    if (PlayerQvmCore* core = playerCore_)
        if (auto* app = EventDispatcherObject::of(core->nativeApplication()))
            if (app->hasListenerFor(type, checkAccess)) return true;
    bool heard = false;
    walkPropagationPath([&](player::SObject*, EventDispatcherObject* object) {
        heard = object->hasListenerFor(type, checkAccess);
        return !heard;
    });
    return heard;
}

void EventDispatcherObject::buildPropagationPath(PropagationPath& path) {
    walkPropagationPath([&](player::SObject* node, EventDispatcherObject*) {
        path.add(node);
        return true;
    });
}

template <class Visit>
void EventDispatcherObject::walkPropagationPath(Visit&& visit) {
    EventDispatcherObject* target = effectiveDispatcher();
    player::SObject* node = target ? target->displayNode() : nullptr;
    if (!node) return;
    PlayerQvmCore* core = playerCore_;
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::SecurityContext* context = target->displaySecurityContext();
    auto dispatcherOf = [](player::SObject* n) -> EventDispatcherObject* {
        void* object = n->getScriptObject();
        return object ? EventDispatcherObject::ofNodeObject(object) : nullptr;
    };

    // The upper bound is the stage's root for a target on the stage; off
    // the stage the walk ends where it would end anyway, at the first
    // ancestor without a script object or that is not both ways accessible
    // (the access answer does not depend on the reporting mode).
    player::DisplayList* stage = player ? player->stageDisplayList() : nullptr;
    player::SObject* bound =
        stage && stage->rootNode() && target->isTargetOnStage() ? stage->rootNode() : nullptr;
    for (player::SObject* n = node; n; n = n->parent) {
        EventDispatcherObject* dispatcher = dispatcherOf(n);
        if (!dispatcher) break;
        if (n != node && !mutualAccess(player, dispatcher->displaySecurityContext(), context, 1)) break;
        if (!visit(n, dispatcher)) break;
        if (n == bound) break;
    }
}

bool EventDispatcherObject::isTargetOnStage() {
    EventDispatcherObject* target = effectiveDispatcher();
    player::SObject* node = target ? target->displayNode() : nullptr;
    if (!node) return false;
    PlayerQvmCore* core = playerCore_;
    player::DisplayList* stage = core && core->player() ? core->player()->stageDisplayList() : nullptr;
    if (!stage || !stage->rootNode()) return false;
    player::SObject* top = node;
    while (top->parent) top = top->parent;
    return top == stage->rootNode();
}

// ---- Phases

void EventDispatcherObject::dispatch(EventObject* event, PropagationPath& path, bool* prevented) {
    dispatchPhases(event, path);
    if (prevented) *prevented = event->defaultPrevented();
    releaseTemporaryEvent(playerCore_, event);
}

void EventDispatcherObject::dispatchAtTarget(EventObject* event, bool* prevented) {
    PlayerQvmCore* core = playerCore_;
    ScriptObject* target = effectiveTarget();
    event->setTarget(target);
    event->setPhase(EventObject::kAtTarget);
    event->setCurrentTarget(target);
    // The listeners' scope sets the script time limit, as the phases'
    // would for this one call.
    EventDispatcherObject::invokeListeners(event, core, false);
    if (prevented) *prevented = event->defaultPrevented();
    releaseTemporaryEvent(core, event);
}

void EventDispatcherObject::releaseTemporaryEvent(PlayerQvmCore* core, EventObject* event) {
    // A zero count does not make the event unreferenced: compiled frames
    // and the stack may still hold it uncounted. It goes to the reap of the
    // zero-count table, which pins what the stack refers to, and is never
    // destroyed here.
    if (!core || !event) return;
    HXgc::RCObject* counted = event;
    const uint32_t word = counted->composite;
    if (word == 0 || counted->isSticky() || counted->inTable() || (word & HXgc::RCObject::kCountMask) != 1)
        return;
    core->gc()->zct.add(counted);
}

void EventDispatcherObject::dispatchPhases(EventObject* event, PropagationPath& path) {
    PlayerQvmCore* core = playerCore_;
    // One limit for every listener on the path.
    player::ScriptDeadlineScope deadline(core);
    ScriptObject* target = effectiveTarget();
    event->setTarget(target);
    if (!isDisplayObject()) {
        event->setPhase(EventObject::kAtTarget);
        event->setCurrentTarget(target);
        invokeListeners(event, core, false);
        return;
    }
    if (path.length() == 0) return;

    const uint16_t limit = core && core->player() ? core->player()->recursionLimit() : 256;
    if (depth_ >= limit) {
        if (depthError_) return;
        depthError_ = true;
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, kEventDispatchRecursionError);
    }
    depth_++;
    struct DepthScope {
        EventDispatcherObject* self;
        ~DepthScope() {
            self->depth_--;
            self->depthError_ = false;
        }
    } depthScope{this};

    ScriptObject* stage = core ? core->firstStage() : nullptr;
    auto serve = [&](EventDispatcherObject* object, uint32_t phase) {
        if (!object) return false;
        event->setPhase(phase);
        event->setCurrentTarget(object);
        object->invokeListeners(event, core, object == stage);
        return eventWalkStopped(event);
    };
    EventDispatcherObject* self = effectiveDispatcher();
    if (!self) self = this;

    // Key events reach the native application before and after the path
    // (display objects carry no path-end flag yet).
    EventDispatcherObject* application =
        core && core->nativeApplication() && isPlayerClassInstance(event, "vantel.events:KeyboardEvent")
            ? EventDispatcherObject::of(core->nativeApplication())
            : nullptr;
    auto serveApplication = [&]() {
        if (!application) return false;
        event->setCurrentTarget(application);
        application->invokeListeners(event, core, false);
        return eventWalkStopped(event);
    };
    event->setPhase(EventObject::kCapturingPhase);
    if (serveApplication()) return;
    // A target that is the stage alone: its capture listeners hear it too.
    if (path.length() == 1 && target == stage && serve(self, EventObject::kCapturingPhase)) return;
    for (uint32_t i = path.length(); i-- > 1;)
        if (serve(path.objectAt(i), EventObject::kCapturingPhase)) return;
    if (serve(self, EventObject::kAtTarget)) return;
    if (event->bubbles())
        for (uint32_t i = 1; i < path.length(); i++)
            if (serve(path.objectAt(i), EventObject::kBubblingPhase)) return;
    serveApplication();
}

namespace {
// The event whose listeners' throws go on to the dispatch's caller.
thread_local EventObject* tPassingThrowsOf = nullptr;
} // namespace

bool dispatchEventPassingListenerThrows(EventDispatcherObject* target, EventObject* event) {
    struct Scope {
        EventObject* previous = tPassingThrowsOf;
        ~Scope() { tPassingThrowsOf = previous; }
    } scope;
    tPassingThrowsOf = event;
    return target->dispatchEventFunction(event);
}

// Inline in the loops that call it: once per listener call. A null record
// is the sole list's only one, whose typed call serves: it is read only if
// that call cannot be made.
[[gnu::always_inline]] inline void EventDispatcherObject::invokeOne(PlayerQvmCore* core, EventObject* event,
                                                                    const EventListenerRecord* record,
                                                                    bool isStage, ListenerList* sole) {
    // A filled first call is the record's live strong closure.
    const TypedMethodCall* typed = sole && sole->firstCall().env ? &sole->firstCall() : nullptr;
    FunctionObject* function = typed ? nullptr : record->listenerFunction();
    if (!typed && !function) return;
    if (isStage && event->target() != event->currentTarget()) {
        auto* target = dynamic_cast<EventDispatcherObject*>(event->target());
        if (target &&
            !player::SecurityContext::canAccess(record->context, target->displaySecurityContext(), 1))
            return;
    }
    TryFrame frame(core ? core : this->core());
    try {
        Atom result;
        if (!typed || !runTypedCallInline(*typed, sole->firstReceiver(), event->atom(), &result)) {
            // Nothing ran yet: the sole list still holds its one record.
            EventListenerRecord first;
            if (!record) {
                first = sole->at(0);
                record = &first;
            }
            if (!function) function = record->listenerFunction();
            if (function) function->callWithArgument(event->atom());
            // The listener may have changed the table; the list is the
            // same (and alive) while it is still the sole one.
            if (function && sole && soleList_ == sole) sole->prepareFirstCall(record->word);
        }
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (event == tPassingThrowsOf) event->core()->throwException(thrown.exception);
        if (core) core->reportUncaughtErrorFor(thrown.exception, this);
    }
}

// Inline in invokeListeners: once per listened event.
[[gnu::always_inline]] inline bool EventDispatcherObject::invokeList(ListenerList* list, PlayerQvmCore* core,
                                                                     EventObject* event, bool isStage) {
    list->purge(eventDispatchGeneration(playerCore_));
    if (list->empty()) return false;
    if (list->size() == 1) {
        // A list of one is not copied; its listener, once called, is
        // entered through its typed call when it has one, and then its
        // record is not read unless the stage checks its access.
        ListenerList* sole = list == soleList_ ? list : nullptr;
        if (sole && sole->firstCall().env && !isStage) {
            invokeOne(core, event, nullptr, isStage, sole);
        } else {
            const EventListenerRecord record = list->at(0);
            invokeOne(core, event, &record, isStage, sole);
        }
    } else {
        Snapshot snapshot;
        snapshot.records = list->records();
        SnapshotScope scope(snapshots_, snapshot);
        for (const EventListenerRecord& record : snapshot.records) {
            invokeOne(core, event, &record, isStage);
            if (event->immediatePropagationStopped()) break;
        }
    }
    return event->immediatePropagationStopped() || !table_;
}

void EventDispatcherObject::invokeListeners(EventObject* event, PlayerQvmCore* core, bool isStage) {
    String* type = event->typeString();
    if (!type || !table_) return;
    const bool capture = event->get_eventPhase() == EventObject::kCapturingPhase;
    // A sole list is the one bucket of its phase's map; the other phase has
    // no map. The table itself is then not read.
    ListenerList* sole = soleList_;
    ListenerMap* map = nullptr;
    if (sole) {
        if (sole->capture() != capture) return;
    } else {
        map = capture ? table_->capture.get() : table_->bubble.get();
        if (!map || map->bucketCount() == 0) return;
    }
    // The listeners of an event the player sends run under the script time
    // limit; an event script sends runs under the limit of that script.
    player::ScriptDeadlineScope deadline(core);
    // The span's text only when a session records it.
    player::Telemetry* sink = core && core->player() ? core->player()->tracing().telemetry() : nullptr;
    std::string typeText;
    std::optional<player::TelemetryTextSpan> span;
    if (sink) {
        if (sink->isActive()) typeText = UTF8StringCopy(type).c_str();
        span.emplace(sink, ".ql.event", typeText.c_str());
    }

    if (sole) {
        if (sole->type() == type) invokeList(sole, core, event, isStage);
        return;
    }
    // Descending priority, by position from the count at the start.
    for (size_t position = map->bucketCount(); position > 0; position--) {
        map = capture ? table_->capture.get() : table_->bubble.get();
        if (!map || position > map->bucketCount()) continue;
        // The bucket at the position, as getListenerList would find it by
        // its (unique) priority; a listener's collection purges the rest.
        if (ListenerList* list = map->bucket(position - 1).listFor(type))
            if (invokeList(list, core, event, isStage)) return;
    }
}

// ---- The script native

bool EventDispatcherObject::dispatchEventFunction(EventObject* event) {
    if (!event) toplevel()->raiseNullArgumentError("event");
    if (event->target()) return true;
    PlayerQvmCore* core = playerCore_;
    if (!canDispatchEvents(core)) return true;
    if (String* type = event->typeString()) {
        PropagationPath path(this->core()->gc());
        if (willAnyListen(type, true, path)) {
            dispatchPhases(event, path);
            return !event->defaultPrevented();
        }
    }
    TryFrame frame(this->core());
    frame.setKind(TryFrame::kCatchAllToo);
    try {
        reportUnhandled(event);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    return true;
}

namespace {

// A public property's value when it is a non-null String.
String* publicStringProperty(ScriptObject* object, const char* name) {
    Toplevel* toplevel = object->toplevel();
    const Atom value = toplevel->getPublicProperty(object->atom(), object->core()->internStaticLatin1(name));
    return atomIsString(value) ? static_cast<String*>(atomPtr(value)) : nullptr;
}

bool stringIsText(String* s, const char* text) {
    const int32_t n = int32_t(std::strlen(text));
    return s && s->length() == n && s->matchesLatin1(text, n);
}

} // namespace

void EventDispatcherObject::reportUnhandled(EventObject* event) {
    PlayerQvmCore* core = playerCore_;
    if (!core) return;
    auto unhandled = [&](String* name) {
        String* args[1] = {name};
        return core->formatErrorMessage(PlayerQvmCore::kErrorUnhandled, args, 1);
    };
    StringBuffer out(core->gc());
    if (isPlayerClassInstance(event, "vantel.events:ErrorEvent")) {
        String* text = publicStringProperty(event, "text");
        if (!text) return;
        out.writeString(unhandled(event->typeString())).writeCString(" text=").writeString(text);
    } else if (isPlayerClassInstance(event, "vantel.events:StatusEvent")) {
        if (!stringIsText(publicStringProperty(event, "level"), "error")) return;
        out.writeString(unhandled(core->internStaticLatin1("StatusEvent")))
            .writeCString(" level=error, code=");
        if (String* code = publicStringProperty(event, "code")) out.writeString(code);
    } else if (isPlayerClassInstance(event, "vantel.events:NetStatusEvent")) {
        const Atom info =
            event->toplevel()->getPublicProperty(event->atom(), core->internStaticLatin1("info"));
        ScriptObject* object = QvmCore::atomToScriptObject(info);
        if (!atomIsObject(info) || atomIsNull(info) || !object) return;
        if (!stringIsText(publicStringProperty(object, "level"), "error")) return;
        out.writeString(unhandled(core->internStaticLatin1("NetStatusEvent")))
            .writeCString(" level=error, code=");
        if (String* code = publicStringProperty(object, "code")) out.writeString(code);
    } else {
        return;
    }
    if (stackTrace_) out.writeCString("\n").writeString(stackTrace_->renderText(core));
    if (reportUnhandledErrorEvent(event)) core->reportUnhandledText(out.toString(core));
}

bool EventDispatcherObject::reportUnhandledErrorEvent(EventObject* event) {
    PlayerQvmCore* core = playerCore_;
    if (!core || core->uncaughtErrorListeners == 0) return true;
    player::SecurityContext* context = securityContextOf();
    if (!context) return true;
    auto* creation = dynamic_cast<player::PlayerCodeContext*>(creationContext_);
    player::PlayerCodeContext* caller = callerCodeContext(core);
    player::ScriptPlayer* file = creation && creation->player ? creation->player
                                 : caller                     ? caller->player
                                                              : nullptr;
    return dispatchUncaughtErrorEvent(core, toplevel(), context, event->atom(), file);
}

// ---- Uncaught errors along the loader chain

namespace {

// One pair of the chain: a LoaderInfo and a Loader, either may be missing.
struct UncaughtPair {
    ScriptObject* loaderInfo;
    ScriptObject* loader;
};

// Serves one object of the chain; true when the walk must end.
bool serveUncaught(player::UncaughtErrorRoute* route, EventObject* event, ScriptObject* object,
                   bool eitherFlag) {
    if (!object) return false;
    event->setCurrentTarget(object);
    if (EventDispatcherObject* events = route->uncaughtErrorEventsOf(object))
        events->invokeUncaughtErrorListeners(event);
    return eitherFlag ? eventWalkStopped(event) : event->immediatePropagationStopped();
}

} // namespace

bool EventDispatcherObject::dispatchUncaughtErrorEvent(PlayerQvmCore* core, Toplevel* toplevel,
                                                       player::SecurityContext* context, Atom error,
                                                       player::ScriptPlayer* file) {
    if (!core || !toplevel || core->uncaughtErrorListeners == 0 || !context) return true;
    player::UncaughtErrorRoute* route = core->uncaughtErrorRoute;
    ClassClosure* cls = core->playerClass(toplevel, "vantel.events:UncaughtErrorEvent");
    if (!route || !cls) return true;
    std::vector<player::UncaughtErrorRoute::Stop> stops;
    route->collectStops(file, stops);
    if (stops.empty() || !stops[0].loaderInfo) return true;

    // Loaders and LoaderInfos whose content may not reach the failing code
    // hear nothing; the starting LoaderInfo is the target, not a pair.
    std::vector<UncaughtPair> pairs;
    for (size_t i = 0; i < stops.size(); i++) {
        const player::UncaughtErrorRoute::Stop& stop = stops[i];
        if (i > 0 && !stop.loaderInfo) break;
        UncaughtPair pair{nullptr, nullptr};
        if (i > 0 && player::SecurityContext::canAccess(stop.rootContext, context, 1))
            pair.loaderInfo = stop.loaderInfo;
        if (stop.loader && player::SecurityContext::canAccess(stop.loaderContext, context, 1))
            pair.loader = stop.loader;
        pairs.push_back(pair);
        if (!stop.loader) break;
    }

    EventObject* event =
        constructTypedEvent(core, toplevel,
                            UncaughtErrorEventArgs{.type = core->constant(player::kEventNameUncaughtError),
                                                   .bubbles = true,
                                                   .cancelable = true,
                                                   .error = error ? error : nullObjectAtom});
    if (!event) return true;
    event->setTarget(stops[0].loaderInfo);
    auto walk = [&](uint32_t phase, bool down) {
        event->setPhase(phase);
        for (size_t k = 0; k < pairs.size(); k++) {
            const UncaughtPair& pair = pairs[down ? pairs.size() - 1 - k : k];
            if (serveUncaught(route, event, pair.loaderInfo, false)) return true;
            if (serveUncaught(route, event, pair.loader, true)) return true;
        }
        return false;
    };
    if (!walk(EventObject::kCapturingPhase, true)) {
        event->setPhase(EventObject::kAtTarget);
        if (!serveUncaught(route, event, stops[0].loaderInfo, true)) walk(EventObject::kBubblingPhase, false);
    }
    const bool prevented = event->defaultPrevented();
    releaseTemporaryEvent(core, event);
    return !prevented;
}

void EventDispatcherObject::invokeUncaughtErrorListeners(EventObject* event) {
    PlayerQvmCore* core = playerCore_;
    if (!core || !table_) return;
    String* type = core->constant(player::kEventNameUncaughtError);
    const bool capture = event->get_eventPhase() == EventObject::kCapturingPhase;
    ListenerMap* map = capture ? table_->capture.get() : table_->bubble.get();
    if (!map) return;
    player::TelemetrySpan span(core->player() ? core->player()->tracing().telemetry() : nullptr,
                               ".ql.eventdispatcheruncaughterror");
    for (size_t position = map->bucketCount(); position > 0; position--) {
        map = capture ? table_->capture.get() : table_->bubble.get();
        if (!map || position > map->bucketCount()) continue;
        ListenerList* list = getListenerList(type, capture, map->bucket(position - 1).priority, false);
        if (!list || list->empty()) continue;
        Snapshot snapshot;
        snapshot.records = list->records();
        SnapshotScope scope(snapshots_, snapshot);
        for (const EventListenerRecord& record : snapshot.records) {
            FunctionObject* function = record.listenerFunction();
            if (!function) continue;
            TryFrame frame(this->core());
            frame.setKind(TryFrame::kCatchAllToo);
            try {
                function->callWithArgument(event->atom());
            } catch (const ScriptThrow&) {
                // An uncaught-error listener's own error goes nowhere.
                frame.resumeAfterThrow();
            }
            if (event->immediatePropagationStopped()) return;
        }
        if (!table_) return;
    }
}

} // namespace qvmplus
