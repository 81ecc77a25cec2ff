#include "api/net/ClientFunctionCall.h"

#include <cstring>

#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// What a server or gateway sends is read within the codec's bounds: at
// most this many values reach one call.
constexpr int32_t kMaxValues = 64;

} // namespace

bool callClientFunction(ScriptObject* owner, ScriptObject* client, const char* name,
                        const player::ScriptAtom* arguments, int32_t count, Atom* result) {
    if (result) *result = undefinedAtom;
    if (!owner || !client || !name || !*name) return false;
    Toplevel* t = owner->toplevel();
    QvmCore* core = owner->core();
    String* key = core->internFromUTF8(name, int32_t(std::strlen(name)));
    Atom function = undefinedAtom;
    {
        // A name the client does not have is no call.
        TryFrame lookup(core);
        try {
            function = t->getPublicProperty(client->atom(), key);
        } catch (const ScriptThrow&) {
            lookup.resumeAfterThrow();
            return false;
        }
    }
    ScriptObject* callee =
        atomIsObject(function) && !atomIsNull(function) ? core->atomToScriptObject(function) : nullptr;
    // Only functions are called.
    if (!callee || !t->functionClass() || !callee->isSubtypeOf(t->functionClass()->itraits())) return false;
    if (count > kMaxValues) count = kMaxValues;
    Atom argv[kMaxValues + 1];
    argv[0] = client->atom();
    for (int32_t i = 0; i < count; ++i) argv[i + 1] = player::convertFromLegacyAtom(t, arguments[i]);
    TryFrame frame(core);
    try {
        const Atom returned = callee->call(count, argv);
        if (result) *result = returned;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core))
            playerCore->reportUncaughtErrorFor(thrown.exception, owner);
    }
    return true;
}

} // namespace qvmplus
