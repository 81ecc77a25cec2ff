// What each of a stream's parts holds: the stream it answers for. A part
// lives inside its stream and goes with it.
#pragma once

namespace player {

class NetStreamCore;

class NetStreamPart {
public:
    explicit NetStreamPart(NetStreamCore& stream) : stream_(stream) {}
    NetStreamPart(const NetStreamPart&) = delete;
    NetStreamPart& operator=(const NetStreamPart&) = delete;
    NetStreamCore& stream() const { return stream_; }

protected:
    ~NetStreamPart() = default;
    NetStreamCore& stream_;
};

} // namespace player
