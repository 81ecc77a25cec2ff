// The holder of the process's platform player: the platform makes one on
// the first request and keeps it until the runtime's teardown deletes it.
// It embeds the platform globals the player runs on and makes the player
// at construction.
#pragma once

namespace player {

class CorePlayer;
class CTGlobals;

class QVFPlayer {
public:
    virtual ~QVFPlayer() = default;
    virtual CorePlayer* player() = 0;
    virtual CTGlobals* globals() = 0;
};

} // namespace player
