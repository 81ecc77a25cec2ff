// Events the player builds for script listeners through their script
// constructors. Each event class has an argument record, <Class>Args, whose
// fields are the constructor's parameters in their declared order with their
// declared defaults (EventConstructors.def, written from the table the
// classes' sources come from): a builder names the fields it fills
// ({.type = t, .status = 200}), so a parameter that moves or is renamed
// breaks the build instead of shifting the positional arguments.
//
// dispatchTypedEvent is the common frame of the typed builders: nothing is
// built when the player cannot dispatch or nobody on the target's path
// listens for the type; errors of the construction or the dispatch become
// an uncaught-error report of the target.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class String;
class Toplevel;

// A String argument: a string, null, or the text a default names (the empty
// string or a literal), made on the core when the event is built.
struct EventStringArg {
    String* value = nullptr;
    const char* text = nullptr;

    EventStringArg() = default;
    EventStringArg(String* s) : value(s) {}
    EventStringArg(std::nullptr_t) {}
    static EventStringArg literal(const char* t) {
        EventStringArg a;
        a.text = t;
        return a;
    }
};

// An untyped argument (any value; null by default).
struct EventAnyArg {
    Atom value = nullObjectAtom;

    EventAnyArg() = default;
    EventAnyArg(Atom a) : value(a) {}
    EventAnyArg(std::nullptr_t) {}
};

#define EVENT_KIND_STRING EventStringArg
#define EVENT_KIND_BOOLEAN bool
#define EVENT_KIND_INT int32_t
#define EVENT_KIND_UINT uint32_t
#define EVENT_KIND_NUMBER double
#define EVENT_KIND_OBJECT ScriptObject*
#define EVENT_KIND_ANY EventAnyArg
#define EVENT_EMPTY_STRING EventStringArg::literal("")
#define EVENT_NULL_STRING EventStringArg()
#define EVENT_STRING(text) EventStringArg::literal(text)
#define EVENT_NULL nullptr
#define EVENT_NAN std::numeric_limits<double>::quiet_NaN()

#define EVENT_PARAM(KIND, name, init) EVENT_KIND_##KIND name{init};
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    struct Id##Args {                                                                                        \
        static constexpr const char* kClassName = qualifiedName;                                             \
        params template <class F>                                                                            \
        void each(F&& f) const;                                                                              \
    };
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

#define EVENT_PARAM(KIND, name, init) f(name);
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    template <class F>                                                                                       \
    void Id##Args::each(F&& f) const {                                                                       \
        params                                                                                               \
    }
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

// The parameter count of each record.
template <class Args>
constexpr int32_t kEventArgCount = -1;
#define EVENT_PARAM(KIND, name, init) +1
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    template <>                                                                                              \
    inline constexpr int32_t kEventArgCount<Id##Args> = 0 params;
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

#undef EVENT_EMPTY_STRING
#undef EVENT_NULL_STRING
#undef EVENT_STRING
#undef EVENT_NULL
#undef EVENT_NAN
#undef EVENT_KIND_STRING
#undef EVENT_KIND_BOOLEAN
#undef EVENT_KIND_INT
#undef EVENT_KIND_UINT
#undef EVENT_KIND_NUMBER
#undef EVENT_KIND_OBJECT
#undef EVENT_KIND_ANY

// One argument as the constructor receives it.
Atom eventArgAtom(player::PlayerQvmCore* core, const EventStringArg& a);
Atom eventArgAtom(player::PlayerQvmCore* core, bool b);
Atom eventArgAtom(player::PlayerQvmCore* core, int32_t i);
Atom eventArgAtom(player::PlayerQvmCore* core, uint32_t u);
Atom eventArgAtom(player::PlayerQvmCore* core, double d);
Atom eventArgAtom(player::PlayerQvmCore* core, ScriptObject* o);
Atom eventArgAtom(player::PlayerQvmCore* core, const EventAnyArg& a);

// The class of a qualified name, its construction with argc arguments
// (argv[0] the receiver slot) and the count of events built so.
EventObject* constructEventOfClass(player::PlayerQvmCore* core, Toplevel* toplevel, const char* className,
                                   int32_t argc, Atom* argv);
// Events the typed builders have built in this process (a statistic), and
// its count of one more built another way than constructEventOfClass.
uint64_t typedEventsBuilt();
void noteTypedEventBuilt();

