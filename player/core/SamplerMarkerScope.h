// A bracketed marker of the player ("[builtins]", "[enter-frame]", ...) on
// the VM core's call stack for the length of a scope: named, and linked,
// only while the core has a sampler that knows the name.
#pragma once

#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"

namespace player {

class SamplerMarkerScope {
public:
    SamplerMarkerScope(qvmplus::QvmCore* core, const char* marker) {
        entry_.enterPseudo(core, core ? core->pseudoFrameName(marker) : nullptr);
    }
    ~SamplerMarkerScope() { entry_.exit(); }
    SamplerMarkerScope(const SamplerMarkerScope&) = delete;
    SamplerMarkerScope& operator=(const SamplerMarkerScope&) = delete;

private:
    qvmplus::CallStackEntry entry_;
};

} // namespace player
