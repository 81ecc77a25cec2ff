// A page that hosts the player, played by a program the runner starts
// (qlplay --host-page FILE): FILE is run with its standard input and
// output on one socket, and the two speak in messages of a line
// "KIND LENGTH" and LENGTH bytes (LENGTH -1: none, no bytes).
//
// The page opens with any of "page" (its URL), "id" (the embedding
// element's id) and "activex" ("1": an ActiveX container), then "ready".
// The player sends "eval" (script text), "invoke" (an invoke request),
// "added" (a name content offered) and, after each frame, "frame". The page
// answers "eval" and "invoke" with "answer" (LENGTH -1: no result), "added"
// with "ok", and "frame" with any number of calls, each "call" (a name)
// then "request" (its text), which the player answers with "result", and
// then "done". Before any answer the page may send "log" lines, which the
// player traces as "page: TEXT". A page that breaks the protocol, ends or
// stays silent for 30 seconds is said once on the error stream, and from
// then on the player has a page that answers nothing.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>

#include "player/core/HostContainer.h"

namespace player {

class CorePlayer;

class HostPage : public HostContainer {
public:
    // Starts the program; check failed() and error(). The player calls
    // itself playerName in what it says on errors.
    HostPage(const std::string& program, const std::string& playerName, FILE* traces, FILE* errors);
    ~HostPage() override;
    HostPage(const HostPage&) = delete;
    HostPage& operator=(const HostPage&) = delete;

    bool failed() const { return fd_ < 0; }
    const std::string& error() const { return error_; }

    std::optional<std::string> pageUrl() override { return pageUrl_; }
    std::optional<std::string> evaluate(const std::string& text) override;
    std::optional<std::string> callOut(const std::string& request) override;
    void callbackAdded(const std::string& name) override;
    std::optional<std::string> elementId() override { return elementId_; }
    bool isActiveX() override { return activeX_; }

    // After a frame, inside the player: the page's calls of the names
    // content offered it.
    void serviceFrame(CorePlayer& player);

private:
    struct Message {
        std::string kind;
        std::optional<std::string> body;
    };
    bool send(const char* kind, const std::optional<std::string>& body);
    // The next message that is not a log line (those are traced).
    std::optional<Message> receive();
    std::optional<std::string> ask(const char* kind, const std::string& body);
    void fail(const std::string& why);
    bool readExactly(char* out, size_t size);

    int fd_ = -1;
    pid_t child_ = -1;
    FILE* traces_;
    FILE* errors_;
    std::string error_;
    std::string program_;
    std::string playerName_;
    std::optional<std::string> pageUrl_;
    std::optional<std::string> elementId_;
    bool activeX_ = false;
};

} // namespace player
