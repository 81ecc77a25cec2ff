// The load of a cross-domain policy file: its bytes gather in a buffer of
// its own, and at completion the text goes to the policy checks.
#pragma once

#include "player/content/ScriptPlayer.h"

namespace player {

class PolicyFileLoader : public ScriptPlayer {
public:
    // A policy document is small: a body past this is not one, and its
    // bytes are refused rather than gathered.
    static constexpr int32_t kMostTextBytes = 1 << 20;

    explicit PolicyFileLoader(ContentHost* host) : ScriptPlayer(host) {}

    void pushData(const uint8_t* data, int32_t n, int start) override;
    void finishSniffedData() override {}
    void parseData(const uint8_t*, int32_t, bool*, int) override {}
    bool ownedByItsLoad() const override { return true; }
    // What the response said: its final URL, its headers and its HTTP
    // status (an HTTP error brings no document).
    void setResponse(const std::string& finalUrl, const std::string& headers, int32_t httpStatus) {
        if (!finalUrl.empty()) setFinalUrl(finalUrl);
        setResponseHeaders(headers);
        httpError_ = httpStatus > 0 && (httpStatus < 200 || httpStatus >= 300);
    }
    // Hands the zero-terminated text to the policy checks and deletes the
    // loader.
    void loadComplete(bool success, int version) override;
    // The capacity of the text buffer.
    int32_t capacity() const { return expectedLength_ < 0 ? 0 : expectedLength_; }

private:
    bool httpError_ = false;
};

} // namespace player
