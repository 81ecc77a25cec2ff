#include "player/legacy/NativeBlock.h"

#include <new>

#include "gc/GC.h"
#include "gc/SystemAlloc.h"

namespace player {

NativeBlock* NativeBlock::allocate(HXgc::GC* gc) {
    // Not finalized: its object cleans it up, and a block that dies with its
    // object in one sweep stays readable while the object's destructor runs.
    void* memory =
        gc->allocate(sizeof(NativeBlock), HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kZero);
    return new (memory) NativeBlock();
}

NativeBlock* NativeBlock::createShared(HXgc::GC* gc) {
    return allocate(gc);
}

NativeBlock* NativeBlock::makePrivate(HXgc::GC* gc) {
    return allocate(gc);
}

bool NativeBlock::gcTrace(HXgc::GC* gc, size_t) {
    for (ScriptAtom atom : {boundPath, functionName})
        if (atom.word() > 7 && atom.tag() != ScriptAtom::kIntegerTag &&
            atom.tag() != ScriptAtom::kConstantTag)
            gc->tracePointer(reinterpret_cast<const void*>(atom.word() & ~uintptr_t(7)));
    gc->tracePointer(propertyTable);
    gc->tracePointer(handle);
    gc->tracePointer(callbackHandle);
    gc->tracePointer(sparePointer);
    if (nativeDataManaged) gc->tracePointer(reinterpret_cast<const void*>(nativeData));
    return false;
}

} // namespace player
