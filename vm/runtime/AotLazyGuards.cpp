#include "vm/runtime/AotLazyGuards.h"

#include <mutex>

namespace qvmplus {

namespace {

std::mutex gRegistryMutex;
bool gHandlerRunning = false;

} // namespace

LoadRedirGuard::LoadRedirGuard(uint32_t slotCount) : slotCount_(slotCount) {}

LoadRedirGuard::~LoadRedirGuard() = default;

bool LoadRedirGuard::handleFault(int32_t* result) {
    (void)result;
    return false;
}

AOTLazyEvalGuard::AOTLazyEvalGuard(QbcEnv* env, uint32_t lazySlotCount)
    : LoadRedirGuard(lazySlotCount), env_(lazySlotCount ? env : nullptr) {}

const void* AOTLazyEvalGuard::evaluate(const void* faultAddress) {
    (void)faultAddress;
    return nullptr;
}

void startGuardHandler() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gHandlerRunning = true;
}

void stopGuardHandler() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gHandlerRunning = false;
}

bool guardHandlerRunning() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return gHandlerRunning;
}

} // namespace qvmplus
