// The stream-sound players of the process, so that the microphone's echo
// suppression can ask whether all of them are idle.
#pragma once

#include <vector>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

// A player as the manager sees it; idle() takes the player's own lock.
class SpeakerClient {
public:
    virtual ~SpeakerClient() = default;
    virtual bool idle() = 0;
};

class SpeakerManager {
public:
    // The process's manager, which every stream-sound player of the
    // players reports to (never destroyed: a player may go at exit).
    static SpeakerManager& process();

    void add(SpeakerClient* client);
    void remove(SpeakerClient* client);
    // True when every player is idle (also when there is none).
    bool allIdle();
    int count();

private:
    PlatformCriticalSection lock_;
    std::vector<SpeakerClient*> clients_;
};

} // namespace player
