// Plays one case of the content suite: its block (compiled in) written into
// a content file as qlplay writes it, played headless in a child process
// with the case's options; compares what it traced, its status and its
// error reports with the case's files.
//   content_cases --case NAME --dir CASEDIR [--expect-failure REASON]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "player/display/tests/FrameImage.h"
#include "runner/ContentRunner.h"
#include "tests/support/CaseTable.h"
#include "tests/support/ExpectedOutput.h"
#include "tools/qlplay/host/ContentFileWriter.h"

extern char** environ;

// The rendezvous server a peer command names as @QRENDEZVOUS@ (the content
// suite's build gives its path).
#ifndef NIMBRA_QRENDEZVOUS
#define NIMBRA_QRENDEZVOUS "qrendezvous"
#endif

namespace {

// A case's loopback peer (NAME.peer: a shell command, @DIR@ the case
// folder, @WORK@ the folder the content file is written to, @PYTHON@ the
// build's Python): its first line of output names
// the ports it listens on. It ends when its input closes, and is stopped with
// the case.
class CasePeer {
public:
    explicit CasePeer(const std::string& command) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~CasePeer() {
        if (input_ != -1) ::close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_ != -1) ::close(output_);
    }
    CasePeer(const CasePeer&) = delete;
    CasePeer& operator=(const CasePeer&) = delete;
    // The port it printed, empty when none came within 20 seconds.
    std::string port() {
        std::string line;
        while (pid_ > 0) {
            pollfd p{output_, POLLIN, 0};
            char c;
            if (::poll(&p, 1, 20000) <= 0 || ::read(output_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

namespace {

namespace expected = nimbra::expected;

// Whether a premultiplied pixel, laid over white, is ink on the white
// page: each channel under three quarters.
bool inkPixel(uint32_t p) {
    const uint32_t clear = 255 - (p >> 24);
    return ((p >> 16) & 0xFF) + clear < 0xC0 && ((p >> 8) & 0xFF) + clear < 0xC0 && (p & 0xFF) + clear < 0xC0;
}

// The checks of NAME.pixels over the frames the case wrote into folder, one
// a line (# starts a comment; rectangles are x y width height in the
// frame's pixels):
//   FRAME ink MIN X Y W H        at least MIN ink pixels inside
//   FRAME only X Y W H [X Y W H ...]  no ink pixel outside them all
// FRAME is the number of the written file (frame-0003.png: 3). The
// problems found, empty when every check holds.
std::string checkPixels(const std::string& checks, const std::string& folder) {
    std::string problems;
    std::istringstream lines(checks);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int frame = 0;
        std::string kind;
        int minimum = 0;
        words >> frame >> kind;
        if (kind == "ink") words >> minimum;
        std::vector<std::array<int32_t, 4>> rects;
        for (std::array<int32_t, 4> r; words >> r[0] >> r[1] >> r[2] >> r[3];) rects.push_back(r);
        const std::string at = "pixels line " + std::to_string(lineNumber) + ": ";
        if (frame <= 0 || rects.empty() || !words.eof() ||
            (kind == "ink" ? rects.size() != 1 : kind != "only")) {
            problems += at + "not a check: " + line + "\n";
            continue;
        }
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", frame);
        player::FrameImage image;
        if (!player::readPng(folder + "/" + file, image)) {
            problems += at + file + " was not written\n";
            continue;
        }
        auto inside = [&](int32_t x, int32_t y) {
            for (const auto& r : rects)
                if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]) return true;
            return false;
        };
        int ink = 0;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                if (inkPixel(image.at(x, y)) && (kind == "ink") == inside(x, y)) ++ink;
        if (kind == "ink" && ink < minimum)
            problems += at + std::to_string(ink) + " ink pixels in " + file + ", expected at least " +
                        std::to_string(minimum) + "\n";
        if (kind == "only" && ink != 0)
            problems += at + std::to_string(ink) + " ink pixels of " + file + " outside the rectangles\n";
    }
    return problems;
}

std::string contentsOf(FILE* f) {
    return expected::streamText(f);
}

// Frames still played after the line an --end-after case waits for: what
// comes late after it still shows in the output.
constexpr int kFramesAfterEnd = 25;

// Whether the traces written so far hold line as a whole line; offset: how
// far they were read before.
bool tracedLine(FILE* traces, const std::string& line, std::string& partial, off_t& offset) {
    std::fflush(traces);
    char buffer[4096];
    for (ssize_t n; (n = ::pread(::fileno(traces), buffer, sizeof buffer, offset)) > 0;) {
        offset += n;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                partial += buffer[i];
                continue;
            }
            if (partial == line) return true;
            partial.clear();
        }
    }
    return false;
}

// Plays the file in a child process, so that a case that crashes fails on
// its own; false when no child can be made. endAfter: a trace line that
// ends the run kFramesAfterEnd frames later (empty: the case's frames).
bool playCase(const qvmplus::CaseBlock& c, const std::string& path, const player::ContentRunOptions& options,
              const std::string& endAfter, std::string& out, std::string& report, int& status,
              std::string& crash) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        // A stuck case ends before the test's own limit (300 s for a
        // collection on every allocation, which is slow under load; 60 s
        // otherwise; both stretched by the build's time scale), so that
        // what it printed is still reported.
        ::alarm((options.collectAlways ? 280 : 50) * nimbra::expected::timeScale());
        FILE* traces = std::tmpfile();
        FILE* errors = std::tmpfile();
        if (!traces || !errors) ::_exit(4);
        player::ContentRunOptions run = options;
        if (!endAfter.empty()) {
            auto partial = std::make_shared<std::string>();
            auto offset = std::make_shared<off_t>(0);
            auto left = std::make_shared<int>(-1);
            run.endAfterFrame = [=] {
                if (*left < 0 && tracedLine(traces, endAfter, *partial, *offset)) *left = kFramesAfterEnd;
                return *left >= 0 && (*left)-- == 0;
            };
        }
        const int result = player::ContentRunner::run(*c.block, path, run, traces, errors);
        const std::string message = expected::packResult(result, contentsOf(traces), contentsOf(errors));
        ::_exit(expected::writeAll(fds[1], message) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(n));
    ::close(fds[0]);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    if (WIFSIGNALED(wait)) {
        crash = "the content crashed (signal " + std::to_string(WTERMSIG(wait)) + ", " +
                strsignal(WTERMSIG(wait)) + ")";
        return true;
    }
    if (!expected::unpackResult(message, status, out, report))
        crash = "the content's result did not arrive (exit status " + std::to_string(WEXITSTATUS(wait)) + ")";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string name, dir, expectFailure;
    for (int i = 1; i + 1 < argc; i++) {
        if (!std::strcmp(argv[i], "--case"))
            name = argv[++i];
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[++i];
        else if (!std::strcmp(argv[i], "--expect-failure"))
            expectFailure = argv[++i];
    }
    if (name.empty() || dir.empty()) {
        std::fprintf(stderr, "usage: content_cases --case NAME --dir CASEDIR [--expect-failure REASON]\n");
        return 2;
    }
    const qvmplus::CaseBlock* c = qvmplus::kCaseBlocks;
    while (c->name && name != c->name) c++;
    if (!c->name) {
        std::fprintf(stderr, "no case %s in this build\n", name.c_str());
        return 2;
    }
    const std::string base = dir + "/" + name;
    std::string expectedOut, expectedErr, statusText, argsText;
    if (!expected::readFile(base + ".out", expectedOut)) {
        std::fprintf(stderr, "%s.out is missing\n", base.c_str());
        return 2;
    }
    const int expectedStatus =
        expected::readFile(base + ".status", statusText) ? std::atoi(statusText.c_str()) : 0;
    const bool checkErr = expected::readFile(base + ".err", expectedErr);
    // NAME.pixels: checks of the frames the case writes (see checkPixels).
    std::string pixelChecks;
    const bool checkFrames = expected::readFile(base + ".pixels", pixelChecks);
    player::ContentArguments arguments;
    arguments.run.frames = 3;
    std::vector<std::string> besides;
    std::vector<std::pair<std::string, std::string>> besideCases;
    std::map<std::string, std::string> besideTimelines;
    bool playAgainChanged = false;
    bool ownSandbox = false;
    bool fromSources = false;
    std::string endAfter;
    std::unique_ptr<CasePeer> peer;
    std::string peerCommand;
    std::vector<std::string> ports;
    // The case's work folder: the content file and what --beside puts
    // there (a peer may serve them: @WORK@).
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("content-case-" + name + "-" + std::to_string(::getpid()));
    if (expected::readFile(base + ".peer", peerCommand)) {
        const char* python = std::getenv("NIMBRA_PYTHON3");
        peerCommand =
            replaced(replaced(peerCommand, "@DIR@", dir), "@PYTHON@", python && *python ? python : "python3");
        peerCommand = replaced(peerCommand, "@WORK@", work.string());
        peerCommand = replaced(peerCommand, "@QRENDEZVOUS@", NIMBRA_QRENDEZVOUS);
        peer = std::make_unique<CasePeer>(peerCommand);
        // Its first line: the ports it listens on (@PORT@, @PORT2@, ...)
        // and NAME=VALUE settings of the player's environment.
        std::istringstream said(peer->port());
        for (std::string word; said >> word;) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos)
                ::setenv(word.substr(0, equals).c_str(), word.substr(equals + 1).c_str(), 1);
            else
                ports.push_back(word);
        }
        if (ports.empty()) {
            std::fprintf(stderr, "%s.peer: the peer did not say its port\n", base.c_str());
            return 2;
        }
        argsText = "";
        if (expected::readFile(base + ".args", argsText))
            for (size_t i = ports.size(); i-- > 0;)
                argsText =
                    replaced(argsText, i == 0 ? "@PORT@" : "@PORT" + std::to_string(i + 1) + "@", ports[i]);
    }
    if (!argsText.empty() || expected::readFile(base + ".args", argsText)) {
        std::istringstream words(argsText);
        std::vector<std::string> args;
        for (std::string word; words >> word;) {
            // --beside FILE: a file of the case folder put beside the
            // content file, for the content to load by a relative URL.
            if (word == "--beside" && words >> word) {
                besides.push_back(word);
                continue;
            }
            // --beside-case NAME CLASS: a content file of another case's
            // block, CLASS its document class, put there as NAME.qvf, for
            // the content to load as a file with script of its own (a class
            // the loading content's block lacks, so that it is the file's).
            if (word == "--beside-case" && words >> word) {
                std::string documentClass;
                if (words >> documentClass) besideCases.emplace_back(word, documentClass);
                continue;
            }
            // --beside-timeline NAME FILE: the root timeline of the file
            // --beside-case NAME writes is made of FILE's tags (fonts,
            // symbol classes, static text, as --timeline's).
            if (word == "--beside-timeline" && words >> word) {
                std::string timeline;
                if (words >> timeline) besideTimelines[word] = dir + "/" + timeline;
                continue;
            }
            // --play-again-changed: once played, the content file is
            // written again one pixel wider (the same application, other
            // bytes) and played a second time with the same keychain; the
            // traces and reports of both plays are compared, in order.
            if (word == "--play-again-changed") {
                playAgainChanged = true;
                continue;
            }
            // --own-sandbox: the application's sandbox is a folder of the
            // case's own, made empty, not the user's.
            if (word == "--own-sandbox") {
                ownSandbox = true;
                continue;
            }
            // --from-sources: played as qlplay plays sources, each play's
            // content file written into a new folder of its own, the
            // content taken to lie in the case's sources folder, where the
            // files of --beside go.
            if (word == "--from-sources") {
                fromSources = true;
                continue;
            }
            // --debugger: the player's VM core has a debugger, as qlplay's
            // players have (the suite plays as a release player).
            if (word == "--debugger") {
                arguments.run.debugger = true;
                continue;
            }
            // --end-after LINE, last (LINE is the rest of the text): the
            // run ends a little after the content traced LINE, its last
            // line (the frames after it would only idle), not at its frame
            // count, which stays the limit.
            if (word == "--end-after") {
                std::getline(words, endAfter);
                endAfter.erase(0, endAfter.find_first_not_of(" \t"));
                endAfter.erase(endAfter.find_last_not_of(" \t\r\n") + 1);
                break;
            }
            args.push_back(word);
        }
        std::string error;
        if (!arguments.parse(args, error) || !arguments.file.empty() || !arguments.write.empty()) {
            std::fprintf(stderr, "%s.args: %s\n", base.c_str(),
                         error.empty() ? "no file is named here" : error.c_str());
            return 2;
        }
    }
    // Asset files are named relative to the case folder.
    for (player::ContentFileOptions::Asset& asset : arguments.content.assets)
        asset.path = dir + "/" + asset.path;
    if (!arguments.content.timeline.empty())
        arguments.content.timeline = dir + "/" + arguments.content.timeline;
    if (!arguments.run.events.empty()) arguments.run.events = dir + "/" + arguments.run.events;
    if (!arguments.run.profile.empty()) arguments.run.profile = dir + "/" + arguments.run.profile;
    if (!arguments.run.config.empty()) arguments.run.config = dir + "/" + arguments.run.config;
    for (std::string& camera : arguments.run.cameraFiles) camera = dir + "/" + camera;
    if (!arguments.run.microphoneFile.empty())
        arguments.run.microphoneFile = dir + "/" + arguments.run.microphoneFile;
    if (!arguments.run.hostPage.empty()) arguments.run.hostPage = dir + "/" + arguments.run.hostPage;
    if (!arguments.run.recordedClip.empty())
        arguments.run.recordedClip = dir + "/" + arguments.run.recordedClip;
    if (!arguments.run.chosenFile.empty() && arguments.run.chosenFile[0] != '/')
        arguments.run.chosenFile = dir + "/" + arguments.run.chosenFile;

    std::filesystem::create_directories(work);
    // The folder of each play's content file.
    int plays = 0;
    auto playFolder = [&] {
        if (!fromSources) return work;
        const std::filesystem::path folder = work / ("play-" + std::to_string(++plays));
        std::filesystem::create_directories(folder);
        return folder;
    };
    const std::filesystem::path sources = work / "sources";
    if (fromSources) {
        std::filesystem::create_directories(sources);
        arguments.run.sourceFolder = sources.string();
    }
    std::string path = (playFolder() / (name + ".qvf")).string();
    // The case's keychain is its own, in its work folder.
    ::setenv("NIMBRA_KEYCHAIN_ROOT", (work / "keychain").c_str(), 1);
    if (ownSandbox) ::setenv("NIMBRA_USER_ROOT", (work / "sandbox").c_str(), 1);
    std::string error;
    for (const std::string& file : besides) {
        std::error_code failed;
        std::filesystem::copy_file(dir + "/" + file,
                                   (fromSources ? sources : work) / std::filesystem::path(file).filename(),
                                   failed);
        if (failed) {
            std::fprintf(stderr, "%s: %s cannot be put beside the content: %s\n", name.c_str(), file.c_str(),
                         failed.message().c_str());
            std::filesystem::remove_all(work);
            return 2;
        }
    }
    for (const auto& [other, documentClass] : besideCases) {
        const qvmplus::CaseBlock* b = qvmplus::kCaseBlocks;
        while (b->name && other != b->name) b++;
        player::ContentFileOptions file;
        file.documentClass = documentClass;
        if (auto timeline = besideTimelines.find(other); timeline != besideTimelines.end())
            file.timeline = timeline->second;
        if (!b->name || !player::ContentFileWriter::write(b->reference, file,
                                                          (work / (other + ".qvf")).string(), error)) {
            std::fprintf(stderr, "%s: the case %s cannot be put beside the content: %s\n", name.c_str(),
                         other.c_str(), b->name ? error.c_str() : "no such case");
            std::filesystem::remove_all(work);
            return 2;
        }
        arguments.run.otherBlocks.push_back(b->block);
    }
    if (!player::ContentFileWriter::write(c->reference, arguments.content, path, error)) {
        std::fprintf(stderr, "%s: the content file cannot be written: %s\n", name.c_str(), error.c_str());
        std::filesystem::remove_all(work);
        return 2;
    }
    const std::string frames = (work / "frames").string();
    if (checkFrames) arguments.run.pngFolder = frames;
    std::string out, report, crash;
    int status = -1;
    bool ran = playCase(*c, path, arguments.run, endAfter, out, report, status, crash);
    if (ran && crash.empty() && playAgainChanged) {
        arguments.content.width += 1;
        path = (playFolder() / (name + ".qvf")).string();
        if (!player::ContentFileWriter::write(c->reference, arguments.content, path, error)) {
            std::fprintf(stderr, "%s: the changed content file cannot be written: %s\n", name.c_str(),
                         error.c_str());
            std::filesystem::remove_all(work);
            return 2;
        }
        std::string againOut, againReport;
        ran = playCase(*c, path, arguments.run, endAfter, againOut, againReport, status, crash);
        out += againOut;
        report += againReport;
    }
    const std::string pixelProblems =
        ran && crash.empty() && checkFrames ? checkPixels(pixelChecks, frames) : "";
    std::filesystem::remove_all(work);
    if (!ran) return 2;
    report = expected::withoutDir(report, dir);
    // A loopback URL in the traces and the reports names its port as the
    // case's .out and .err do.
    for (size_t i = ports.size(); i-- > 0;) {
        const std::string tag = i == 0 ? "@PORT@" : "@PORT" + std::to_string(i + 1) + "@";
        for (const char* host : {"127.0.0.1:", "localhost:"}) {
            out = replaced(out, host + ports[i], host + tag);
            report = replaced(report, host + ports[i], host + tag);
        }
    }

    std::string problems;
    if (!crash.empty()) problems += crash + "\n";
    if (out != expectedOut) problems += "the output differs:\n" + expected::diff(expectedOut, out);
    problems += pixelProblems;
    if (!crash.empty()) {
        // Neither status nor report arrived.
    } else if (status != expectedStatus) {
        problems +=
            "status " + std::to_string(status) + ", expected " + std::to_string(expectedStatus) + "\n";
        if (!report.empty()) problems += "the error reports:\n" + report;
    } else if (checkErr && !expected::reportMatches(expectedErr, report)) {
        problems +=
            "the error reports do not have the expected lines:\n" + expected::diff(expectedErr, report);
    }
    if (!expectFailure.empty()) {
        if (problems.empty()) {
            std::printf("%s passes now: take it off tests/content/expected-failures.txt (%s)\n", name.c_str(),
                        expectFailure.c_str());
            return 1;
        }
        std::printf("expected failure (%s):\n%s", expectFailure.c_str(), problems.c_str());
        return 0;
    }
    if (!problems.empty()) {
        std::printf("%s", problems.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes of output as expected\n", name.c_str(), out.size());
    return 0;
}
