#include "vm/classes/ErrorObject.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ErrorObject* ErrorObject::create(VTable* ivtable, ScriptObject* delegate) {
    return new (allocate(ivtable, sizeof(ErrorObject))) ErrorObject(ivtable, delegate);
}

ErrorObject::ErrorObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {
    // The script constructor fills all three; until then message and name
    // are null.
    slots_.message = nullObjectAtom;
    slots_.name = nullObjectAtom;
    QvmCore* c = core();
    if (tracesWanted(c)) stackTrace_ = c->captureStackTrace();
}

bool ErrorObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        stackTrace_.trace(gc);
        // The script's slots lie inside the native part, which the slot
        // area's tracing leaves to the native class.
        gc->traceAtom(slots_.message);
        gc->traceAtom(slots_.name);
    }
    return more;
}

bool ErrorObject::tracesWanted(QvmCore* core) {
    if (core->debuggerAttached) return true;
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    const uint32_t bits = flags ? flags->bits : CompatibilityFlags::kAllBits;
    return (bits & kStackTraceBit) != 0;
}

String* ErrorObject::getStackTrace() {
    QvmCore* c = core();
    if (!tracesWanted(c)) return nullptr;
    String* text = c->joinStrings(c->atomToString(atom()), c->stringFromStaticLatin1("\n"));
    if (StackTrace* trace = stackTrace_) text = c->joinStrings(text, trace->renderText(c));
    return text;
}

ScriptException* ErrorObject::newScriptException(QvmCore* core, Atom thrown) {
    StackTrace* trace;
    Traits* errorType = core->builtinTraits(QvmCore::kTraitsError);
    if (errorType && core->isAtomOfType(thrown, errorType))
        trace = static_cast<ErrorObject*>(atomPtr(thrown))->stackTrace();
    else
        trace = core->captureStackTrace();
    return ScriptException::create(core->gc(), thrown, trace);
}

} // namespace qvmplus
