// The typed event builders' common frame, their argument conversion, and
// the HTTP status reports of the network side.
#include "player/core/TypedEvents.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

std::atomic<uint64_t> gTypedEventsBuilt{0};

String* typedEventText(player::PlayerQvmCore* core, const char* text) {
    return core->stringFromUTF8(text, int32_t(std::strlen(text)));
}

} // namespace

Atom eventArgAtom(player::PlayerQvmCore* core, const EventStringArg& a) {
    if (a.value) return a.value->atom();
    if (a.text) return core->internStaticLatin1(a.text)->atom();
    return nullStringAtom;
}
Atom eventArgAtom(player::PlayerQvmCore*, bool b) {
    return b ? trueAtom : falseAtom;
}
Atom eventArgAtom(player::PlayerQvmCore* core, int32_t i) {
    return core->intToAtom(i);
}
Atom eventArgAtom(player::PlayerQvmCore* core, uint32_t u) {
    return core->uintToAtom(u);
}
Atom eventArgAtom(player::PlayerQvmCore* core, double d) {
    return core->doubleToAtom(d);
}
Atom eventArgAtom(player::PlayerQvmCore*, ScriptObject* o) {
    return o ? o->atom() : nullObjectAtom;
}
Atom eventArgAtom(player::PlayerQvmCore*, const EventAnyArg& a) {
    return a.value;
}

EventObject* constructEventOfClass(player::PlayerQvmCore* core, Toplevel* toplevel, const char* className,
                                   int32_t argc, Atom* argv) {
    ClassClosure* cls = core->playerClass(toplevel, className);
    if (!cls) return nullptr;
    auto* event = dynamic_cast<EventObject*>(QvmCore::atomToScriptObject(cls->construct(argc, argv)));
    if (event) gTypedEventsBuilt++;
    return event;
}

uint64_t typedEventsBuilt() {
    return gTypedEventsBuilt;
}

void noteTypedEventBuilt() {
    gTypedEventsBuilt++;
}

namespace {

// The frame of both: heard tells that the caller found a listener for type
// on target's path just before, so that only the path is made.
bool dispatchBuilt(EventDispatcherObject* target, String* type,
                   EventObject* (*build)(player::PlayerQvmCore*, Toplevel*, const void*), const void* args,
                   bool* built, bool heard) {
    if (built) *built = false;
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core || !type || !EventDispatcherObject::canDispatchEvents(core)) return false;
    PropagationPath path(core->gc());
    if (heard) {
        if (target->isDisplayObject()) target->buildPropagationPath(path);
    } else if (!target->willAnyListen(type, false, path)) {
        return false;
    }
    bool prevented = false;
    TryFrame frame(core);
    try {
        if (EventObject* event = build(core, target->toplevel(), args)) {
            if (built) *built = true;
            target->dispatch(event, path, &prevented);
        }
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, target);
        return false;
    }
    return prevented;
}

} // namespace

bool dispatchBuiltEvent(EventDispatcherObject* target, String* type,
                        EventObject* (*build)(player::PlayerQvmCore*, Toplevel*, const void*),
                        const void* args, bool* built) {
    return dispatchBuilt(target, type, build, args, built, false);
}

bool dispatchHeardEvent(EventDispatcherObject* target, String* type,
                        EventObject* (*build)(player::PlayerQvmCore*, Toplevel*, const void*),
                        const void* args, bool* built) {
    return dispatchBuilt(target, type, build, args, built, true);
}

// ---- HTTP status

namespace {

std::string_view beforeQuery(const char* url) {
    std::string_view text(url);
    const size_t q = text.find('?');
    return q == std::string_view::npos ? text : text.substr(0, q);
}

} // namespace

bool httpRequestRedirected(const char* requestedUrl, const char* responseUrl) {
    if (!requestedUrl || !responseUrl) return false;
    return beforeQuery(requestedUrl) != beforeQuery(responseUrl);
}

