// The native half of vantel.system:ZSCommand, the content-to-host command
// channel. The native carries nothing out itself: it checks the caller's
// right to talk to the host and queues the command on the player as a
// "ZSCommand:" URL request, which the player hands to its platform instead
// of loading. What the platform does with a command is its own business;
// no command, "exec" included, is ever run as a program or opened as a URL.
#pragma once

#include <string>

#include "vm/runtime/ClassClosure.h"

namespace player {
class CorePlayer;
class SecurityContext;
} // namespace player

namespace qvmplus {

class String;

class ZSCommandClass : public ClassClosure {
public:
    explicit ZSCommandClass(VTable* cvtable);

    // TypeError 2007 for a null command; SecurityError 2149 for a command
    // outside the five any content may send when the caller may not script
    // its host.
    void _zscommand(String* command, String* args);

    // The commands that need no permission (exact names).
    static bool isFreeCommand(const std::string& command);
    // The three texts of error 2149: the caller's URL, the host page's
    // ("<unknown>" when it cannot be resolved) and allowScriptAccess.
    struct Refusal {
        std::string callerUrl, pageUrl, allowScriptAccess;
    };
    static Refusal refusalFor(player::CorePlayer* player, player::SecurityContext* caller);

    static constexpr int32_t kRefusedError = 2149;
};

} // namespace qvmplus
