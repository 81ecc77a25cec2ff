#include "api/services/IconObjects.h"

#include "gc/GC.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

ArrayObject* emptyArray(Toplevel* toplevel) {
    return static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
}

template <typename T>
T* makeIcon(ClassClosure* cls) {
    return new (ScriptObject::allocate(cls->ivtable(), sizeof(T))) T(cls->ivtable(), cls->prototype());
}

} // namespace

ScriptObject* DockIconObject::createFor(ClassClosure* cls) {
    return makeIcon<DockIconObject>(cls);
}

bool DockIconObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) menu_.trace(gc);
    return more;
}

ArrayObject* DockIconObject::get_bitmaps() {
    return emptyArray(toplevel());
}

ScriptObject* SystemTrayIconObject::createFor(ClassClosure* cls) {
    return makeIcon<SystemTrayIconObject>(cls);
}

bool SystemTrayIconObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        tooltip_.trace(gc);
        menu_.trace(gc);
    }
    return more;
}

ArrayObject* SystemTrayIconObject::get_bitmaps() {
    return emptyArray(toplevel());
}

ScriptObject* WindowIconObject::createFor(ClassClosure* cls) {
    return makeIcon<WindowIconObject>(cls);
}

bool WindowIconObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) bitmaps_.trace(gc);
    return more;
}

} // namespace qvmplus
