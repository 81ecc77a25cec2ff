#include "player/legacy/ScriptObject.h"

#include <new>

#include "gc/GC.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

ScriptObject* ScriptObject::create(HXgc::GC* gc, bool isFunction, const SecurityContext* context) {
    void* memory =
        gc->allocate(sizeof(ScriptObject), HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers |
                                               HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) ScriptObject(isFunction, context);
}

ScriptObjectHandle* ScriptObject::handle(LegacyObjectHost* host) {
    if (!handle_) HXgc::GC::slotBarrierStore(&handle_, ScriptObjectHandle::create(host, this));
    return handle_;
}

} // namespace player
