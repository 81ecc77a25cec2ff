// What a headless player's scripts trace, gathered in memory while the
// capture lives (the player's trace stream is restored to standard output
// afterwards).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/core/headless/HeadlessPlayer.h"

namespace player::testing {

class TraceCapture {
public:
    explicit TraceCapture(HeadlessPlayer* player) : player_(player) {
        stream_ = open_memstream(&buffer_, &size_);
        player_->setTraceStream(stream_);
    }
    ~TraceCapture() {
        player_->setTraceStream(stdout);
        std::fclose(stream_);
        std::free(buffer_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The lines traced so far, each with its line feed.
    std::string text() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    HeadlessPlayer* player_;
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

} // namespace player::testing
