#include "shell/player/PlatformProcess.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/foundation/NotificationCenter.h"
#include "player/foundation/ProcessListener.h"
#include "player/foundation/ProcessRingBuffer.h"
#include "player/foundation/TaskHandlerRegistry.h"
#include "shell/player/CTTask.h"

namespace ctshell {

// ---- ProcessExitResponder

void ProcessExitResponder::watch(const CTTask* task) {
    std::lock_guard<std::mutex> hold(lock_);
    task_ = task;
}

void ProcessExitResponder::exited(const void* sender) {
    std::lock_guard<std::mutex> hold(lock_);
    if (process_ && task_ && sender == task_) process_->notify(true);
}

void ProcessExitResponder::forget() {
    std::lock_guard<std::mutex> hold(lock_);
    process_ = nullptr;
}

// ---- PlatformProcess

PlatformProcess::~PlatformProcess() {
    if (responder_) {
        responder_->forget();
        hostfoundation::NotificationCenter::defaultCenter().removeObserver(observer_);
    }
    detached_ = true;
    exitRequested_ = true;
    running_ = false;
    linkBuffers(false);
    // The task is asked to stop; its thread keeps what it uses alive.
    if (std::shared_ptr<CTTask> running = task()) running->terminate();
    wake();
    {
        // A loop still running on its thread sees the detachment and returns.
        std::unique_lock<std::mutex> hold(ioLock_);
        ioEnded_.wait(hold, [this] { return !inRunIO_; });
    }
    closeAll();
}

std::shared_ptr<CTTask> PlatformProcess::createTask() {
    return CTTask::create();
}

std::shared_ptr<CTTask> PlatformProcess::task() {
    std::lock_guard<std::mutex> hold(monitor_);
    return task_;
}

std::string PlatformProcess::errorText() {
    std::lock_guard<std::mutex> hold(monitor_);
    return errorText_;
}

bool PlatformProcess::start(const std::string& launchPath, const std::vector<std::string>& arguments,
                            const std::string& workingFolder) {
    if (running_ || exitRequested_ || started_) return false;
    std::shared_ptr<CTTask> made = createTask();
    if (!made) return false;
    started_ = true;
    made->setLaunchPath(launchPath);
    made->setArguments(arguments);
    if (!workingFolder.empty()) made->setCurrentDirectoryPath(workingFolder);
    made->setStandardOutput(standardOutput_.takeTaskEnd());
    made->setStandardError(standardError_.takeTaskEnd());
    made->setStandardInput(standardInput_.takeTaskEnd());
    {
        std::lock_guard<std::mutex> hold(monitor_);
        if (wake_.readEnd < 0) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
                wake_.readEnd = ends[0];
                wake_.writeEnd = ends[1];
            }
        }
        task_ = made;
    }
    if (!responder_) {
        responder_ = std::make_shared<ProcessExitResponder>(this);
        std::weak_ptr<ProcessExitResponder> weak = responder_;
        observer_ = hostfoundation::NotificationCenter::defaultCenter().addObserver(
            kTaskThreadWillExit, nullptr, [weak](const hostfoundation::Notification& note) {
                if (auto responder = weak.lock()) responder->exited(note.sender);
            });
    }
    responder_->watch(made.get());
    try {
        made->launch();
    } catch (const std::exception& error) {
        // "No task handler" (TaskLaunchError) or no thread: nothing started.
        std::lock_guard<std::mutex> hold(monitor_);
        errorText_ = error.what();
        task_.reset();
        return false;
    }
    running_ = true;
    return true;
}

void PlatformProcess::linkBuffers(bool link) {
    for (InboundPipe* pipe : {&standardOutput_, &standardError_})
        if (player::ProcessRingBuffer* buffer = pipe->buffer()) buffer->setOwner(link ? this : nullptr);
}

bool PlatformProcess::service(InboundPipe& pipe, player::ProcessListener* listener, bool drain,
                              bool isOutput) {
    if (detached_) return false;
    bool moved = false;
    if (!pipe.failed() && !pipe.isClosed()) {
        if (player::ProcessRingBuffer* buffer = pipe.buffer()) {
            const size_t n = drain ? pipe.readToEnd() : pipe.readAvailable();
            if (n > 0) {
                moved = true;
                const size_t held = buffer->count();
                if (isOutput)
                    listener->standardOutputData(held);
                else
                    listener->standardErrorData(held);
            }
        }
    }
    if (!detached_) {
        if (pipe.failed()) {
            if (isOutput)
                listener->standardOutputError();
            else
                listener->standardErrorError();
        } else if (pipe.isClosed()) {
            if (isOutput)
                listener->standardOutputClosed();
            else
                listener->standardErrorClosed();
        }
    }
    return moved;
}

