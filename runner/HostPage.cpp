#include "runner/HostPage.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/core/CorePlayer.h"

extern char** environ;

namespace player {

namespace {

constexpr int kSilenceMillis = 30000;
constexpr long long kLargestBody = 64ll << 20;
constexpr size_t kLongestHeader = 64;

} // namespace

HostPage::HostPage(const std::string& program, const std::string& playerName, FILE* traces, FILE* errors)
    : traces_(traces), errors_(errors), program_(program), playerName_(playerName) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error_ = std::string("no socket for the page: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int spawned = ::posix_spawn(&child_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        child_ = -1;
        error_ = program + " cannot be started: " + std::strerror(spawned);
        return;
    }
    fd_ = ends[0];
    for (;;) {
        std::optional<Message> m = receive();
        if (!m) break;
        if (m->kind == "ready") return;
        if (m->kind == "page")
            pageUrl_ = m->body;
        else if (m->kind == "id")
            elementId_ = m->body;
        else if (m->kind == "activex")
            activeX_ = m->body && *m->body == "1";
        else
            fail("\"" + m->kind + "\" before \"ready\"");
    }
    if (error_.empty()) error_ = program + " did not open";
}

HostPage::~HostPage() {
    if (fd_ >= 0) ::close(fd_);
    if (child_ > 0) {
        // The page ends when its input does; one that does not is stopped.
        for (int i = 0; i < 100; i++) {
            if (::waitpid(child_, nullptr, WNOHANG) == child_) return;
            ::usleep(10000);
        }
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

void HostPage::fail(const std::string& why) {
    if (fd_ < 0) return;
    error_ = "the host page " + program_ + ": " + why;
    std::fprintf(errors_, "%s: %s\n", playerName_.c_str(), error_.c_str());
    std::fflush(errors_);
    ::close(fd_);
    fd_ = -1;
}

bool HostPage::send(const char* kind, const std::optional<std::string>& body) {
    if (fd_ < 0) return false;
    std::string message = std::string(kind) + " " + (body ? std::to_string(body->size()) : "-1") + "\n";
    if (body) message += *body;
    for (size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("it stopped reading");
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

bool HostPage::readExactly(char* out, size_t size) {
    for (size_t got = 0; got < size;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kSilenceMillis);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            fail("no answer for 30 seconds");
            return false;
        }
        const ssize_t n = ::recv(fd_, out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("it ended");
            return false;
        }
        got += size_t(n);
    }
    return true;
}

std::optional<HostPage::Message> HostPage::receive() {
    while (fd_ >= 0) {
        std::string header;
        char c = 0;
        while (header.size() <= kLongestHeader && readExactly(&c, 1) && c != '\n') header += c;
        if (fd_ < 0) return std::nullopt;
        const size_t space = header.find(' ');
        char* end = nullptr;
        const long long length =
            space == std::string::npos ? 0 : std::strtoll(header.c_str() + space + 1, &end, 10);
        if (c != '\n' || space == std::string::npos || space == 0 || !end || *end || length < -1 ||
            length > kLargestBody) {
            fail("a message header that is not \"KIND LENGTH\": " + header.substr(0, kLongestHeader));
            return std::nullopt;
        }
        Message m{header.substr(0, space), std::nullopt};
        if (length >= 0) {
            m.body.emplace(size_t(length), '\0');
            if (!readExactly(m.body->data(), size_t(length))) return std::nullopt;
        }
        if (m.kind != "log") return m;
        std::fprintf(traces_, "page: %s\n", m.body ? m.body->c_str() : "");
        std::fflush(traces_);
    }
    return std::nullopt;
}

std::optional<std::string> HostPage::ask(const char* kind, const std::string& body) {
    if (!send(kind, body)) return std::nullopt;
    std::optional<Message> m = receive();
    if (!m) return std::nullopt;
    if (m->kind != "answer") {
        fail(std::string("\"") + m->kind + "\" in answer to \"" + kind + "\"");
        return std::nullopt;
    }
    return m->body;
}

std::optional<std::string> HostPage::evaluate(const std::string& text) {
    return ask("eval", text);
}

std::optional<std::string> HostPage::callOut(const std::string& request) {
    return ask("invoke", request);
}

void HostPage::callbackAdded(const std::string& name) {
    if (!send("added", name)) return;
    std::optional<Message> m = receive();
    if (m && m->kind != "ok") fail("\"" + m->kind + "\" in answer to \"added\"");
}

void HostPage::serviceFrame(CorePlayer& player) {
    if (!send("frame", std::string())) return;
    while (std::optional<Message> m = receive()) {
        if (m->kind == "done") return;
        if (m->kind != "call" || !m->body) {
            fail("\"" + m->kind + "\" where a call or \"done\" was due");
            return;
        }
        const std::string name = *m->body;
        std::optional<Message> request = receive();
        if (!request) return;
        if (request->kind != "request" || !request->body) {
            fail("\"" + request->kind + "\" where the request of a call was due");
            return;
        }
        if (!send("result", player.invokeExternalCallback(name, *request->body))) return;
    }
}

} // namespace player
