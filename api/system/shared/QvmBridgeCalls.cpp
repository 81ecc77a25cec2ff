#include "api/system/shared/QvmBridgeCalls.h"

#include <cstring>

#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kCallbackError = 2095;

// Whether name is a member that the player's own classes declare for an
// object of the receiver's class (content subclasses' members are not).
bool declaredByPlayerClasses(player::PlayerQvmCore* core, Toplevel* t, ScriptObject* receiver, String* name) {
    Traits* traits = receiver->traits();
    while (traits && traits->pool() != core->playerPool() && traits->pool() != core->builtinPool)
        traits = traits->base();
    if (!traits) return false;
    Multiname m(name, core->currentPublicNamespace());
    return t->lookupBinding(traits, m) != binding::kNone;
}

} // namespace

bool invokeBridgeCallback(EventDispatcherObject* bridge, ScriptObject* target, const char* name,
                          const player::ScriptAtom* arguments, int32_t count, Atom* result,
                          const Atom* converted) {
    if (result) *result = undefinedAtom;
    if (!bridge || !name || !*name || count < 0) return false;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(bridge->core());
    if (!core) return false;
    Toplevel* t = bridge->toplevel();
    ScriptObject* receiver = target ? target : bridge;
    String* key = core->internFromUTF8(name, int32_t(std::strlen(name)));
    if (receiver == bridge && declaredByPlayerClasses(core, t, receiver, key)) return false;

    ScriptException* failed = nullptr;
    {
        // A server's or a stream's call of the client is a run of script of
        // its own: a method that never returns ends in the time limit's error.
        player::ScriptDeadlineScope deadline(core);
        TryFrame frame(core);
        try {
            const Atom function = t->getPublicProperty(receiver->atom(), key);
            if (function == undefinedAtom) return false;
            SlotArea area(core->gc(), size_t(count) + 1);
            Atom* argv = reinterpret_cast<Atom*>(area.slots());
            argv[0] = receiver->atom();
            for (int32_t i = 0; i < count; ++i)
                argv[i + 1] = converted && converted[i] != undefinedAtom
                                  ? converted[i]
                                  : player::convertFromLegacyAtom(t, arguments[i]);
            player::CorePlayer* p = core->player();
            player::TelemetrySpan span(player::telemetryOf(p), ".ql.qvmbridgecallback");
            ScriptObject* callee = atomIsObject(function) && !atomIsNull(function)
                                       ? core->atomToScriptObject(function)
                                       : nullptr;
            if (!callee || !t->functionClass() || !callee->isSubtypeOf(t->functionClass()->itraits()))
                t->raiseTypeError1(kNotAFunctionError, core->internStaticLatin1("value"));
            const Atom returned = callee->call(count, argv);
            if (result) *result = returned;
            return true;
        } catch (const ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            failed = thrown.exception;
        }
    }
    if (result) *result = undefinedAtom;
    dispatchAsyncErrorEvent(bridge, core->internStaticLatin1("asyncError"), false, false, kCallbackError, key,
                            failed);
    return false;
}

bool dispatchBridgeStatus(EventDispatcherObject* bridge, const char* code, const char* level,
                          const char* description, const char* details, const player::ScriptAtom* info,
                          const char* const* names, const Atom* values, bool cancelable) {
    if (!bridge) return false;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(bridge->core());
    if (!core) return false;
    Toplevel* t = bridge->toplevel();
    TryFrame frame(core);
    try {
        ScriptObject* object = nullptr;
        if (info) {
            const Atom converted = player::convertFromLegacyAtom(t, *info);
            if (!atomIsObject(converted) || atomIsNull(converted)) return false;
            object = core->atomToScriptObject(converted);
        } else {
            object = static_cast<ObjectClass*>(t->objectClass())->newObject();
            auto put = [&](const char* key, Atom value) {
                t->setPublicProperty(object->atom(), core->internStaticLatin1(key), value);
            };
            auto text = [&](const char* value) { return core->stringFromUTF8(value, -1)->atom(); };
            if (code) put("code", text(code));
            if (level) put("level", text(level));
            for (int32_t i = 0; names && names[i]; ++i) put(names[i], values ? values[i] : undefinedAtom);
            if (description) put("description", text(description));
            if (details) put("details", text(details));
        }
        return dispatchNetStatusEvent(bridge, core->internStaticLatin1("netStatus"), false, cancelable,
                                      object);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, bridge);
        return false;
    }
}

} // namespace qvmplus
