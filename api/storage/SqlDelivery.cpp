#include "api/storage/SqlDelivery.h"

#include <cstring>

#include "api/net/ResponderObject.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/ListenerThrowPassing.h"
#include "player/core/PlayerQvmCore.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ErrorObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* playerCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

// The value of the public constant name of a player class.
Atom classConstant(player::PlayerQvmCore* core, Toplevel* toplevel, const char* className, const char* name) {
    ClassClosure* cls = core->playerClass(toplevel, className);
    if (!cls) return undefinedAtom;
    return toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1(name));
}

String* utf8String(QvmCore* core, const std::string& text) {
    return core->stringFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace

void dispatchSqlEvent(ScriptObject* target, const char* operationName, ResponderObject* responder, Atom value,
                      bool synchronous) {
    player::PlayerQvmCore* core = target ? playerCoreOf(target) : nullptr;
    if (!core) return;
    if (value != 0 && responder) {
        ResponderObject::call(responder, responder->resultFunction(), value);
        return;
    }
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(target);
    Toplevel* toplevel = target->toplevel();
    TryFrame frame(core);
    try {
        const Atom type = classConstant(core, toplevel, "vantel.events:SQLEvent", operationName);
        ClassClosure* cls = core->playerClass(toplevel, "vantel.events:SQLEvent");
        if (!cls || !atomIsString(type)) return;
        Atom argv[4] = {cls->atom(), type, falseAtom, falseAtom};
        const Atom event = cls->construct(3, argv);
        if (responder) {
            ResponderObject::call(responder, responder->resultFunction(), event);
            return;
        }
        auto* object = dynamic_cast<EventObject*>(QvmCore::atomToScriptObject(event));
        if (!dispatcher || !object) return;
        if (synchronous)
            dispatchEventPassingListenerThrows(dispatcher, object);
        else
            dispatcher->dispatchEventFunction(object);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        // The caller of a synchronous request gets what its listener threw.
        if (synchronous) core->throwException(thrown.exception);
        core->reportUncaughtErrorFor(thrown.exception, target);
    }
}

void dispatchSqlError(ScriptObject* target, int resultCode, const char* operationName,
                      const std::string* message, int detailId,
                      const std::vector<std::string>& detailArguments, bool synchronous,
                      ResponderObject* responder) {
    player::PlayerQvmCore* core = target ? playerCoreOf(target) : nullptr;
    if (!core) return;
    const int32_t errorId = player::sql::sqlErrorIdForResultCode(resultCode);
    Toplevel* toplevel = target->toplevel();
    Atom error = nullObjectAtom;
    String* operation = nullptr;
    String* errorText = nullptr;
    String* details = nullptr;
    {
        TryFrame frame(core);
        try {
            ArrayObject* arguments = static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
            for (const std::string& argument : detailArguments) {
                Atom value = utf8String(core, argument)->atom();
                arguments->push(&value, 1);
            }
            const Atom op = classConstant(core, toplevel, "vantel.errors:SQLErrorOperation", operationName);
            operation = atomIsString(op) ? static_cast<String*>(atomPtr(op)) : nullptr;
            errorText = core->errorMessageFor(errorId);
            details = message ? utf8String(core, *message) : nullptr;
            ClassClosure* cls = core->playerClass(toplevel, "vantel.errors:SQLError");
            if (!cls) return;
            Atom argv[7] = {cls->atom(),
                            operation ? operation->atom() : nullObjectAtom,
                            details ? details->atom() : nullObjectAtom,
                            errorText ? errorText->atom() : nullObjectAtom,
                            core->intToAtom(errorId),
                            core->intToAtom(detailId),
                            arguments->atom()};
            error = cls->construct(6, argv);
        } catch (const ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            core->reportUncaughtErrorFor(thrown.exception, target);
            return;
        }
    }
    if (responder) {
        ResponderObject::call(responder, responder->statusFunction(), error);
        return;
    }
    if (synchronous) core->throwException(ErrorObject::newScriptException(core, error));
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(target);
    if (!dispatcher) return;
    TryFrame frame(core);
    try {
        ClassClosure* cls = core->playerClass(toplevel, "vantel.events:SQLErrorEvent");
        if (!cls) return;
        String* type = core->internStaticLatin1("error");
        Atom argv[5] = {cls->atom(), type->atom(), falseAtom, falseAtom, error};
        auto* event = dynamic_cast<EventObject*>(QvmCore::atomToScriptObject(cls->construct(4, argv)));
        if (!event) return;
        if (dispatcher->hasEventListener(type)) {
            dispatcher->dispatchEventFunction(event);
            return;
        }
        if (!dispatcher->reportUnhandledErrorEvent(event)) return;
        String* names[1] = {core->internStaticLatin1("SQLErrorEvent")};
        StringBuffer out(core->gc());
        out.writeString(core->formatErrorMessage(player::PlayerQvmCore::kErrorUnhandled, names, 1));
        out.writeCString(" errorID=").writeInt(errorId);
        out.writeCString(", operation=");
        if (operation) out.writeString(operation);
        out.writeCString(" , message=");
        if (errorText) out.writeString(errorText);
        out.writeCString(" , details=");
        if (details) out.writeString(details);
        core->reportUnhandledText(out.toString(core));
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, target);
    }
}

} // namespace qvmplus
