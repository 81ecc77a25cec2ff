#include "player/foundation/IsolatedCall.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace player {

namespace {

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The child's status once it has ended, or TimedOut after killing it.
IsolatedResult waitFor(pid_t child, int32_t timeoutMs) {
    const int64_t deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    long pauseUs = 20;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) {
            if (WIFSIGNALED(status)) return IsolatedResult::Crashed;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? IsolatedResult::Done
                                                                 : IsolatedResult::Failed;
        }
        if (got < 0 && errno != EINTR)
            return IsolatedResult::Failed; // reaped elsewhere: its result is unknown
        if (nowMs() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return IsolatedResult::TimedOut;
        }
        const timespec pause{0, pauseUs * 1000};
        nanosleep(&pause, nullptr);
        if (pauseUs < 2000) pauseUs *= 2;
    }
}

} // namespace

IsolatedResult runIsolated(size_t bytes, int32_t timeoutMs, int (*work)(void* shared, void* context),
                           void (*take)(const void* shared, void* context), void* context) {
    const size_t mapped = bytes ? bytes : 1;
    void* shared = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return IsolatedResult::NoChild;
    const pid_t child = fork();
    if (child == 0) {
        // A crash handler the process installed must not run in the child:
        // the fault ends it and the parent sees the signal.
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) signal(s, SIG_DFL);
        _exit(work(shared, context) == 0 ? 0 : 1);
    }
    IsolatedResult result = child < 0 ? IsolatedResult::NoChild : waitFor(child, timeoutMs);
    if (result == IsolatedResult::Done && take) take(shared, context);
    munmap(shared, mapped);
    return result;
}

} // namespace player
