#include "vm/core/DebuggerMethodInfo.h"

#include <new>

#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

DebuggerMethodInfo* DebuggerMethodInfo::create(QvmCore* core, int32_t codeSize, int32_t registerCount,
                                               int32_t scopeDepth) {
    return new (core->gc()->allocate(sizeof(DebuggerMethodInfo), kAllocFlags))
        DebuggerMethodInfo(core, codeSize, registerCount, scopeDepth);
}

DebuggerMethodInfo::DebuggerMethodInfo(QvmCore* core, int32_t codeSize, int32_t registerCount,
                                       int32_t scopeDepth)
    : core_(core), codeSize_(codeSize), scopeDepth_(scopeDepth),
      registerNames_(core->gc(), uint32_t(registerCount > 0 ? registerCount : 0)) {
    for (int32_t i = 0; i < registerCount; ++i) registerNames_.add(core->kstr_undefined);
}

DebuggerMethodInfo::~DebuggerMethodInfo() {
    registerNames_.destroy();
}

void DebuggerMethodInfo::setRegisterName(int32_t i, String* name) {
    if (i < 0 || i >= registerCount() || !name) return;
    if (registerNames_.get(uint32_t(i)) == core_->kstr_undefined) registerNames_.set(uint32_t(i), name);
}

} // namespace qvmplus
