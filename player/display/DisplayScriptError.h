// The script error the display list raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace player {

// A script error the display list raises (error 2094 on re-entrant removal):
// the player core turns it into the script's Error.
class DisplayScriptError : public std::runtime_error {
public:
    explicit DisplayScriptError(int32_t id)
        : std::runtime_error("display list error " + std::to_string(id)), errorId(id) {}
    int32_t errorId;
};

} // namespace player
