// The code context of a content file's blocks: the VM's context (its
// domain environment and compatibility flags) with the content file and its
// security context.
#pragma once

#include "vm/core/CodeContext.h"

namespace player {

class ScriptPlayer;
class SecurityContext;

class PlayerCodeContext : public qvmplus::CodeContext {
public:
    PlayerCodeContext(ScriptPlayer* player, SecurityContext* securityContext,
                      qvmplus::CompatibilityFlags* flags)
        : qvmplus::CodeContext(nullptr, flags), player(player), securityContext(securityContext) {}

    ScriptPlayer* player;
    SecurityContext* securityContext;
};

} // namespace player
