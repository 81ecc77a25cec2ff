// What the asynchronous registry needs of the network streams that embed its
// objects: a stream with its consumer, the consumer's content file, its
// finished state and its abort, and the close of a player socket. The
// networking classes implement these.
#pragma once

#include <cstdint>

namespace player {

class ScriptPlayer;

class ASyncStreamConsumer {
public:
    virtual ~ASyncStreamConsumer() = default;
    // The content file the consumer loads for; null when none.
    virtual ScriptPlayer* contentFile() const = 0;
    virtual bool isFinished() const = 0;
    virtual void abort() = 0;
};

class ASyncStream {
public:
    virtual ~ASyncStream() = default;
    // Null when the stream has no consumer.
    virtual ASyncStreamConsumer* consumer() const = 0;
    // The stop request; a URL stream then aborts its consumer.
    virtual void stop(int32_t argument) = 0;
};

class ASyncSocketStream {
public:
    virtual ~ASyncSocketStream() = default;
    // State 0 is closed.
    virtual void setState(int32_t state) = 0;
};

} // namespace player
