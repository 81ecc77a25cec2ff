// The core's debugger slot.
#include "vm/core/Debugger.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

void QvmCore::initDebugger(int32_t level) {
    setDebugger(createDebugger(level));
}

void QvmCore::setDebugger(Debugger* debugger) {
    debugger_ = debugger;
    debuggerAttached = debugger != nullptr;
}

bool QvmCore::debuggerException(ScriptException* e, bool willBeCaught) {
    return debugger_ ? debugger_->filterException(e, willBeCaught) : false;
}

} // namespace qvmplus
