// The operations a collector calls on the VM core that uses it when a thread
// first enters and last leaves the collector: the core moves its native stack
// limit to the entering thread's stack and back. The VM core implements
// them; the defaults are the base core's (nothing to do).
#pragma once

#include <cstdint>

namespace HXgc {

class GCCoreHooks {
public:
    virtual ~GCCoreHooks() = default;
    virtual void enterStackLimit() {}
    // A word the collector keeps while it is entered.
    virtual uintptr_t currentStackLimit() { return 0; }
    virtual void restoreStackLimit(uintptr_t saved) { (void)saved; }

    // A collection phase ("[mark]", "[sweep]", "[reap]") begins: the core
    // pushes a pseudo frame of that name on its call stack for the sampler
    // and returns a token for the matching exit (null: nothing pushed).
    virtual void* enterPseudoFrame(const char* name) {
        (void)name;
        return nullptr;
    }
    virtual void leavePseudoFrame(void* token) { (void)token; }
};

} // namespace HXgc
