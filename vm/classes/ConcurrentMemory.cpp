#include "vm/classes/ConcurrentMemory.h"

#include <atomic>

#include "vm/bytecode/DomainEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

int32_t ConcurrentMemory::casi32(ScriptObject* global, int32_t address, int32_t expected, int32_t value) {
    Toplevel* toplevel = global->toplevel();
    const uint32_t offset = uint32_t(address);
    if (offset % 4 != 0) toplevel->raiseRangeError(kInvalidRangeError);
    CodeContext* context = global->core()->currentCodeContext();
    DomainEnv* env = context ? context->domainEnv : nullptr;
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
