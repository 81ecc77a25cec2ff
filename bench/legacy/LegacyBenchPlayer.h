// A player of version 10 content (names are case-sensitive) whose names
// come from its name table, folded twins and all, as content's do. Its
// code runs in one context, that of the objects it makes, under the player
// core's access rule: its own context's objects are scriptable, others are
// asked of the access check.
#pragma once

#include <cstdint>

#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace benchsupport {

class LegacyBenchPlayer : public player::LegacyPlayer {
public:
    explicit LegacyBenchPlayer(HXgc::GC* gc) : LegacyPlayer(gc) {
        internCommonNames();
        setSameContextAccess(&context_);
    }
    int32_t rootContentVersion() const override { return 10; }
    const player::SecurityContext* currentSecurityContext() const override { return context_; }
    bool canScriptAccess(const player::ScriptObject* object) const override {
        return object->securityContext() == context_;
    }

private:
    // Opaque: contexts are only compared here.
    int64_t contextStorage_ = 0;
    const player::SecurityContext* context_ =
        reinterpret_cast<const player::SecurityContext*>(&contextStorage_);
};

} // namespace benchsupport
