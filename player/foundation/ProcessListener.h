// What a native process's reader loop reports to the script object that
// runs it: output arrived (with the bytes its buffer now holds), a pipe
// closed or failed, and the task's exit code.
#pragma once

#include <cstddef>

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
    virtual void exited(double exitCode) = 0;
};

} // namespace player
