// This platform's native process behind the script object: it makes the
// task (CTTask) and its three pipes, runs the reader loop that moves the
// task's output into the script object's buffers and reports to its
// listener, and carries out exit and detach requests. Every other thread
// reaches the loop, which waits in select, through the wake pipe: the exit
// responder when the task's thread ends, the buffers when they free space,
// exit and detach. The process's state is read and written from the script
// thread, the loop's thread and the task's thread, so its flags are atomic
// and the task and wake pipe sit under the monitor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/foundation/PlatformProcessInterface.h"
#include "shell/player/ProcessPipes.h"

namespace ctshell {

class CTTask;
class PlatformProcess;

// Wakes the process's loop when the thread of the process's task ends.
class ProcessExitResponder {
public:
    explicit ProcessExitResponder(PlatformProcess* process) : process_(process) {}
    // The task whose end counts.
    void watch(const CTTask* task);
    // The thread-will-exit notification of sender.
    void exited(const void* sender);
    // The process went: later notifications do nothing.
    void forget();

private:
    std::mutex lock_;
    PlatformProcess* process_;
    const CTTask* task_ = nullptr;
};

class PlatformProcess : public player::PlatformProcessInterface {
public:
    struct WakeState {
        int readEnd = -1;
        int writeEnd = -1;
    };

    PlatformProcess() = default;
    ~PlatformProcess() override;
    PlatformProcess(const PlatformProcess&) = delete;
    PlatformProcess& operator=(const PlatformProcess&) = delete;

    bool start(const std::string& launchPath, const std::vector<std::string>& arguments,
               const std::string& workingFolder) override;
    bool isRunning() override { return running_.load(); }
    void detach() override;
    bool isDetached() override { return detached_.load(); }
    std::string errorText() override;
    void exit(bool force) override;
    void runIO(player::ProcessListener* listener) override;
    player::ProcessReader* standardErrorReader() override { return &standardError_; }
    player::ProcessReader* standardOutputReader() override { return &standardOutput_; }
    player::ProcessWriter* standardInputWriter() override { return &standardInput_; }
    bool isExitRequested() override { return exitRequested_.load(); }
    // Space was freed in a buffer (or something else changed): wakes the loop.
    void notify(bool flag) override;
    virtual std::shared_ptr<CTTask> createTask();

    // The task while the process holds it (for tests and the responder).
    std::shared_ptr<CTTask> task();

private:
    void wake() { notify(true); }
    // One inbound pipe serviced: answers whether data moved.
    bool service(InboundPipe& pipe, player::ProcessListener* listener, bool drain, bool isOutput);
    // After the task ended: reads the pipe to its end, waiting for space
    // whenever its buffer is at its growth limit.
    void drain(InboundPipe& pipe, player::ProcessListener* listener, bool isOutput);
    void linkBuffers(bool link);
    void closeAll();

    std::shared_ptr<ProcessExitResponder> responder_;
    uint64_t observer_ = 0;
    std::mutex monitor_;
    WakeState wake_;
    std::shared_ptr<CTTask> task_;
    InboundPipe standardOutput_;
    InboundPipe standardError_;
    OutboundPipe standardInput_;
    std::atomic<bool> running_{false};
    std::atomic<bool> exitRequested_{false};
    std::atomic<bool> detached_{false};
    // A process is started once: its pipes' task ends went to its task.
    std::atomic<bool> started_{false};
    std::string errorText_;
    // The reader loop runs (destruction waits for it to return).
    std::mutex ioLock_;
    std::condition_variable ioEnded_;
    bool inRunIO_ = false;
};

// A new process of this platform; the maker registered with the foundation.
player::PlatformProcessInterface* createPlatformProcess();
// Registers createPlatformProcess as the foundation's process maker.
void registerPlatformProcessMaker();

} // namespace ctshell