bool dispatchHTTPStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             int32_t status, const char* requestedUrl, const char* responseUrl) {
    return dispatchTypedEvent(
        target, HTTPStatusEventArgs{.type = type,
                                    .bubbles = bubbles,
                                    .cancelable = cancelable,
                                    .status = status,
                                    .redirected = httpRequestRedirected(requestedUrl, responseUrl)});
}

bool dispatchDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                       String* data) {
    return dispatchTypedEvent(
        target, DataEventArgs{.type = type, .bubbles = bubbles, .cancelable = cancelable, .data = data});
}

bool dispatchSoftKeyboardEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                               ScriptObject* relatedObject, String* triggerType) {
    return dispatchTypedEvent(target, SoftKeyboardEventArgs{.type = type,
                                                            .bubbles = bubbles,
                                                            .cancelable = cancelable,
                                                            .relatedObject = relatedObject,
                                                            .triggerType = triggerType});
}

// ---- Input-method events

namespace {
// Sets a guard byte for a scope.
struct GuardByte {
    explicit GuardByte(uint8_t& b) : byte(b) { byte = 1; }
    ~GuardByte() { byte = 0; }
    GuardByte(const GuardByte&) = delete;
    GuardByte& operator=(const GuardByte&) = delete;
    uint8_t& byte;
};
} // namespace

bool dispatchIMEEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                      String* text) {
    player::PlayerQvmCore* core = target ? playerCoreOf(target) : nullptr;
    if (!core || core->imeEventDispatching) return false;
    GuardByte guard(core->imeEventDispatching);
    return dispatchTypedEvent(
        target, IMEEventArgs{.type = type, .bubbles = bubbles, .cancelable = cancelable, .text = text});
}

bool dispatchIMEStartComposition(EventDispatcherObject* target) {
    player::PlayerQvmCore* core = target ? playerCoreOf(target) : nullptr;
    if (!core || core->imeStartDispatching) return false;
    player::CorePlayer* player = core->player();
    player::SObject* node = target->displayNode();
    player::DisplayList* list = node && node->displayList() ? node->displayList()
                                : player                    ? player->stageDisplayList()
                                                            : nullptr;
    auto* view = list ? dynamic_cast<player::View*>(list->view) : nullptr;
    if (!view) return false;
    GuardByte guard(core->imeStartDispatching);
    struct Start {
        IMEEventArgs args;
        EventObject* event = nullptr;
    } start;
    start.args.type = core->internStaticLatin1("imeStartComposition");
    void* keep[1] = {nullptr};
    HXgc::GCRoot root(HXgc::GC::collectorOf(target), keep, sizeof keep);
    view->setCompositionStarting(true);
    bool built = false;
    dispatchBuiltEvent(
        target, start.args.type.value,
        [](player::PlayerQvmCore* c, Toplevel* toplevel, const void* a) {
            auto* s = const_cast<Start*>(static_cast<const Start*>(a));
            s->event = constructTypedEvent(c, toplevel, s->args);
            return s->event;
        },
        &start, &built);
    keep[0] = start.event;
    view->setCompositionStarting(false);
    if (built && start.event) {
        const Atom client = start.event->toplevel()->getPublicProperty(start.event->atom(),
                                                                       core->internStaticLatin1("imeClient"));
        view->setImeClient(atomIsObject(client) && !atomIsNull(client) ? QvmCore::atomToScriptObject(client)
                                                                       : nullptr);
    }
    return built;
}

// ---- Video render states

bool writeEventTextField(player::PlayerQvmCore* core, EventObject* event, const char* name,
                         const char* utf8) {
    TraitsBindings* bindings = event->vtable()->traits()->getBindings();
    const uint32_t b = bindings ? bindings->lookupNameThroughBases(core->internStaticLatin1(name)) : 0;
    if (binding::kindOf(b) != binding::kVarSlot && binding::kindOf(b) != binding::kConstSlot) return false;
    event->storeSlotCoerced(binding::idOf(b), typedEventText(core, utf8)->atom(), bindings);
    return true;
}

