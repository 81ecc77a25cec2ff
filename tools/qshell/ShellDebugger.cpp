#include "tools/qshell/ShellDebugger.h"

#include <new>

#include "vm/core/QvmCore.h"

namespace qvmplus {

ShellDebugger* ShellDebugger::create(QvmCore* core, int32_t level) {
    return new (core->gc()->allocate(sizeof(ShellDebugger), kAllocFlags)) ShellDebugger(core, level);
}

ShellDebugger::ShellDebugger(QvmCore* core, int32_t level)
    : Debugger(core, level), requests_(core->gc(), 0) {}

ShellDebugger::~ShellDebugger() {
    requests_.destroy();
}

bool ShellDebugger::filterException(ScriptException* e, bool willBeCaught) {
    (void)e;
    (void)willBeCaught;
    return false;
}

} // namespace qvmplus
