#include "api/net/ResponderObject.h"

#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ResponderObject::ResponderObject(VTable* vtable, ScriptObject* prototype) : ScriptObject(vtable, prototype) {
    if (auto* code = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext())) {
        context_ = code->securityContext;
        file_ = code->player;
    }
}

ScriptObject* ResponderObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ResponderObject)))
        ResponderObject(cls->ivtable(), cls->prototype());
}

bool ResponderObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        result_.trace(gc);
        status_.trace(gc);
    }
    return more;
}

void ResponderObject::ctor(ScriptObject* result, ScriptObject* status) {
    result_ = result;
    status_ = status;
}

bool ResponderObject::call(ResponderObject* responder, ScriptObject* function, Atom value) {
    if (!responder) return false;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(responder->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::TelemetrySpan span(player::telemetryOf(player), ".ql.respondercall");
    // The answer to a call arrives outside any run of script: the responder
    // runs under the time limit of its own.
    player::ScriptDeadlineScope deadline(core);
    TryFrame frame(responder->core());
    if (!function) return false;
    try {
        Atom argv[2] = {nullObjectAtom, value};
        function->call(1, argv);
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (core)
            core->deliverUncaughtError(thrown.exception, responder->context_, responder->toplevel(),
                                       responder->file_);
        return false;
    }
}

} // namespace qvmplus
