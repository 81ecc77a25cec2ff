#include "api/net/ResponderObject.h"

#include "player/core/PlayerQvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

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
    if (!responder || !function) return false;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(responder->core());
    TryFrame frame(responder->core());
    try {
        Atom argv[2] = {nullObjectAtom, value};
        function->call(1, argv);
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (core) core->reportUncaughtErrorFor(thrown.exception, responder);
        return false;
    }
}

} // namespace qvmplus
