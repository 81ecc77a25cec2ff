// An instance of Error or one of its subclasses: a script object with the
// stack trace captured where it was made (when the running content or an
// attached debugger asks for traces), then the script slots of Error
// (_errorID, message, name) as native fields, which the class's native
// entry declares as its slot area.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/StackTrace.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ScriptException;
class String;

class ErrorObject : public ScriptObject {
public:
    // The compatibility bit of content that keeps stack traces (content
    // versions above 8).
    static constexpr uint32_t kStackTraceBit = 0x80000;

    static ErrorObject* create(VTable* ivtable, ScriptObject* delegate);
    ErrorObject(VTable* ivtable, ScriptObject* delegate);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Where the script slots start: the native entry's slot offset.
    static constexpr uint32_t slotsOffset();

    StackTrace* stackTrace() const { return stackTrace_; }
    int32_t errorID() const { return slots_.errorID; }
    Atom message() const { return slots_.message; }
    Atom name() const { return slots_.name; }
    // The string form, a newline and the frames; null when neither the
    // content nor a debugger asks for stack traces.
    String* getStackTrace();

    // Whether the running code or an attached debugger keeps stack traces.
    static bool tracesWanted(QvmCore* core);

    // The exception record of a throw: an error object brings its own trace
    // (perhaps null), any other value gets the stack of the throw.
    static ScriptException* newScriptException(QvmCore* core, Atom thrown);

private:
    // Laid out as the bindings lay out slots: 32-bit slots first, then the
    // references. Inside the native part, so traced by gcTrace.
    struct Slots {
        int32_t errorID = 0;
        Atom message = 0;
        Atom name = 0;
    };

    HXgc::GCMember<StackTrace> stackTrace_;
    Slots slots_;
};

// The slots end the object.
constexpr uint32_t ErrorObject::slotsOffset() {
    return uint32_t(sizeof(ErrorObject) - sizeof(Slots));
}

// The instance types of the subclasses add nothing.
#define ERROR_CLASS(index, Base, Name, script)                                                               \
    class Name##Object : public ErrorObject {                                                                \
    public:                                                                                                  \
        using ErrorObject::ErrorObject;                                                                      \
    };
#include "vm/classes/ErrorClasses.def"
#undef ERROR_CLASS

} // namespace qvmplus
