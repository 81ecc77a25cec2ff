// The debug pass over a compiled-in block: when the core has a debugger and
// the block's descriptor carries debug information, one QbcFile describes
// the block (a debugger record per method, a SourceFile per method that
// names a file) and is registered with the debugger under the pool.
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/core/Debugger.h"
#include "vm/core/DebuggerMethodInfo.h"
#include "vm/core/QbcFile.h"
#include "vm/core/QvmCore.h"
#include "vm/core/SourceFile.h"

namespace qvmplus {

void QbcReader::attachDebugInfo(PoolObject* pool) {
    QvmCore* core = pool->core();
    Debugger* debugger = core->debugger();
    const AotBlockInfo* aot = pool->aotInfo;
    if (!debugger || !aot || aot->debugRecords.empty()) return;

    const uint32_t methodCount = uint32_t(pool->methods.size());
    QbcFile* file = QbcFile::create(core, 0, methodCount);
    // A string index outside the pool names nothing.
    auto stringAt = [pool](uint32_t i) {
        return i != 0 && i < pool->stringCount() ? pool->stringAt(i) : nullptr;
    };
    const uint32_t records = uint32_t(aot->debugRecords.size());
    const uint32_t count = records < methodCount ? records : methodCount;
    for (uint32_t i = 0; i < count; ++i) {
        const AotMethodDebugInfo& d = aot->debugRecords[i];
        MethodInfo* method = pool->methods[i];
        DebuggerMethodInfo* info = DebuggerMethodInfo::create(core, -1, d.registerCount, d.scopeDepth);
        file->setMethodInfo(i, info);
        SourceFile* source = nullptr;
        if (String* name = stringAt(d.sourceFileName)) {
            source = file->findSource(name);
            if (!source) {
                source = SourceFile::create(core->gc(), name);
                file->addSource(source);
            }
        }
        if (d.registerNames)
            for (int32_t r = 0; r < d.registerCount; ++r)
                info->setRegisterName(r, stringAt(d.registerNames[r]));
        if (source && d.lines)
            for (int32_t k = 0; k < d.lineCount; ++k) source->addLine(d.lines[k].line, method);
    }
    debugger->addQbcFile(pool, file);
}

} // namespace qvmplus
