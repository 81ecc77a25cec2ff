// Runs one case of the expected-output suite: its block (compiled in) in a
// VM core of its own with print captured, then compares the output, the
// status and the error report with the case's files.
//   ql3_cases --case NAME --dir CASEDIR [--expect-failure REASON] [--collect-always] [--stack KB]
// With --collect-always the collector runs on every allocation, so that an
// object the program still uses but nothing traces is freed at once and the
// case fails. With --stack the program runs on a thread with a stack of
// that many kilobytes (the runner's own thread otherwise).
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CaseTable.h"
#include "tests/support/ExpectedOutput.h"
#include "tools/qlrun/host/ShellHost.h"
#include "tools/qlrun/shell/ShellNatives.h"
#include "vm/bytecode/AotBlockReference.h"

namespace {

using nimbra::expected::diff;
using nimbra::expected::lines;
using nimbra::expected::readFile;
using nimbra::expected::reportMatches;
using nimbra::expected::withoutDir;
using nimbra::expected::writeAll;

struct CaseRun {
    const qvmplus::CaseBlock* c;
    const qvmplus::ShellHost::Options* options;
    std::string text, errors;
    int result = 0;
};

void runInProcess(CaseRun& run) {
    qvmplus::ShellNatives::Capture capture;
    run.result = qvmplus::ShellHost::run(*run.c->block, run.c->reference, qvmplus::AotBlockReference::kSize,
                                         {}, run.errors, *run.options);
    run.text = capture.text;
}

// Runs the case on a thread of its own with a stack of stackBytes; false
// when no such thread can be made.
bool runOnThread(CaseRun& run, size_t stackBytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                      pthread_create(
                          &thread, &attributes,
                          [](void* argument) -> void* {
                              runInProcess(*static_cast<CaseRun*>(argument));
                              return nullptr;
                          },
                          &run) == 0;
    pthread_attr_destroy(&attributes);
    return made && pthread_join(thread, nullptr) == 0;
}

// Runs the case in a child process, so that a case that crashes is reported
// as a failure of its own (and an expected failure stays expected) instead
// of ending the harness. The child sends its status, output and report as
// "status length output length report".
bool runCase(const qvmplus::CaseBlock& c, const qvmplus::ShellHost::Options& options, size_t stackBytes,
             std::string& out, std::string& report, int& status, std::string& crash) {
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
        // A case that never ends is ended before the test's own time limit
        // (stretched alike by the build's time scale), so that no child
        // outlives its harness.
        ::alarm(50 * nimbra::expected::timeScale());
        CaseRun run{&c, &options, {}, {}, 0};
        if (stackBytes == 0)
            runInProcess(run);
        else if (!runOnThread(run, stackBytes))
            ::_exit(4);
        const std::string& text = run.text;
        const std::string& errors = run.errors;
        const int result = run.result;
        const std::string message = nimbra::expected::packResult(result, text, errors);
        ::_exit(writeAll(fds[1], message) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(n));
    ::close(fds[0]);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    if (WIFSIGNALED(wait)) {
        crash = "the program crashed (signal " + std::to_string(WTERMSIG(wait)) + ", " +
                strsignal(WTERMSIG(wait)) + ")";
        return true;
    }
    if (!nimbra::expected::unpackResult(message, status, out, report))
        crash = "the program's result did not arrive (exit status " + std::to_string(WEXITSTATUS(wait)) + ")";
    return true;
}

// The case's host settings, NAME.host, one per line: "debugger off" runs
// it without the runner's debugger (so error texts are "Error #" and the
// number alone); "message NUMBER TEXT" gives an error number of the host's
// own its text; "zone NAME" runs it in that time zone (a zone file name,
// as TZ takes it). False, with the line, for anything else.
bool readHostOptions(const std::string& text, qvmplus::ShellHost::Options& options, std::string& zone,
                     std::string& bad) {
    for (const std::string& line : lines(text)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word.empty()) continue;
        if (word == "debugger") {
            std::string value;
            in >> value;
            if (value != "on" && value != "off") {
                bad = line;
                return false;
            }
            options.debugger = value == "on";
            continue;
        }
        if (word == "zone" && in >> zone) continue;
        int32_t number = 0;
        if (word == "message" && in >> number && in.get() == ' ') {
            std::string rest;
            std::getline(in, rest);
            options.messages.emplace_back(number, rest);
            continue;
        }
        bad = line;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string name, dir, expectFailure;
    bool collectAlways = false;
    size_t stackBytes = 0;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--collect-always"))
            collectAlways = true;
        else if (i + 1 < argc && !std::strcmp(argv[i], "--stack"))
            stackBytes = size_t(std::strtoul(argv[++i], nullptr, 10)) * 1024;
        else if (i + 1 < argc && !std::strcmp(argv[i], "--case"))
            name = argv[++i];
        else if (i + 1 < argc && !std::strcmp(argv[i], "--dir"))
            dir = argv[++i];
        else if (i + 1 < argc && !std::strcmp(argv[i], "--expect-failure"))
            expectFailure = argv[++i];
    }
    if (name.empty() || dir.empty()) {
        std::fprintf(stderr, "usage: ql3_cases --case NAME --dir CASEDIR [--expect-failure REASON] "
                             "[--collect-always] [--stack KB]\n");
        return 2;
    }
    const qvmplus::CaseBlock* c = qvmplus::kCaseBlocks;
    while (c->name && name != c->name) c++;
    if (!c->name) {
        std::fprintf(stderr, "no case %s in this build\n", name.c_str());
        return 2;
    }
    std::string expectedOut, expectedErr, statusText;
    const std::string base = dir + "/" + name;
    if (!readFile(base + ".out", expectedOut)) {
        std::fprintf(stderr, "%s.out is missing\n", base.c_str());
        return 2;
    }
    int expectedStatus = 0;
    if (readFile(base + ".status", statusText)) expectedStatus = std::atoi(statusText.c_str());
    const bool checkErr = readFile(base + ".err", expectedErr);
    // The version the program was made for (its compatibility switches);
    // without the file, the newest.
    std::string versionText;
    const int32_t version = readFile(base + ".version", versionText) ? std::atoi(versionText.c_str()) : 0;
    qvmplus::ShellHost::Options options;
    std::string hostText, badLine, zone;
    if (readFile(base + ".host", hostText) && !readHostOptions(hostText, options, zone, badLine)) {
        std::fprintf(stderr, "%s.host: not a setting: %s\n", base.c_str(), badLine.c_str());
        return 2;
    }
    // Before the program starts (it reads the zone once).
    if (!zone.empty()) setenv("TZ", zone.c_str(), 1);
    options.contentVersion = version;
    options.collectAlways = collectAlways;

    std::string report, out, crash;
    int status = -1;
    if (!runCase(*c, options, stackBytes, out, report, status, crash)) return 2;
    report = withoutDir(report, dir);

    std::string problems;
    if (!crash.empty()) problems += crash + "\n";
    if (out != expectedOut) problems += "the output differs:\n" + diff(expectedOut, out);
    if (!crash.empty()) {
        // Neither status nor report arrived.
    } else if (status != expectedStatus) {
        problems +=
            "status " + std::to_string(status) + ", expected " + std::to_string(expectedStatus) + "\n";
        if (!report.empty()) problems += "the error report:\n" + report;
    } else if (checkErr && !reportMatches(expectedErr, report)) {
        problems += "the error report does not have the expected lines:\n" + diff(expectedErr, report);
    }
    if (!expectFailure.empty()) {
        if (problems.empty()) {
            std::printf("%s passes now: take it off tests/ql3/expected-failures.txt (%s)\n", name.c_str(),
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