namespace {

// A typed record and the text field the player writes after building it.
template <class Args>
struct VideoEventBuild {
    Args args;
    const char* field;
    const char* text; // null: nothing is written
};

template <class Args>
bool dispatchWithTextField(EventDispatcherObject* target, const VideoEventBuild<Args>& build) {
    return dispatchBuiltEvent(
        target, build.args.type.value,
        [](player::PlayerQvmCore* core, Toplevel* toplevel, const void* a) -> EventObject* {
            const auto& b = *static_cast<const VideoEventBuild<Args>*>(a);
            EventObject* event = constructTypedEvent(core, toplevel, b.args);
            if (event && b.text) writeEventTextField(core, event, b.field, b.text);
            return event;
        },
        &build);
}

constexpr int32_t kCodecInfoSince = 13;
constexpr int32_t kReasonSince = 20;

} // namespace

bool dispatchDivorEviviEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             String* status, String* colorSpace, const char* codecInfo, int32_t rootVersion) {
    return dispatchWithTextField(
        target, VideoEventBuild<DivorEviviEventArgs>{{.type = type,
                                                      .bubbles = bubbles,
                                                      .cancelable = cancelable,
                                                      .status = status,
                                                      .colorSpace = colorSpace},
                                                     "codecInfo",
                                                     rootVersion >= kCodecInfoSince ? codecInfo : nullptr});
}

bool dispatchVideoEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* status, const char* codecInfo, int32_t rootVersion) {
    return dispatchWithTextField(
        target, VideoEventBuild<VideoEventArgs>{
                    {.type = type, .bubbles = bubbles, .cancelable = cancelable, .status = status},
                    "codecInfo",
                    rootVersion >= kCodecInfoSince ? codecInfo : nullptr});
}

bool dispatchVideoRenderState(EventDispatcherObject* target, const char* status, const char* codecInfo,
                              int32_t rootVersion) {
    if (!target || !status) return false;
    QvmCore* core = target->core();
    return dispatchVideoEvent(target, core->internStaticLatin1("renderState"), false, false,
                              core->internStaticLatin1(status), codecInfo, rootVersion);
}

bool dispatchDivorEviviAvailabilityEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                         bool cancelable, String* availability, const char* reason,
                                         int32_t rootVersion) {
    return dispatchWithTextField(
        target,
        VideoEventBuild<DivorEviviAvailabilityEventArgs>{
            {.type = type, .bubbles = bubbles, .cancelable = cancelable, .availability = availability},
            "reason",
            rootVersion >= kReasonSince ? reason : nullptr});
}

void reportHTTPStatusToScript(EventDispatcherObject* target, int32_t status, const char* requestedUrl,
                              const char* responseUrl, const char* headers) {
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core || !EventDispatcherObject::canDispatchEvents(core)) return;
    Toplevel* toplevel = target->toplevel();
    // The handler is private to EventDispatcher: found by its name among
    // EventDispatcher's own bindings (a subclass's member of the same name
    // is not it), called through the receiver's table.
    ClassClosure* base = core->playerClass(toplevel, "vantel.events:EventDispatcher");
    Traits* traits = base && base->ivtable() ? base->ivtable()->traits() : nullptr;
    TraitsBindings* bindings = traits ? traits->getBindings() : nullptr;
    const uint32_t binding =
        bindings ? bindings->lookupNameThroughBases(core->internStaticLatin1("dispatchHttpStatusEvent")) : 0;
    if (binding == 0 || binding::kindOf(binding) != binding::kMethod) return;
    TryFrame frame(core);
    frame.setKind(TryFrame::kCatchAllToo);
    try {
        Atom argv[5] = {target->atom(), core->intToAtom(status),
                        httpRequestRedirected(requestedUrl, responseUrl) ? trueAtom : falseAtom,
                        responseUrl ? typedEventText(core, responseUrl)->atom() : nullStringAtom,
                        headers ? typedEventText(core, headers)->atom() : nullStringAtom};
        toplevel->invokeMethodEnv(target->vtable(), binding::idOf(binding), 4, argv);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
}

} // namespace qvmplus
