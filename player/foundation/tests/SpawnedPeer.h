// A peer process for the network tests (a Python script, openssl s_server):
// started with pipes on its standard input and output; the first line it
// writes is read back (a script's port, say). Ending the peer closes its
// input, then kills and reaps it. Also a free loopback port and a command
// run to its end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>

#include <string>
#include <vector>

extern char** environ;

namespace player::testing {

class SpawnedPeer {
public:
    explicit SpawnedPeer(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~SpawnedPeer() {
        if (input_ != -1) ::close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_ != -1) ::close(output_);
    }
    SpawnedPeer(const SpawnedPeer&) = delete;
    SpawnedPeer& operator=(const SpawnedPeer&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of the peer's output (without its end), waiting at most
    // `seconds`; empty when none came.
    std::string readLine(int seconds = 20) {
        std::string line;
        for (;;) {
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, seconds * 1000) <= 0) return line;
            char c;
            if (::read(output_, &c, 1) != 1) return line;
            if (c == '\n') return line;
            line += c;
        }
    }
    // Reads lines until one contains the text (true) or the output ends.
    bool waitFor(const std::string& text, int seconds = 20) {
        for (int i = 0; i < 200; ++i) {
            const std::string line = readLine(seconds);
            if (line.find(text) != std::string::npos) return true;
            if (line.empty()) return false;
        }
        return false;
    }
    void write(const std::string& text) {
        [[maybe_unused]] const ssize_t n = ::write(input_, text.data(), text.size());
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// A TCP port of 127.0.0.1 that was free a moment ago, for a peer or a
// listener of the test's own.
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs a command to its end; true on exit status 0.
inline bool runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace player::testing
