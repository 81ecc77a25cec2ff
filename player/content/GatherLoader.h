// A request whose reply is only gathered: the bytes collect in the sniff
// buffer for the network layer to use.
#pragma once

#include "player/content/ScriptPlayer.h"

namespace player {

class GatherLoader : public ScriptPlayer {
public:
    // mode: the creator's value, 0 for request flag 0x2000, 1 for 0x4.
    GatherLoader(ContentHost* host, int mode) : ScriptPlayer(host), mode_(mode) {}

    void pushData(const uint8_t* data, int32_t n, int start) override;
    void finishSniffedData() override {}
    // Stores the total only.
    void setBytesTotal(int32_t total) override { bytesTotal_ = total; }
    void parseData(const uint8_t*, int32_t, bool*, int) override {}
    void loadComplete(bool, int) override { delete this; }
    bool ownedByItsLoad() const override { return true; }
    int mode() const { return mode_; }

private:
    int mode_;
};

} // namespace player
