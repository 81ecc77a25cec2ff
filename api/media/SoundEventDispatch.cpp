#include "api/media/SoundEventDispatch.h"

#include <cstring>
#include <string>

#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::EventDispatcherObject;
using qvmplus::EventObject;
using qvmplus::String;

namespace {

bool soundEventIs(const SoundEvent& event, const char* type) {
    return std::strcmp(event.type, type) == 0;
}

// The IOErrorEvent text: the message of the id, with the URL after it when
// a debugger is attached and somebody listens (the unhandled report names
// no URL).
String* soundIoErrorText(PlayerQvmCore* core, const SoundEvent& event, bool heard) {
    String* message = core->formatErrorMessage(event.errorId, nullptr, 0);
    if (!heard || !core->debuggerAttached || event.text.empty()) return message;
    std::string text = qvmplus::UTF8StringCopy(message).c_str();
    text += " URL: ";
    text += event.text;
    return core->stringFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace

bool DispatchingSoundEventSink::hasSoundListener(qvmplus::ScriptObject* target, const char* type) {
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(target);
    if (!dispatcher || !type) return false;
    return dispatcher->willTrigger(dispatcher->core()->internStaticLatin1(type));
}

void DispatchingSoundEventSink::dispatchSoundEvent(qvmplus::ScriptObject* target, const SoundEvent& event) {
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(target);
    if (!dispatcher || !event.type) return;
    auto* core = dynamic_cast<PlayerQvmCore*>(dispatcher->core());
    if (!core || !EventDispatcherObject::canDispatchEvents(core)) return;
    const bool ioError = soundEventIs(event, "ioError");
    const bool securityError = soundEventIs(event, "securityError");
    String* type = core->internStaticLatin1(event.type);
    const bool heard = dispatcher->willTrigger(type);
    if (!ioError && !securityError && !heard) return;

    qvmplus::Toplevel* toplevel = dispatcher->toplevel();
    Atom argv[6] = {qvmplus::nullObjectAtom, type->atom(),           qvmplus::falseAtom, qvmplus::falseAtom,
                    qvmplus::nullObjectAtom, qvmplus::nullObjectAtom};
    int32_t argc = 3;
    const char* className = "vantel.events:Event";
    if (soundEventIs(event, "progress")) {
        className = "vantel.events:ProgressEvent";
        argv[4] = core->doubleToAtom(double(event.bytesLoaded));
        argv[5] = core->doubleToAtom(double(event.bytesTotal));
        argc = 5;
    } else if (soundEventIs(event, "sampleData")) {
        className = "vantel.events:SampleDataEvent";
        argv[4] = core->doubleToAtom(event.position);
        argv[5] = event.data ? event.data->atom() : qvmplus::nullObjectAtom;
        argc = 5;
    } else if (event.eventClass && std::strcmp(event.eventClass, "vantel.events:MediaEvent") == 0) {
        className = event.eventClass;
        argv[4] = event.data ? event.data->atom() : qvmplus::nullObjectAtom;
        argc = 4;
    } else if (event.eventClass && std::strcmp(event.eventClass, "vantel.events:ErrorEvent") == 0) {
        className = event.eventClass;
        argv[4] = core->stringFromUTF8(event.text.data(), int32_t(event.text.size()))->atom();
        argv[5] = core->intToAtom(event.errorId);
        argc = 5;
    }

    qvmplus::TryFrame frame(core);
    try {
        if (ioError || securityError) {
            className = ioError ? "vantel.events:IOErrorEvent" : "vantel.events:SecurityErrorEvent";
            String* text = ioError ? soundIoErrorText(core, event, heard)
                                   : core->stringFromUTF8(event.text.data(), int32_t(event.text.size()));
            argv[4] = text->atom();
            argv[5] = core->intToAtom(event.errorId);
            argc = 5;
        }
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        if (!cls) return;
        auto* object =
            dynamic_cast<EventObject*>(qvmplus::QvmCore::atomToScriptObject(cls->construct(argc, argv)));
        if (!object) return;
        dispatcher->dispatchEventFunction(object);
        EventDispatcherObject::releaseTemporaryEvent(core, object);
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, dispatcher);
    }
}

} // namespace player
