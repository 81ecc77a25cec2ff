// The load of a cross-domain policy file: its bytes gather in a buffer of
// its own, and at completion the text goes to the policy checks.
#pragma once

#include "player/content/ScriptPlayer.h"

namespace player {

class PolicyFileLoader : public ScriptPlayer {
public:
    explicit PolicyFileLoader(ContentHost* host) : ScriptPlayer(host) {}

    void pushData(const uint8_t* data, int32_t n, int start) override;
    void finishSniffedData() override {}
    void parseData(const uint8_t*, int32_t, bool*, int) override {}
    // Hands the zero-terminated text to the policy checks and deletes the
    // loader.
    void loadComplete(bool success, int version) override;
    // The capacity of the text buffer.
    int32_t capacity() const { return expectedLength_ < 0 ? 0 : expectedLength_; }
};

} // namespace player
