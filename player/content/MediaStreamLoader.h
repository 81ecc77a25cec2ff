// The load of a progressive media stream: every push goes to the stream in
// the native data of the load's legacy target.
#pragma once

#include "player/content/ScriptPlayer.h"

namespace player {

class ContentMediaStream;

class MediaStreamLoader : public ScriptPlayer {
public:
    explicit MediaStreamLoader(ContentHost* host) : ScriptPlayer(host) {}

    int isMediaStream() const override { return 1; }
    bool ownedByItsLoad() const override { return true; }
    void pushData(const uint8_t* data, int32_t n, int start) override;
    void finishSniffedData() override {}
    // Feeds the target's stream; without one the bytes are dropped.
    void parseData(const uint8_t* data, int32_t n, bool* stop, int flag) override;
    void loadComplete(bool success, int version) override;
    // The full size of the file when the response gave one (past 2 GiB
    // too, where the content file's own total stops).
    void setStreamLength(int64_t length) { streamLength_ = length; }

private:
    ContentMediaStream* stream() const;
    int64_t expectedTotal() const;
    int64_t streamLength_ = -1;
};

} // namespace player
