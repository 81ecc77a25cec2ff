// The page that hosts the player, as the platform reaches it: its script
// engine evaluates text, it answers invoke requests and it is told the
// names content offers it to call. The device has no such page; a runner
// or a test installs one in the player (setHostContainer), and calls come
// back in through the player's callback registry (ExternalCallbacks).
#pragma once

#include <optional>
#include <string>

#include "player/core/PlayerService.h"

namespace player {

class ScriptPlayer;

class HostContainer {
public:
    virtual ~HostContainer() = default;
    // The page's URL for the host access checks; none: not known.
    virtual std::optional<std::string> pageUrl() { return std::nullopt; }
    // The text result of evaluating script text in the page; none: no
    // result.
    virtual std::optional<std::string> evaluate(const std::string& text) = 0;
    // The XML reply to an invoke request; none: no reply.
    virtual std::optional<std::string> callOut(const std::string& request) = 0;
    // Content offers the page a function under this name (again when it
    // replaced an earlier one).
    virtual void callbackAdded(const std::string& name) = 0;
    // The id of the element that embeds the player; none: no id.
    virtual std::optional<std::string> elementId() { return std::nullopt; }
    virtual bool isActiveX() { return false; }
};

// The player's registry of the functions content offered the page: the
// page calls one by name with a request text and gets its text result.
class ExternalCallbacks : public PlayerService {
public:
    // None: no such name, or no result.
    virtual std::optional<std::string> invoke(const std::string& name, const std::string& request) = 0;
    // The records the file registered go with it.
    virtual void contentUnloaded(ScriptPlayer* file) = 0;
};

} // namespace player
