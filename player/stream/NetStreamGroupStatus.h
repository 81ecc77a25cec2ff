// A stream on a group as its connection's record pass sees it: whether a
// script object hears its statuses, the statuses themselves, and the reset
// of its multicast state. The stream owns it and gives it to the group it
// joins.
#pragma once

#include "player/net/rtmp/NetEventQueue.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamGroupStatus final : public NetStreamStatusLink, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    bool hasScriptObject() override;
    void dispatchStreamStatus(const char* code, const char* level) override;
    void resetMulticast() override;
};

} // namespace player