void PlatformProcess::drain(InboundPipe& pipe, player::ProcessListener* listener, bool isOutput) {
    while (!exitRequested_ && !detached_) {
        const bool moved = service(pipe, listener, true, isOutput);
        if (pipe.isClosed() || pipe.failed() || !pipe.buffer()) return;
        if (moved) continue;
        // The buffer is at its limit: wait until a read frees space (or an
        // exit or detach request comes).
        int wakeEnd;
        {
            std::lock_guard<std::mutex> hold(monitor_);
            wakeEnd = wake_.readEnd;
        }
        if (wakeEnd < 0) return;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(wakeEnd, &readable);
        timeval limit{0, 100000};
        if (::select(wakeEnd + 1, &readable, nullptr, nullptr, &limit) > 0) {
            std::lock_guard<std::mutex> hold(monitor_);
            char bytes[64];
            if (wake_.readEnd >= 0) (void)::read(wake_.readEnd, bytes, sizeof bytes);
        }
    }
}

void PlatformProcess::runIO(player::ProcessListener* listener) {
    {
        std::lock_guard<std::mutex> hold(ioLock_);
        inRunIO_ = true;
    }
    if (!exitRequested_ && listener) {
        linkBuffers(true);
        do {
            int wakeEnd;
            {
                std::lock_guard<std::mutex> hold(monitor_);
                wakeEnd = wake_.readEnd;
            }
            fd_set readable;
            FD_ZERO(&readable);
            int highest = -1;
            const int out = standardOutput_.selectableDescriptor();
            const int err = standardError_.selectableDescriptor();
            for (int fd : {out, err, wakeEnd})
                if (fd >= 0) {
                    FD_SET(fd, &readable);
                    highest = std::max(highest, fd);
                }
            int ready = 0;
            if (highest >= 0) {
                errno = 0;
                ready = ::select(highest + 1, &readable, nullptr, nullptr, nullptr);
                if (ready < 0 && errno == EINTR) continue;
            }
            if (ready < 0) {
                standardOutput_.close();
                standardError_.close();
            } else if (ready > 0) {
                if (out >= 0 && FD_ISSET(out, &readable)) service(standardOutput_, listener, false, true);
                if (err >= 0 && FD_ISSET(err, &readable)) service(standardError_, listener, false, false);
                if (wakeEnd >= 0 && FD_ISSET(wakeEnd, &readable)) {
                    std::lock_guard<std::mutex> hold(monitor_);
                    char bytes[2];
                    if (wake_.readEnd >= 0) (void)::read(wake_.readEnd, bytes, sizeof bytes);
                }
            }
            if (detached_) {
                closeAll();
            } else {
                std::shared_ptr<CTTask> current = task();
                running_ = current && current->isRunning();
                if (!running_ && !exitRequested_) {
                    drain(standardOutput_, listener, true);
                    drain(standardError_, listener, false);
                    if (current) {
                        const int code = current->terminationStatus();
                        listener->exited(code, code != player::kTaskExitWithoutCode);
                    }
                    closeAll();
                }
            }
        } while (running_ && !exitRequested_ && !detached_);
    }
    linkBuffers(false);
    closeAll();
    std::lock_guard<std::mutex> hold(ioLock_);
    inRunIO_ = false;
    ioEnded_.notify_all();
}

void PlatformProcess::closeAll() {
    std::shared_ptr<CTTask> released;
    const bool waitForTask = !detached_;
    {
        std::lock_guard<std::mutex> hold(monitor_);
        running_ = false;
        exitRequested_ = false;
        if (wake_.readEnd >= 0) ::close(wake_.readEnd);
        if (wake_.writeEnd >= 0) ::close(wake_.writeEnd);
        wake_ = WakeState{};
        released.swap(task_);
    }
    // The process's ends close first: a handler blocked writing output sees
    // EPIPE and one reading input sees end of file.
    standardOutput_.close();
    standardError_.close();
    standardInput_.close();
    // The task is let go only once its thread ended (a detached process
    // leaves it running; the thread keeps it alive).
    if (released && waitForTask) released->waitUntilExit();
}

void PlatformProcess::detach() {
    linkBuffers(false);
    standardOutput_.setBuffer(nullptr);
    standardError_.setBuffer(nullptr);
    detached_ = true;
    wake();
}

void PlatformProcess::exit(bool force) {
    std::shared_ptr<CTTask> current = task();
    if (!running_ || !current) return;
    bool expected = false;
    if (!exitRequested_.compare_exchange_strong(expected, true)) return;
    if (force)
        current->terminate();
    else
        current->interrupt();
    // The handler's reads of its input end.
    standardInput_.close();
    wake();
}

void PlatformProcess::notify(bool flag) {
    if (!flag) return;
    std::lock_guard<std::mutex> hold(monitor_);
    if (wake_.writeEnd >= 0) {
        const char byte = 'x';
        (void)::write(wake_.writeEnd, &byte, 1);
    }
}

player::PlatformProcessInterface* createPlatformProcess() {
    return new PlatformProcess();
}

void registerPlatformProcessMaker() {
    player::setPlatformProcessMaker(&createPlatformProcess);
}

} // namespace ctshell
