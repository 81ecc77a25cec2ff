#include "player/core/EventBuilders.h"

#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/DirectEventConstruction.h"
#include "player/core/DynamicTypeCast.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/display/SObject.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// The common frame; when nobody listens and report is set, a fresh event
// of the same arguments goes to the dispatcher's unhandled-event report
// (which decides from the event whether it is an error worth reporting).
template <class Args>
bool dispatchOrReportUnheard(EventDispatcherObject* target, const Args& args, bool report) {
    bool built = false;
    const bool prevented = dispatchBuiltEvent(
        target, args.type.value,
        [](player::PlayerQvmCore* core, Toplevel* toplevel, const void* a) {
            return constructTypedEvent(core, toplevel, *static_cast<const Args*>(a));
        },
        &args, &built);
    if (built || !report) return prevented;
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core || !args.type.value || !EventDispatcherObject::canDispatchEvents(core)) return false;
    PropagationPath path(core->gc());
    if (target->willAnyListen(args.type.value, false, path)) return false;
    TryFrame frame(core);
    try {
        if (EventObject* event = constructTypedEvent(core, target->toplevel(), args)) {
            target->dispatchEventFunction(event);
            EventDispatcherObject::releaseTemporaryEvent(core, event);
        }
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    return false;
}

bool isLevelText(String* s, const char* text) {
    const int32_t n = int32_t(std::strlen(text));
    return s && s->length() == n && s->matchesLatin1(text, n);
}

// Whether a net status's info says its level is "error" (a failed read
// says no).
bool infoLevelIsError(ScriptObject* info) {
    if (!info) return false;
    TryFrame frame(info->core());
    try {
        const Atom level =
            info->toplevel()->getPublicProperty(info->atom(), info->core()->internStaticLatin1("level"));
        return atomIsString(level) && isLevelText(static_cast<String*>(atomPtr(level)), "error");
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
}

// The message of id, and with a debugger attached and someone listening,
// the place after it (" URL: " and the URL, " file: " and the path).
String* ioErrorText(EventDispatcherObject* target, String* type, int32_t errorID, const char* label,
                    const char* place) {
    player::PlayerQvmCore* core = playerCoreOf(target);
    String* message = core->formatErrorMessage(errorID, nullptr, 0);
    if (!core->debuggerAttached || !place || !*place || !target->anyListenerOnPath(type, false))
        return message;
    std::string text = UTF8StringCopy(message).c_str();
    text += label;
    text += place;
    return core->stringFromUTF8(text.data(), int32_t(text.size()));
}

bool dispatchIOError(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                     int32_t errorID, const char* label, const char* place) {
    if (!playerCoreOf(target) || !type) return false;
    return dispatchOrReportUnheard(target,
                                   IOErrorEventArgs{.type = type,
                                                    .bubbles = bubbles,
                                                    .cancelable = cancelable,
                                                    .text = ioErrorText(target, type, errorID, label, place),
                                                    .errorID = errorID},
                                   true);
}

// Whether init takes exactly (String, Boolean, Boolean) in compiled form.
bool takesCommonArguments(MethodEnv* init) {
    const MethodSignature* signature = directevent::directSignature(init, 3);
    if (!signature) return false;
    auto is = [&](uint32_t i, uint8_t builtin) {
        Traits* t = signature->paramType(i);
        return t && t->builtinType == builtin;
    };
    return is(1, BUILTIN_string) && is(2, BUILTIN_boolean) && is(3, BUILTIN_boolean);
}

// The instance the class's creator makes, as an event: cast by its
// dynamic type, or by the cache when it names the same creator.
EventObject* createEvent(ClassClosure* cls, EventCast* cache) {
    ClassClosure::CreateInstanceProc creator = cls->ivtable()->createInstanceProc();
    ScriptObject* made = creator(cls);
    if (cache && cache->creator == creator)
        return reinterpret_cast<EventObject*>(reinterpret_cast<char*>(made) + cache->offset);
    auto* event = castByDynamicType<EventObject>(made);
    if (cache && event) {
        cache->creator = creator;
        cache->offset = reinterpret_cast<char*>(event) - reinterpret_cast<char*>(made);
    }
    return event;
}

// The event of constructCommonEvent; direct: init takes the common
// arguments in compiled form.
[[gnu::always_inline]] inline EventObject* constructCommon(ClassClosure* cls, MethodEnv* init, bool direct,
                                                           String* type, bool bubbles, bool cancelable,
                                                           EventCast* cache = nullptr) {
    if (direct) {
        EventObject* event = createEvent(cls, cache);
        if (!event) return nullptr;
        ScriptObject* made = event;
        using Entry = Atom (*)(ScriptObject*, String*, int32_t, int32_t, MethodEnv*);
        reinterpret_cast<Entry>(const_cast<void*>(aotMethodEntry(init, made)))(made, type, bubbles ? 1 : 0,
                                                                               cancelable ? 1 : 0, init);
        return event;
    }
    Atom argv[4] = {nullObjectAtom, type ? type->atom() : nullStringAtom, bubbles ? trueAtom : falseAtom,
                    cancelable ? trueAtom : falseAtom};
    return castByDynamicType<EventObject>(QvmCore::atomToScriptObject(cls->construct(3, argv)));
}

} // namespace

