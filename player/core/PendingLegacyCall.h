// A legacy call the player could not make when it was asked for (the
// actions manager was busy), kept with its arguments until the actions
// manager drains the player's list. Interval-timer calls are kept in the
// same list. The record is a root: its handles and arguments stay alive.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCRoot.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class ScriptObjectHandle;

struct PendingLegacyCall : HXgc::GCRoot {
    enum Kind : int32_t { kDeferredCall = 0, kIntervalCall = 1 };

    explicit PendingLegacyCall(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
    // Releases the counted arguments.
    ~PendingLegacyCall() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t kind = kDeferredCall;
    bool cancelled = false;
    ScriptObjectHandle* thisObject = nullptr;
    ScriptObjectHandle* caller = nullptr;
    ScriptObjectHandle* function = nullptr;
    // The interval timer of a timer call.
    const void* timer = nullptr;
    ScriptAtom name;
    int32_t argumentCount = 0;
    bool construct = false;
    int32_t lookupFlags = 0;
    // The first popped first.
    std::vector<ScriptAtom> arguments;
};

} // namespace player
