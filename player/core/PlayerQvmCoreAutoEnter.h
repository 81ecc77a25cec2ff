// The VM-core scope of the player-entry protocol: the core's own scope when
// the player has a core, nothing when it has none yet.
#pragma once

#include <optional>

#include "vm/core/QvmCoreAutoEnter.h"

namespace player {

class PlayerQvmCoreAutoEnter {
public:
    explicit PlayerQvmCoreAutoEnter(qvmplus::QvmCore* core) {
        if (core) scope_.emplace(core);
    }
    PlayerQvmCoreAutoEnter(const PlayerQvmCoreAutoEnter&) = delete;
    PlayerQvmCoreAutoEnter& operator=(const PlayerQvmCoreAutoEnter&) = delete;
    bool entered() const { return scope_.has_value(); }

private:
    std::optional<qvmplus::QvmCoreAutoEnter> scope_;
};

} // namespace player
