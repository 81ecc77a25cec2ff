#include "api/system/AutomationClasses.h"

namespace qvmplus {

ScriptObject* ActionGeneratorObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ActionGeneratorObject)))
        ActionGeneratorObject(cls->ivtable(), cls->prototype());
}

ScriptObject* StageCaptureObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(StageCaptureObject)))
        StageCaptureObject(cls->ivtable(), cls->prototype());
}

} // namespace qvmplus
