// What a headless player's scripts trace and the errors it reports,
// gathered in memory while a capture lives.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/core/headless/HeadlessPlayer.h"

namespace player::testing {

// What the player writes to one of its streams, gathered in memory while the
// capture lives; the stream is restored afterwards.
class StreamCapture {
public:
    using Setter = void (HeadlessPlayer::*)(FILE*);
    StreamCapture(HeadlessPlayer* player, Setter set, FILE* restore)
        : player_(player), set_(set), restore_(restore) {
        stream_ = open_memstream(&buffer_, &size_);
        (player_->*set_)(stream_);
    }
    ~StreamCapture() {
        (player_->*set_)(restore_);
        std::fclose(stream_);
        std::free(buffer_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // The lines written so far, each with its line feed.
    std::string text() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    HeadlessPlayer* player_;
    Setter set_;
    FILE* restore_;
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// What the player's scripts trace.
class TraceCapture : public StreamCapture {
public:
    explicit TraceCapture(HeadlessPlayer* player)
        : StreamCapture(player, &HeadlessPlayer::setTraceStream, stdout) {}
};

// The player's error reports.
class ReportCapture : public StreamCapture {
public:
    explicit ReportCapture(HeadlessPlayer* player)
        : StreamCapture(player, &HeadlessPlayer::setErrorStream, stderr) {}
};

} // namespace player::testing