EventObject* constructCommonEvent(ClassClosure* cls, String* type, bool bubbles, bool cancelable) {
    if (!cls) return nullptr;
    MethodEnv* init = cls->ivtable()->init();
    return constructCommon(cls, init, init && takesCommonArguments(init), type, bubbles, cancelable);
}

void CommonEventClass::set(ClassClosure* cls) {
    cls_ = cls;
    checkedInit_ = nullptr;
    takesCommonArguments_ = false;
    cast_ = EventCast{};
}

EventObject* CommonEventClass::construct(String* type, bool bubbles, bool cancelable) {
    ClassClosure* cls = cls_.get();
    if (!cls) return nullptr;
    MethodEnv* init = cls->ivtable()->init();
    if (init != checkedInit_) {
        takesCommonArguments_ = init && takesCommonArguments(init);
        checkedInit_ = init;
    }
    return constructCommon(cls, init, takesCommonArguments_, type, bubbles, cancelable, &cast_);
}

bool dispatchSimpleEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable) {
    return dispatchTypedEvent(target, EventArgs{.type = type, .bubbles = bubbles, .cancelable = cancelable});
}

void dispatchSimpleEventToSubtree(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                  player::SObject* node) {
    dispatchSimpleEvent(target, type, bubbles, cancelable);
    for (player::SObject* child = node ? node->firstChild : nullptr; child; child = child->nextSibling) {
        void* object = child->getScriptObject();
        if (auto* dispatcher = object ? EventDispatcherObject::ofNodeObject(object) : nullptr)
            dispatchSimpleEventToSubtree(dispatcher, type, bubbles, cancelable, child);
    }
}

bool dispatchProgressEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                           uint64_t bytesLoaded, uint64_t bytesTotal) {
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (core && type == core->internStaticLatin1("outputProgress"))
        return dispatchTypedEvent(target, OutputProgressEventArgs{.type = type,
                                                                  .bubbles = bubbles,
                                                                  .cancelable = cancelable,
                                                                  .bytesPending = double(bytesLoaded),
                                                                  .bytesTotal = double(bytesTotal)});
    return dispatchTypedEvent(target, ProgressEventArgs{.type = type,
                                                        .bubbles = bubbles,
                                                        .cancelable = cancelable,
                                                        .bytesLoaded = double(bytesLoaded),
                                                        .bytesTotal = double(bytesTotal)});
}

bool dispatchActivityEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                           bool activating) {
    return dispatchTypedEvent(
        target, ActivityEventArgs{
                    .type = type, .bubbles = bubbles, .cancelable = cancelable, .activating = activating});
}

bool dispatchFullScreenEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             bool fullScreen, bool interactive) {
    return dispatchTypedEvent(target, FullScreenEventArgs{.type = type,
                                                          .bubbles = bubbles,
                                                          .cancelable = cancelable,
                                                          .fullScreen = fullScreen,
                                                          .interactive = interactive});
}

bool dispatchLocationChangeEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                 String* location) {
    return dispatchTypedEvent(
        target, LocationChangeEventArgs{
                    .type = type, .bubbles = bubbles, .cancelable = cancelable, .location = location});
}

bool dispatchNetDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                          double timestamp, ScriptObject* info) {
    return dispatchTypedEvent(target, NetDataEventArgs{.type = type,
                                                       .bubbles = bubbles,
                                                       .cancelable = cancelable,
                                                       .timestamp = timestamp,
                                                       .info = info});
}

bool dispatchNetMonitorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             ScriptObject* netStream) {
    return dispatchTypedEvent(
        target, NetMonitorEventArgs{
                    .type = type, .bubbles = bubbles, .cancelable = cancelable, .netStream = netStream});
}

bool dispatchSyncEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                       ScriptObject* changeList) {
    return dispatchTypedEvent(
        target,
        SyncEventArgs{.type = type, .bubbles = bubbles, .cancelable = cancelable, .changeList = changeList});
}

bool dispatchDatagramSocketDataEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                     bool cancelable, String* srcAddress, int32_t srcPort, String* dstAddress,
                                     int32_t dstPort, ScriptObject* data) {
    return dispatchTypedEvent(target, DatagramSocketDataEventArgs{.type = type,
                                                                  .bubbles = bubbles,
                                                                  .cancelable = cancelable,
                                                                  .srcAddress = srcAddress,
                                                                  .srcPort = srcPort,
                                                                  .dstAddress = dstAddress,
                                                                  .dstPort = dstPort,
                                                                  .data = data});
}

