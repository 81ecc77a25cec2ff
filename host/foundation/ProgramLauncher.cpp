#include "host/foundation/ProgramLauncher.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace hostfoundation {

namespace {

int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A descriptor that becomes readable when the program ends (-1 where the
// kernel has none; the wait then polls).
int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

pid_t ProgramLauncher::launch(const std::string& path, const std::vector<std::string>& argv,
                              const std::string& folder, int standardInput, int standardOutput,
                              int standardError, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0 || posix_spawnattr_init(&attributes) != 0) {
        if (error) *error = "The program cannot be prepared";
        return -1;
    }
    int failed = 0;
    const int streams[3] = {standardInput, standardOutput, standardError};
    for (int target = 0; target < 3 && !failed; ++target)
        failed = posix_spawn_file_actions_adddup2(&actions, streams[target], target);
    // Nothing else of this process reaches the program.
    if (!failed) failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!failed && !folder.empty()) failed = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    if (!failed) failed = posix_spawnattr_setsigmask(&attributes, &none);
    if (!failed) failed = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (!failed) failed = posix_spawnattr_setpgroup(&attributes, 0);
    if (!failed)
        failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (!failed) {
        std::vector<char*> vector;
        for (const std::string& argument : argv) vector.push_back(const_cast<char*>(argument.c_str()));
        vector.push_back(nullptr);
        failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, vector.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        if (error) *error = std::strerror(failed);
        return -1;
    }
    return pid;
}

int ProgramLauncher::wait(pid_t pid, const std::atomic<bool>* stop, const std::atomic<bool>* force) {
    const int ended = openProcessDescriptor(pid);
    int sent = 0;
    int64_t firstSignalAt = 0;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        const bool forced = force && force->load(std::memory_order_acquire);
        const bool stopped = forced || (stop && stop->load(std::memory_order_acquire));
        const int wanted = forced ? SIGTERM : stopped ? SIGINT : 0;
        if (wanted && sent != wanted && sent != SIGTERM && sent != SIGKILL) {
            ::kill(-pid, wanted);
            sent = wanted;
            if (!firstSignalAt) firstSignalAt = monotonicMs();
        }
        if (firstSignalAt && sent != SIGKILL && monotonicMs() - firstSignalAt >= kKillDelayMs) {
            ::kill(-pid, SIGKILL);
            sent = SIGKILL;
        }
        // Woken when the program ends; the stop flags are looked at every
        // 10 ms.
        if (ended >= 0) {
            pollfd entry{ended, POLLIN, 0};
            (void)::poll(&entry, 1, 10);
        } else {
            const timespec pause{0, 2000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (ended >= 0) ::close(ended);
    if (status != -1 && WIFEXITED(status)) return WEXITSTATUS(status);
    return kNoExitCode;
}

} // namespace hostfoundation
