// Starting a program of the host and waiting for it: the stand-in's way of
// launching a task's program. The program gets the three descriptors given
// as its standard input, output and error and nothing else of this
// process's descriptors, its argument vector as given, the working folder
// (the caller's when empty), this process's environment, no blocked or
// ignored signals, and a process group of its own, so that stopping it
// reaches whatever it starts. No shell is involved.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace hostfoundation {

class ProgramLauncher {
public:
    // How long a program asked to stop has before it is killed.
    static constexpr int kKillDelayMs = 2000;
    // What wait answers for a program ended by a signal.
    static constexpr int kNoExitCode = -1;

    // Starts path; the program's id, or -1 with the reason in *error.
    static pid_t launch(const std::string& path, const std::vector<std::string>& argv,
                        const std::string& folder, int standardInput, int standardOutput, int standardError,
                        std::string* error);

    // Waits for the program to end and answers its exit code, or
    // kNoExitCode when a signal ended it. While it runs, stop (interrupt)
    // sends its group SIGINT, force (terminate) SIGTERM; a group still
    // there kKillDelayMs after the first of them gets SIGKILL.
    static int wait(pid_t pid, const std::atomic<bool>* stop, const std::atomic<bool>* force);
};

} // namespace hostfoundation
