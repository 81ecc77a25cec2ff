// The class half of vantel.desktop:NativeProcess as far as this build has
// it: whether a file can be started, which the registered process-launch
// handlers decide (a file none of them runs, or null, cannot be).
#pragma once

#include "api/net/FileReferenceObject.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class NativeProcessClass : public ClassClosure {
public:
    explicit NativeProcessClass(VTable* cvtable) : ClassClosure(cvtable, EventDispatcherObject::createFor) {}

    bool isValidExecutable(ScriptObject* file) {
        auto* reference = dynamic_cast<FileReferenceObject*>(file);
        return reference && reference->isRegisteredExecutable();
    }
};

} // namespace qvmplus
