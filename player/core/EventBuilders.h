// The named builders of the payload events: one operation per event the
// player reports, each filling its class's constructor arguments in their
// declared order over the common frame of dispatchTypedEvent (nothing is
// built unless somebody on the target's path listens; errors become the
// target's uncaught-error report). Each answers whether a listener
// prevented the default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/TypedEvents.h"

namespace player {
class SObject;
}

namespace qvmplus {

class ClassClosure;
class MethodEnv;
class ScriptException;

// A new event of cls built with the three common arguments. When the
// class's initializer is compiled with the parameters (String, Boolean,
// Boolean) the instance is made by the class's creator and the compiled
// initializer is called with them directly, as a compiled construction
// site does once it has recorded the class; otherwise through the class's
// construct. Null when the class builds no event; script errors propagate.
EventObject* constructCommonEvent(ClassClosure* cls, String* type, bool bubbles, bool cancelable);

// The cast of what a class's creator makes to its event, kept for the
// creator it was found for: one creator of one class always makes the same
// native type, so every later instance is cast by the same offset.
struct EventCast {
    ScriptObject* (*creator)(ClassClosure*) = nullptr;
    std::ptrdiff_t offset = 0;
};

// An event class its creator builds again and again with the three common
// arguments (a timer's TimerEvent): the class, and what
// constructCommonEvent finds out about its initializer on every call,
// found once. Lives inside a managed object, which traces it.
class CommonEventClass {
public:
    ClassClosure* get() const { return cls_.get(); }
    void set(ClassClosure* cls);
    // constructCommonEvent of the class, the same event.
    EventObject* construct(String* type, bool bubbles, bool cancelable);
    void trace(HXgc::GC* gc) const { cls_.trace(gc); }

private:
    HXgc::GCRCMember<ClassClosure> cls_;
    // The initializer the answer below was found for.
    MethodEnv* checkedInit_ = nullptr;
    bool takesCommonArguments_ = false;
    EventCast cast_;
};

// An event of the player library's class (qualified name), constructed from
// the first count of argv's slots after the first (which the call fills with
// the class), dispatched through the target's own public dispatchEvent so
// that a script override sees it; nothing when the library has no such class.
void dispatchConstructedEvent(EventDispatcherObject* target, const char* eventClass, Atom* argv,
                              int32_t count);
// An Event of type.
bool dispatchSimpleEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable);
// The same on target, then on each child of node that has a script object,
// in order and depth first (a subtree added to or taken from a list).
void dispatchSimpleEventToSubtree(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                  player::SObject* node);
// A ProgressEvent, or an OutputProgressEvent for "outputProgress"; the
// counts as numbers.
bool dispatchProgressEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                           uint64_t bytesLoaded, uint64_t bytesTotal);
bool dispatchActivityEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                           bool activating);
bool dispatchFullScreenEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             bool fullScreen, bool interactive);
bool dispatchLocationChangeEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                 String* location);
bool dispatchNetDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                          double timestamp, ScriptObject* info);
bool dispatchNetMonitorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             ScriptObject* netStream);
bool dispatchSyncEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                       ScriptObject* changeList);
bool dispatchDatagramSocketDataEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                     bool cancelable, String* srcAddress, int32_t srcPort, String* dstAddress,
                                     int32_t dstPort, ScriptObject* data);
bool dispatchServerSocketConnectEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                      bool cancelable, ScriptObject* socket);
bool dispatchShaderEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                         ScriptObject* bitmapData, ScriptObject* byteArray, ScriptObject* vector);
bool dispatchSampleDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             double position, ScriptObject* data);
// The eight values in the order received: latitude, longitude, altitude,
// the two accuracies, speed, heading, timestamp.
bool dispatchGeolocationEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              const double (&values)[8]);
// The platform's four values arrive as x, y, z and the timestamp; the
// constructor takes the timestamp first.
bool dispatchAccelerometerEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                double x, double y, double z, double timestamp);
// What the media builders set on the MediaPromise they make (its native
// half answers it): a file by its URI, media type and relative path, or a
// media stream with its media type.
class MediaPromiseSetter {
public:
    virtual ~MediaPromiseSetter() = default;
    virtual void setPromisedFile(String* uri, String* mediaType, String* relativePath) = 0;
    virtual void setPromisedStream(ScriptObject* stream, String* mediaType) = 0;
};

// A MediaEvent whose data is a new MediaPromise of a file; the promise is
// made only when somebody listens.
bool dispatchMediaEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* uri, String* mediaType, String* relativePath);
// A MediaEvent whose data is a new MediaPromise read through stream.
bool dispatchMediaStreamEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              ScriptObject* stream, String* mediaType);

// Heard by nobody, a status of level "error" and a net status whose info
// has level "error" are reported as unhandled (2044).
bool dispatchStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                         String* code, String* level);
bool dispatchNetStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                            ScriptObject* info);

// The error events. Heard by nobody, each is reported as unhandled (2044)
// with its text; an error event without a text is neither built nor
// reported.
bool dispatchErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* text, int32_t errorID);
// The text is the core's message of the id.
bool dispatchErrorEventById(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                            int32_t errorID);
// The text is the message of the id; with a debugger attached a heard
// event also names the URL (" URL: ") or the path (" file: "), which the
// unhandled report leaves out.
bool dispatchIOErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                          int32_t errorID, const char* url);
bool dispatchFileIOErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              int32_t errorID, const char* path);
// An IOErrorEvent whose text is the one given (a URL, not a message);
// unheard, it goes to the unhandled-event report.
bool dispatchIOErrorEventWithText(EventDispatcherObject* target, String* type, String* text, int32_t errorID);
// An AsyncErrorEvent of what an asynchronous call threw: its text is the
// message of the id with the argument (for 2095, the dispatcher's class
// name first). Heard, it is built only for a thrown object; unheard, with
// something thrown, it is reported as unhandled with the thrown value.
// A thrown value that is no object stops the player on a content error
// instead. Nothing is built or reported without a thrown value.
bool dispatchAsyncErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             int32_t errorID, String* argument, ScriptException* thrown);

// A "securityError" whose text is the message of the id with up to three
// arguments (null: fewer).
bool dispatchSecurityErrorEvent(EventDispatcherObject* target, int32_t errorID, String* first = nullptr,
                                String* second = nullptr, String* third = nullptr);

} // namespace qvmplus
