// A "process" of this platform: a thread inside the application that runs
// the registered task handler of its launch path (player/foundation's
// TaskHandlerRegistry) with the task's ends of three pipes, its argument
// vector and its working folder, much as a program's entry point runs. No
// other program is ever started. Stopping is cooperative: interrupt and
// terminate set the stop token the handler reads (taskStopRequested), and
// the process closes the handler's standard input; nothing is cancelled,
// so no lock is left held and no destructor skipped. When the handler
// returns the task closes its three descriptors, so the reader sees end of
// file once everything written has been read, then posts
// kTaskThreadWillExit (sender: the task) on the default notification centre
// from its thread. The thread keeps the task alive until it ends, so a task
// let go while its handler runs is safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace player {
struct NativeExtensionTaskHandler;
}

namespace ctshell {

// The notification a task's thread posts as it ends.
extern const char* const kTaskThreadWillExit;

// launch without a handler for the path.
class TaskLaunchError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class CTTask : public std::enable_shared_from_this<CTTask> {
public:
    static std::shared_ptr<CTTask> create();
    ~CTTask();
    CTTask(const CTTask&) = delete;
    CTTask& operator=(const CTTask&) = delete;

    void setLaunchPath(std::string path);
    const std::string& launchPath() const { return launchPath_; }
    void setArguments(std::vector<std::string> arguments);
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Unset (nullopt) unless given.
    void setCurrentDirectoryPath(std::string folder);
    const std::optional<std::string>& currentDirectoryPath() const { return folder_; }
    // The task's ends of its pipes; the task owns and closes them.
    void setStandardInput(int readEnd);
    void setStandardOutput(int writeEnd);
    void setStandardError(int writeEnd);

    // Finds the first handler that runs the launch path and starts the
    // thread; TaskLaunchError "No task handler" (nothing started) when none
    // does, std::runtime_error when launched already or no thread can start.
    void launch();
    // Both ask the handler to stop through its token; terminate also asks
    // it to stop at once.
    void interrupt();
    void terminate();
    bool stopRequested() const { return stop_.load(std::memory_order_acquire); }
    // The thread is executing (false before launch and once the handler
    // returned and the descriptors closed).
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    int terminationStatus() const { return exitCode_.load(std::memory_order_acquire); }
    // Blocks until the thread ended; at once when it never started.
    void waitUntilExit();
    const player::NativeExtensionTaskHandler* handler() const { return handler_; }

private:
    CTTask() = default;
    void main();
    void closeTaskEnds();

    std::string launchPath_;
    std::vector<std::string> arguments_;
    std::optional<std::string> folder_;
    int standardInput_ = -1;
    int standardOutput_ = -1;
    int standardError_ = -1;
    std::atomic<int> exitCode_{0};
    const player::NativeExtensionTaskHandler* handler_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> force_{false};
    std::atomic<bool> running_{false};
    std::mutex lock_;
    std::condition_variable ended_;
    bool launched_ = false;
    bool finished_ = false;
};

} // namespace ctshell
