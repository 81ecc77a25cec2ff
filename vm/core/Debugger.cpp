#include "vm/core/Debugger.h"

#include "gc/Platform.h"
#include "vm/core/QbcFile.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

Debugger::Debugger(QvmCore* core, int32_t level)
    : core_(core), startTime_(HXgc::currentTimeMillis()), qbcFiles_(core->gc(), 128), level_(level) {}

Debugger::~Debugger() {
    poolToFile_.release();
    qbcFiles_.destroy();
    counted_.clear();
    traceListener_.clear();
}

void Debugger::addQbcFile(PoolObject* pool, QbcFile* file) {
    // Indexes are stored plus one: a value of 0 reads as absent.
    poolToFile_.put(reinterpret_cast<uintptr_t>(pool), uintptr_t(qbcFiles_.length()) + 1);
    qbcFiles_.add(file);
}

int32_t Debugger::fileIndexOf(const PoolObject* pool) const {
    return int32_t(poolToFile_.get(reinterpret_cast<uintptr_t>(pool))) - 1;
}

} // namespace qvmplus