bool dispatchServerSocketConnectEvent(EventDispatcherObject* target, String* type, bool bubbles,
                                      bool cancelable, ScriptObject* socket) {
    return dispatchTypedEvent(
        target, ServerSocketConnectEventArgs{
                    .type = type, .bubbles = bubbles, .cancelable = cancelable, .socket = socket});
}

bool dispatchShaderEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                         ScriptObject* bitmapData, ScriptObject* byteArray, ScriptObject* vector) {
    return dispatchTypedEvent(target, ShaderEventArgs{.type = type,
                                                      .bubbles = bubbles,
                                                      .cancelable = cancelable,
                                                      .bitmapData = bitmapData,
                                                      .array = byteArray,
                                                      .vector = vector});
}

bool dispatchSampleDataEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             double position, ScriptObject* data) {
    return dispatchTypedEvent(target, SampleDataEventArgs{.type = type,
                                                          .bubbles = bubbles,
                                                          .cancelable = cancelable,
                                                          .theposition = position,
                                                          .thedata = data});
}

bool dispatchGeolocationEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              const double (&values)[8]) {
    return dispatchTypedEvent(target, GeolocationEventArgs{.type = type,
                                                           .bubbles = bubbles,
                                                           .cancelable = cancelable,
                                                           .latitude = values[0],
                                                           .longitude = values[1],
                                                           .altitude = values[2],
                                                           .horizontalAccuracy = values[3],
                                                           .verticalAccuracy = values[4],
                                                           .speed = values[5],
                                                           .heading = values[6],
                                                           .timestamp = values[7]});
}

bool dispatchAccelerometerEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                                double x, double y, double z, double timestamp) {
    return dispatchTypedEvent(target, AccelerometerEventArgs{.type = type,
                                                             .bubbles = bubbles,
                                                             .cancelable = cancelable,
                                                             .timestamp = timestamp,
                                                             .accelerationX = x,
                                                             .accelerationY = y,
                                                             .accelerationZ = z});
}

namespace {

struct MediaPromiseArgs {
    String* type;
    bool bubbles;
    bool cancelable;
    String* uri;
    String* mediaType;
    String* relativePath;
    ScriptObject* stream;
    bool ofStream;
};

// The promise, constructed without arguments, then its file or stream set;
// null when the library has no MediaPromise of that kind.
EventObject* buildMediaEvent(player::PlayerQvmCore* core, Toplevel* toplevel, const void* a) {
    const auto& args = *static_cast<const MediaPromiseArgs*>(a);
    ClassClosure* cls = core->playerClass(toplevel, "vantel.media:MediaPromise");
    if (!cls) return nullptr;
    Atom argv[1] = {nullObjectAtom};
    ScriptObject* promise = QvmCore::atomToScriptObject(cls->construct(0, argv));
    auto* setter = dynamic_cast<MediaPromiseSetter*>(promise);
    if (!setter) return nullptr;
    if (args.ofStream)
        setter->setPromisedStream(args.stream, args.mediaType);
    else
        setter->setPromisedFile(args.uri, args.mediaType, args.relativePath);
    return constructTypedEvent(
        core, toplevel,
        MediaEventArgs{
            .type = args.type, .bubbles = args.bubbles, .cancelable = args.cancelable, .data = promise});
}

} // namespace

bool dispatchMediaEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* uri, String* mediaType, String* relativePath) {
    const MediaPromiseArgs args{type, bubbles, cancelable, uri, mediaType, relativePath, nullptr, false};
    return dispatchBuiltEvent(target, type, buildMediaEvent, &args);
}

bool dispatchMediaStreamEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              ScriptObject* stream, String* mediaType) {
    const MediaPromiseArgs args{type, bubbles, cancelable, nullptr, mediaType, nullptr, stream, true};
    return dispatchBuiltEvent(target, type, buildMediaEvent, &args);
}

bool dispatchStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                         String* code, String* level) {
    return dispatchOrReportUnheard(
        target,
        StatusEventArgs{
            .type = type, .bubbles = bubbles, .cancelable = cancelable, .code = code, .level = level},
        isLevelText(level, "error"));
}

bool dispatchNetStatusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                            ScriptObject* info) {
    return dispatchOrReportUnheard(
        target, NetStatusEventArgs{.type = type, .bubbles = bubbles, .cancelable = cancelable, .info = info},
        infoLevelIsError(info));
}

} // namespace qvmplus

namespace qvmplus {

bool dispatchErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                        String* text, int32_t errorID) {
    if (!text) return false;
    return dispatchOrReportUnheard(
        target,
        ErrorEventArgs{
            .type = type, .bubbles = bubbles, .cancelable = cancelable, .text = text, .errorID = errorID},
        true);
}

