#include "vm/core/ScriptException.h"

#include "vm/core/ExceptionHandlerTable.h"

#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/RCObject-inline.h"

namespace qvmplus {

ScriptException* ScriptException::create(HXgc::GC* gc, Atom atom, StackTrace* trace) {
    void* memory = gc->allocate(uint32_t(sizeof(ScriptException)),
                                HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize);
    auto* e = new (memory) ScriptException(0, trace);
    HXgc::GC::slotBarrierStoreAtom(&e->atom_, atom);
    return e;
}

ScriptException::~ScriptException() {
    HXgc::GC::slotBarrierStoreAtom(&atom_, 0);
    if (message_) HXgc::RCObject::decrementRef(message_);
}

void ScriptException::setError(int32_t errorClass, int32_t errorId, String* message) {
    errorClass_ = errorClass;
    errorId_ = errorId;
    if (message) HXgc::RCObject::incrementRef(message);
    if (message_) HXgc::RCObject::decrementRef(message_);
    message_ = message;
}

ExceptionHandlerTable* ExceptionHandlerTable::create(HXgc::GC* gc, int32_t count) {
    uint32_t n = uint32_t(count > 1 ? count : 1);
    void* memory =
        gc->allocateExtra(uint32_t(sizeof(ExceptionHandlerTable)), (n - 1) * uint32_t(sizeof(Handler)),
                          HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize);
    return new (memory) ExceptionHandlerTable(count);
}

} // namespace qvmplus
