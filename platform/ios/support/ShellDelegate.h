// What the player floor asks of the application delegate (a floor above):
// the pump of asynchronous completion messages and the background task.
#pragma once

namespace ctshell {

class ShellDelegate {
public:
    virtual ~ShellDelegate() = default;
    // Delivers queued completion messages on the main thread.
    virtual void notifyASyncMessages() = 0;
    virtual bool isBackgroundTaskRunning() const = 0;
    virtual void endBackgroundTask() = 0;
};

} // namespace ctshell
