#include "shell/player/CTTask.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "host/foundation/NotificationCenter.h"
#include "player/foundation/TaskHandlerRegistry.h"

namespace ctshell {

const char* const kTaskThreadWillExit = "CTTaskThreadWillExit";

namespace {
void closeDescriptor(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}
} // namespace

std::shared_ptr<CTTask> CTTask::create() {
    return std::shared_ptr<CTTask>(new CTTask());
}

CTTask::~CTTask() {
    // Only reached once the thread ended (it holds the task) or when it
    // never started: the descriptors were not handed over then.
    closeTaskEnds();
}

void CTTask::setLaunchPath(std::string path) {
    launchPath_ = std::move(path);
}

void CTTask::setArguments(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
}

void CTTask::setCurrentDirectoryPath(std::string folder) {
    folder_ = std::move(folder);
}

void CTTask::setStandardInput(int readEnd) {
    closeDescriptor(&standardInput_);
    standardInput_ = readEnd;
}

void CTTask::setStandardOutput(int writeEnd) {
    closeDescriptor(&standardOutput_);
    standardOutput_ = writeEnd;
}

void CTTask::setStandardError(int writeEnd) {
    closeDescriptor(&standardError_);
    standardError_ = writeEnd;
}

void CTTask::closeTaskEnds() {
    closeDescriptor(&standardInput_);
    closeDescriptor(&standardOutput_);
    closeDescriptor(&standardError_);
}

void CTTask::launch() {
    const player::NativeExtensionTaskHandler* found = player::findTaskHandler(launchPath_.c_str());
    if (!found || !found->run) throw TaskLaunchError("No task handler");
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (launched_) throw std::runtime_error("The task was launched already");
        launched_ = true;
    }
    handler_ = found;
    running_.store(true, std::memory_order_release);
    try {
        std::thread([self = shared_from_this()] { self->main(); }).detach();
    } catch (const std::system_error&) {
        running_.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> hold(lock_);
        finished_ = true;
        throw std::runtime_error("No thread for the task");
    }
}

void CTTask::main() {
    pthread_setname_np(pthread_self(), "CTTask");
    // A write to a pipe whose reader went fails with EPIPE instead of
    // ending the application.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<const char*> argv;
    argv.push_back(launchPath_.c_str());
    for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    player::setCurrentTaskStopToken(&stop_, &force_);
    const int code = handler_->run(handler_, folder_ ? folder_->c_str() : "", standardInput_, standardOutput_,
                                   standardError_, int(argv.size() - 1), argv.data());
    player::setCurrentTaskStopToken(nullptr);
    exitCode_.store(code, std::memory_order_release);
    closeTaskEnds();
    running_.store(false, std::memory_order_release);
    hostfoundation::NotificationCenter::defaultCenter().post(kTaskThreadWillExit, this);
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    ended_.notify_all();
}

void CTTask::interrupt() {
    stop_.store(true, std::memory_order_release);
}

void CTTask::terminate() {
    force_.store(true, std::memory_order_release);
    stop_.store(true, std::memory_order_release);
}

void CTTask::waitUntilExit() {
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [this] { return !launched_ || finished_; });
}

} // namespace ctshell
