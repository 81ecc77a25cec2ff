// The stream as its group's record pass sees it: each call is the stream's.
#include "player/stream/NetStreamGroupStatus.h"

#include "player/stream/NetStreamCore.h"

namespace player {

bool NetStreamGroupStatus::hasScriptObject() {
    return stream_.hasScriptObject();
}

void NetStreamGroupStatus::dispatchStreamStatus(const char* code, const char* level) {
    stream_.dispatchStreamStatus(code, level);
}

void NetStreamGroupStatus::resetMulticast() {
    stream_.resetMulticast();
}

} // namespace player
