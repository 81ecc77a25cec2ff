// What a native process's reader loop reports to the script object that
// runs it: output arrived (with the bytes its buffer now holds), a pipe
// closed or failed, and the task's exit code (known: the task ended with
// one; a program ended by a signal has none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class ProcessListener {
public:
    virtual ~ProcessListener() = default;
    virtual void standardOutputData(size_t bytesHeld) = 0;
    virtual void standardOutputClosed() = 0;
    virtual void standardOutputError() = 0;
    virtual void standardErrorData(size_t bytesHeld) = 0;
    virtual void standardErrorError() = 0;
    virtual void standardErrorClosed() = 0;
    virtual void exited(int64_t exitCode, bool known) = 0;
};

} // namespace player
