// The sandbox a root content file is played in when its player is told to
// put it in one (a content runner's --sandbox and --url): the URL it is
// taken to come from and the security context of that sandbox, given when
// its header is read, in place of what its own URL would give.
#pragma once

#include <string>

namespace player {

class CorePlayer;
class ScriptPlayer;

struct RootContentSandbox {
    // One of the six sandbox names; empty: what the URL gives.
    std::string sandbox;
    // The URL the content is taken to come from; empty: the file's own, or
    // for the remote and application sandboxes a URL of theirs named after
    // the file.
    std::string url;

    bool empty() const { return sandbox.empty() && url.empty(); }
    // Gives file (the root content, without a context yet) its URL and
    // context; false, leaving it alone, when there is nothing to give.
    bool apply(CorePlayer& player, ScriptPlayer* file) const;
};

} // namespace player
