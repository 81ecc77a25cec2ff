#include "vm/classes/ConcurrentMemory.h"

#include <atomic>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The domain environment of the innermost script code running: a frame
// naming its code context, or a compiled method's frame through its block
// environment. Frames pushed around natives are passed over.
DomainEnv* callerDomainEnv(QvmCore* core) {
    for (ScriptCallFrame* f = core->callFrames; f; f = f->previous) {
        if (f->word & ScriptCallFrame::kHasDxnsBit) continue;
        if (f->isCodeContextFrame()) return f->codeContext()->domainEnv;
        if (f->isMethodFrame()) {
            QbcEnv* env = reinterpret_cast<MethodEnv*>(f->word)->abcEnv();
            return env ? env->domainEnv() : nullptr;
        }
    }
    return nullptr;
}

} // namespace

int32_t ConcurrentMemory::casi32(ScriptObject* global, int32_t address, int32_t expected, int32_t value) {
    Toplevel* toplevel = global->toplevel();
    const uint32_t offset = uint32_t(address);
    if (offset % 4 != 0) toplevel->raiseRangeError(kInvalidRangeError);
    DomainEnv* env = callerDomainEnv(global->core());
    uint8_t* base = env ? env->domainMemoryBase() : nullptr;
    const uint32_t size = env ? env->domainMemorySize() : 0;
    if (!base || uint64_t(offset) + 4 > size) toplevel->raiseRangeError(kInvalidRangeError);
    auto* word = reinterpret_cast<int32_t*>(base + offset);
    int32_t found = expected;
    __atomic_compare_exchange_n(word, &found, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return found;
}

void ConcurrentMemory::mfence(ScriptObject* global) {
    (void)global;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace qvmplus