// A new event of Args's class, built through its constructor; null when
// the library has no such class or the construction made no event (a
// script error propagates).
template <class Args>
EventObject* constructTypedEvent(player::PlayerQvmCore* core, Toplevel* toplevel, const Args& args) {
    Atom argv[1 + kEventArgCount<Args>] = {nullObjectAtom};
    int32_t argc = 0;
    args.each([&](const auto& value) { argv[++argc] = eventArgAtom(core, value); });
    return constructEventOfClass(core, toplevel, Args::kClassName, argc, argv);
}

// The common frame over a builder: build(core, toplevel) makes the event
// once somebody on target's path listens for type. Answers whether a
// listener prevented the event's default; false when nothing was built or
// an error was reported. built, when given, tells whether an event was
// built and dispatched.
bool dispatchBuiltEvent(EventDispatcherObject* target, String* type,
                        EventObject* (*build)(player::PlayerQvmCore*, Toplevel*, const void*),
                        const void* args, bool* built = nullptr);
// The same for a caller that has just found (anyListenerOnPath) that some
// object on target's path listens for type, and ran no script since: the
// path is made without asking its objects again.
bool dispatchHeardEvent(EventDispatcherObject* target, String* type,
                        EventObject* (*build)(player::PlayerQvmCore*, Toplevel*, const void*),
                        const void* args, bool* built = nullptr);

template <class Args>
bool dispatchTypedEvent(EventDispatcherObject* target, const Args& args) {
    return dispatchBuiltEvent(
        target, args.type.value,
        [](player::PlayerQvmCore* core, Toplevel* toplevel, const void* a) {
            return constructTypedEvent(core, toplevel, *static_cast<const Args*>(a));
        },
        &args);
}

// The player's network side reports an HTTP response to a dispatcher's
// script status handler (the private dispatchHttpStatusEvent): the status,
// whether the two URLs differ before their queries, the final URL and the
// header block (lines ended by CR LF). Errors of the handler are dropped.
void reportHTTPStatusToScript(EventDispatcherObject* target, int32_t status, const char* requestedUrl,
                              const char* responseUrl, const char* headers);
// Whether a load was redirected: the URLs differ once each is cut at its
// first "?"; false when either is missing.
bool httpRequestRedirected(const char* requestedUrl, const char* responseUrl);

// An "httpStatus" event of the status and the URLs.
bool dispatchHTTPStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             int32_t status, const char* requestedUrl, const char* responseUrl);
// An IMEEvent of type with text. While one built here is being dispatched
// on the target's core, another call on that core answers false at once.
bool dispatchIMEEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                      String* text);
// "imeStartComposition" to target when its display list (else the player's
// main list) has a view: the view is marked as starting a composition
// during the dispatch and then takes the imeClient a listener stored in the
// event. Guarded on the core as dispatchIMEEvent is. Whether an event was
// built and dispatched.
bool dispatchIMEStartComposition(EventDispatcherObject* target);
// A SoftKeyboardEvent of type with its related object and trigger type
// ("userTriggered" or "contentTriggered").
bool dispatchSoftKeyboardEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                               ScriptObject* relatedObject, String* triggerType);
// A DataEvent of type with text as its data.
bool dispatchDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                       String* data);

// The render-state events of stage video (DivorEviviEvent) and of video
// objects (VideoEvent), and stage video's availability event. After the
// construction the player writes the instance constants the script cannot:
// codecInfo (a UTF-8 codec description) when it has one and rootVersion,
// the version of its root content file, is above 12; reason when it has
// one and rootVersion is above 19.
bool dispatchDivorEviviEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             String* status, String* colorSpace, const char* codecInfo, int32_t rootVersion);
bool dispatchVideoEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* status, const char* codecInfo, int32_t rootVersion);
// "renderState" of a Video (a VideoEvent, neither bubbling nor cancelable)
// on target with the status text and codecInfo (null: none).
bool dispatchVideoRenderState(EventDispatcherObject* target, const char* status, const char* codecInfo,
                              int32_t rootVersion);
bool dispatchDivorEviviAvailabilityEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                         bool cancelable, String* availability, const char* reason,
                                         int32_t rootVersion);
// Writes the UTF-8 text into the stored field (a variable or an instance
// constant) name of event, past the constant's protection; false when the
// event's class has no such field.
bool writeEventTextField(player::PlayerQvmCore* core, EventObject* event, const char* name, const char* utf8);

} // namespace qvmplus
