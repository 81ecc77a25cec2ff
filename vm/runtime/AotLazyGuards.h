// Guards of lazily evaluated words of compiled blocks. A block could name
// words whose values a callback computes on first read; no block of this
// system names any, so a guard has no region, registers nothing and never
// redirects a load. What remains is the set-up every block environment goes
// through and the handler's start and stop with the player's process-wide
// globals.
#pragma once

#include <cstdint>

namespace qvmplus {

class QbcEnv;

class GenericGuard {
public:
    virtual ~GenericGuard() = default;
    // Whether the guard took the fault; result receives the answer.
    virtual bool handleFault(int32_t* result) = 0;
};

// A guard over a region of slotCount inaccessible words for the thread that
// made it. With no slots it has no region and is passive.
class LoadRedirGuard : public GenericGuard {
public:
    explicit LoadRedirGuard(uint32_t slotCount);
    ~LoadRedirGuard() override;
    // Declines every fault: nothing here is ever armed.
    bool handleFault(int32_t* result) override;
    // The address of the value behind a faulting slot address.
    virtual const void* evaluate(const void* faultAddress) = 0;

    uint32_t slotCount() const { return slotCount_; }
    bool hasRegion() const { return false; }

private:
    uint32_t slotCount_;
};

// The guard of one block environment: passive when the environment's block
// has no lazy words or an earlier environment of the same pool armed it.
class AOTLazyEvalGuard : public LoadRedirGuard {
public:
    // lazySlotCount: the count the block's descriptor gives (0 for every
    // block of this system).
    AOTLazyEvalGuard(QbcEnv* env, uint32_t lazySlotCount);
    const void* evaluate(const void* faultAddress) override;
    // The environment served; null when passive.
    QbcEnv* env() const { return env_; }

private:
    QbcEnv* env_;
};

// Start and stop of the fault handler with the player's process-wide
// globals; both may be called again, and stop without start does nothing.
void startGuardHandler();
void stopGuardHandler();
bool guardHandlerRunning();

} // namespace qvmplus
