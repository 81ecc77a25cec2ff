// The class half of vantel.desktop:NativeProcess as far as this build has
// it: whether a file can be started. The shell's registry of process
// handlers decides, and this device's registers none, so the answer is
// false for every file (and for null).
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class NativeProcessClass : public ClassClosure {
public:
    explicit NativeProcessClass(VTable* cvtable) : ClassClosure(cvtable, EventDispatcherObject::createFor) {}

    bool isValidExecutable(ScriptObject* file) {
        (void)file;
        return false;
    }
};

} // namespace qvmplus
