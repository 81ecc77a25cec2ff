// The native half of vantel.net:Responder: the result and status functions
// of one request, and the call that hands an answer to one of them with
// whatever the function throws reported as an uncaught error.
#pragma once

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class ScriptPlayer;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ResponderObject : public ScriptObject {
public:
    // The security context of the code running at construction is the
    // one errors of the two functions are reported for.
    ResponderObject(VTable* vtable, ScriptObject* prototype);
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void ctor(ScriptObject* result, ScriptObject* status);

    ScriptObject* resultFunction() const { return result_; }
    ScriptObject* statusFunction() const { return status_; }
    player::SecurityContext* context() const { return context_; }

    // Calls function (one of the two) with value; false when there is no
    // function or it threw (the throw is reported as uncaught).
    static bool call(ResponderObject* responder, ScriptObject* function, Atom value);

private:
    HXgc::GCRCMember<ScriptObject> result_;
    HXgc::GCRCMember<ScriptObject> status_;
    player::SecurityContext* context_ = nullptr;
    // The content file of that code: its uncaught-error events hear the
    // errors.
    player::ScriptPlayer* file_ = nullptr;
};

class ResponderClass : public ClassClosure {
public:
    explicit ResponderClass(VTable* cvtable) : ClassClosure(cvtable, ResponderObject::createFor) {}
};

} // namespace qvmplus
