// A VM core for benchmarks, on the collector the run shares: the embedder's
// operations do nothing (there are no toplevels) but the hosts' stack
// policy, bound to the thread that makes the core, and the API version is
// chosen.
#pragma once

#include <cstdint>

#include "bench/BenchHeap.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QvmCore.h"

namespace benchsupport {

class BenchCore : public qvmplus::QvmCore {
public:
    explicit BenchCore(HXgc::GC* gc, int32_t apiVersion = 0)
        : QvmCore(gc, 0), apiVersion_(apiVersion), stackGuard_(this) {
        stackGuard_.bind();
    }
    qvmplus::Toplevel* createToplevel(qvmplus::QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return apiVersion_; }
    void interrupt(qvmplus::Toplevel*, int32_t) override {}
    void stackOverflow(qvmplus::Toplevel* toplevel) override { stackGuard_.overflow(toplevel); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard_.afterCatch(kind, at); }

private:
    int32_t apiVersion_;
    qvmplus::HostStackGuard stackGuard_;
};

// One core for the whole run, on the main thread (the first caller's heap
// size wins). The core is allocated from the heap, so the heap comes first.
inline BenchCore* benchCore(uint32_t initialPages) {
    static BenchCore* made = [initialPages] {
        HXgc::GC* gc = benchCollector(initialPages); // before the core's allocation
        return new BenchCore(gc);
    }();
    return made;
}

} // namespace benchsupport