bool dispatchErrorEventById(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                            int32_t errorID) {
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core) return false;
    return dispatchErrorEvent(target, type, bubbles, cancelable,
                              core->formatErrorMessage(errorID, nullptr, 0), errorID);
}

bool dispatchIOErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                          int32_t errorID, const char* url) {
    return dispatchIOError(target, type, bubbles, cancelable, errorID, " URL: ", url);
}

bool dispatchFileIOErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                              int32_t errorID, const char* path) {
    return dispatchIOError(target, type, bubbles, cancelable, errorID, " file: ", path);
}

bool dispatchIOErrorEventWithText(EventDispatcherObject* target, String* type, String* text,
                                  int32_t errorID) {
    if (!playerCoreOf(target) || !type) return false;
    IOErrorEventArgs args{.type = type, .errorID = errorID};
    if (text) args.text = text;
    return dispatchOrReportUnheard(target, args, true);
}

bool dispatchSecurityErrorEvent(EventDispatcherObject* target, int32_t errorID, String* first, String* second,
                                String* third) {
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core) return false;
    String* args[3] = {first, second, third};
    int32_t argc = 0;
    while (argc < 3 && args[argc]) argc++;
    return dispatchOrReportUnheard(
        target,
        SecurityErrorEventArgs{.type = core->internStaticLatin1("securityError"),
                               .text = core->formatErrorMessage(errorID, args, argc),
                               .errorID = errorID},
        true);
}

} // namespace qvmplus

namespace qvmplus {

bool dispatchAsyncErrorEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                             int32_t errorID, String* argument, ScriptException* thrown) {
    constexpr int32_t kAsyncCallError = 2095;
    player::PlayerQvmCore* core = playerCoreOf(target);
    if (!core || !type || !thrown || !EventDispatcherObject::canDispatchEvents(core)) return false;
    const Atom value = thrown->atom();
    if (!atomIsObject(value) || atomIsNull(value)) {
        if (player::CorePlayer* player = core->player()) player->quitting().flagContentError();
        return false;
    }
    String* args[2] = {argument, nullptr};
    int32_t argc = argument ? 1 : 0;
    if (errorID == kAsyncCallError) {
        const std::string name = target->traits()->displayName();
        args[0] = core->stringFromUTF8(name.data(), int32_t(name.size()));
        args[1] = argument;
        argc = argument ? 2 : 1;
    }
    const AsyncErrorEventArgs event{.type = type,
                                    .bubbles = bubbles,
                                    .cancelable = cancelable,
                                    .text = core->formatErrorMessage(errorID, args, argc),
                                    .error = QvmCore::atomToScriptObject(value)};
    bool built = false;
    const bool prevented = dispatchBuiltEvent(
        target, type,
        [](player::PlayerQvmCore* c, Toplevel* toplevel, const void* a) {
            return constructTypedEvent(c, toplevel, *static_cast<const AsyncErrorEventArgs*>(a));
        },
        &event, &built);
    if (built) return prevented;
    PropagationPath path(core->gc());
    if (target->willAnyListen(type, false, path)) return false;
    // Nobody heard it: the unhandled report names the event, its text and
    // what was thrown.
    TryFrame frame(core);
    try {
        EventObject* fresh = constructTypedEvent(core, target->toplevel(), event);
        if (!fresh || !target->reportUnhandledErrorEvent(fresh)) return false;
        String* names[1] = {core->internStaticLatin1("AsyncErrorEvent")};
        StringBuffer out(core->gc());
        out.writeString(core->formatErrorMessage(player::PlayerQvmCore::kErrorUnhandled, names, 1));
        if (String* text = event.text.value) out.writeCString(" text=").writeString(text);
        out.writeCString(" error=").writeString(core->atomToString(value));
        if (StackTrace* trace = target->creationStackTrace())
            out.writeCString("\n").writeString(trace->renderText(core));
        core->reportUnhandledText(out.toString(core));
        EventDispatcherObject::releaseTemporaryEvent(core, fresh);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    return false;
}

void dispatchConstructedEvent(EventDispatcherObject* target, const char* eventClass, Atom* argv,
                              int32_t count) {
    PlayerQvmCore* core = target->playerCore();
    Toplevel* toplevel = target->toplevel();
    ClassClosure* cls = core ? core->playerClass(toplevel, eventClass) : nullptr;
    if (!cls) return;
    argv[0] = cls->atom();
    const Atom event = cls->construct(count, argv);
    const Atom dispatch =
        toplevel->getPublicProperty(target->atom(), core->internStaticLatin1("dispatchEvent"));
    if (ScriptObject* method = QvmCore::atomToScriptObject(dispatch)) {
        Atom callArgs[2] = {target->atom(), event};
        method->call(1, callArgs);
    }
}

} // namespace qvmplus
