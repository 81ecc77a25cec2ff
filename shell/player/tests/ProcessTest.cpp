// Native processes over test handlers: launching by path, the reader loop's
// flow control, draining at the end, exit and detach, and destruction while
// a handler still runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/ProgramLauncher.h"
#include "player/foundation/ProcessListener.h"
#include "player/foundation/ProcessRingBuffer.h"
#include "player/foundation/TaskHandlerRegistry.h"
#include "shell/player/CTTask.h"
#include "shell/player/PlatformProcess.h"
#include "shell/player/ProgramTaskHandler.h"

namespace ctshell {
namespace {

using player::NativeExtensionTaskHandler;
using player::ProcessRingBuffer;

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads standard input to its end.
std::string readAll(int fd) {
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    return text;
}

// What the handlers saw, for the test to check.
struct Seen {
    std::mutex lock;
    std::string folder;
    std::vector<std::string> argv;
};
Seen seen;

int matchPrefix(const NativeExtensionTaskHandler*, const char* path, const char* prefix) {
    return std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// "/bin/echo": writes its arguments to standard output, "err" to standard
// error, and exits with 7.
int echoMatch(const NativeExtensionTaskHandler* h, const char* path) {
    return matchPrefix(h, path, "/bin/echo");
}
int echoRun(const NativeExtensionTaskHandler*, const char* folder, int, int out, int err, int argc,
            const char* const* argv) {
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        seen.folder = folder;
        seen.argv.assign(argv, argv + argc);
    }
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
    writeAll(out, line);
    writeAll(err, "err");
    return 7;
}
const NativeExtensionTaskHandler kEcho{echoMatch, echoRun};

// "/bin/flood N": writes N bytes ('a' + i % 26), then waits for its input to
// end and writes "!" once it has.
int floodMatch(const NativeExtensionTaskHandler* h, const char* path) {
    return matchPrefix(h, path, "/bin/flood");
}
int floodRun(const NativeExtensionTaskHandler*, const char*, int in, int out, int, int argc,
             const char* const* argv) {
    const size_t n = argc > 1 ? size_t(std::atoi(argv[1])) : 0;
    std::string text;
    for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
    if (!writeAll(out, text)) return 1;
    const std::string input = readAll(in);
    writeAll(out, "!" + input);
    return 3;
}
const NativeExtensionTaskHandler kFlood{floodMatch, floodRun};

// "/bin/spin": runs until its stop token is set, then answers 9.
int spinMatch(const NativeExtensionTaskHandler* h, const char* path) {
    return matchPrefix(h, path, "/bin/spin");
}
int spinRun(const NativeExtensionTaskHandler*, const char*, int, int, int, int, const char* const*) {
    while (!player::taskStopRequested()) std::this_thread::yield();
    return 9;
}
const NativeExtensionTaskHandler kSpin{spinMatch, spinRun};

// Records the loop's reports; the events are what the script object sees.
class RecordingListener : public player::ProcessListener {
public:
    void standardOutputData(size_t held) override { add("out " + std::to_string(held)); }
    void standardOutputClosed() override { add("out closed"); }
    void standardOutputError() override { add("out error"); }
    void standardErrorData(size_t held) override { add("err " + std::to_string(held)); }
    void standardErrorError() override { add("err error"); }
    void standardErrorClosed() override { add("err closed"); }
    void exited(int64_t code, bool known) override {
        add(known ? "exited " + std::to_string(code) : "exited without code");
    }

    std::vector<std::string> events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    // Blocks until the event was reported n times.
    void waitFor(const std::string& event, size_t n = 1) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return size_t(std::count(events_.begin(), events_.end(), event)) >= n; });
    }

private:
    void add(std::string event) {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto* h : {&kEcho, &kFlood, &kSpin}) player::registerTaskHandler(h);
    }
    void TearDown() override {
        for (const auto* h : {&kEcho, &kFlood, &kSpin}) player::unregisterTaskHandler(h);
    }
    // A process with buffers of that capacity linked to its readers.
    std::unique_ptr<PlatformProcess> makeProcess(size_t capacity) {
        out = std::make_unique<ProcessRingBuffer>(capacity);
        err = std::make_unique<ProcessRingBuffer>(capacity);
        auto process = std::make_unique<PlatformProcess>();
        process->standardOutputReader()->setBuffer(out.get());
        process->standardErrorReader()->setBuffer(err.get());
        return process;
    }
    static std::string take(ProcessRingBuffer& buffer) {
        std::string text(buffer.count(), '\0');
        text.resize(buffer.read(reinterpret_cast<uint8_t*>(text.data()), text.size()));
        return text;
    }

    std::unique_ptr<ProcessRingBuffer> out;
    std::unique_ptr<ProcessRingBuffer> err;
};

TEST_F(ProcessTest, NoHandlerStartsNothing) {
    auto process = makeProcess(64);
    EXPECT_FALSE(player::isTaskExecutable("/bin/none"));
    EXPECT_TRUE(player::isTaskExecutable("/bin/echo"));
    EXPECT_FALSE(process->start("/bin/none", {}, ""));
    EXPECT_EQ("No task handler", process->errorText());
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(nullptr, process->task());

    auto task = CTTask::create();
    task->setLaunchPath("/bin/none");
    EXPECT_THROW(task->launch(), TaskLaunchError);
    EXPECT_FALSE(task->isRunning());
    task->waitUntilExit(); // never started: returns at once
}

TEST_F(ProcessTest, RunsHandlerWithArgumentsAndReportsExit) {
    auto process = makeProcess(64);
    ASSERT_TRUE(process->start("/bin/echo", {"one", "two"}, ""));
    EXPECT_TRUE(process->isRunning());
    EXPECT_FALSE(process->start("/bin/echo", {}, "")); // started once
    RecordingListener listener;
    process->runIO(&listener);
    EXPECT_EQ("one two", take(*out));
    EXPECT_EQ("err", take(*err));
    const std::vector<std::string> events = listener.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("exited 7", events.back());
    // Both pipes were reported closed before the exit.
    EXPECT_NE(std::find(events.begin(), events.end(), "out closed"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "err closed"), events.end());
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(nullptr, process->task());
    // Its pipes went with its task: it does not start again.
    EXPECT_FALSE(process->start("/bin/echo", {}, ""));
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ((std::vector<std::string>{"/bin/echo", "one", "two"}), seen.argv);
    EXPECT_EQ("", seen.folder);
}

TEST_F(ProcessTest, WorkingFolderOnlyWhenGiven) {
    for (const std::string folder : {"", "/tmp/work"}) {
        auto process = makeProcess(64);
        ASSERT_TRUE(process->start("/bin/echo", {}, folder));
        std::shared_ptr<CTTask> task = process->task();
        ASSERT_NE(nullptr, task);
        EXPECT_EQ(folder.empty(), !task->currentDirectoryPath().has_value()) << folder;
        RecordingListener listener;
        process->runIO(&listener);
        std::lock_guard<std::mutex> hold(seen.lock);
        EXPECT_EQ(folder, seen.folder);
    }
}

// The loop stops reading a full buffer; space freed by the script side
// notifies it and reading resumes; what is left at the end arrives whole
// before the exit, growing the buffer.
TEST_F(ProcessTest, FullBufferWaitsForNotifyAndDrainsAtExit) {
    constexpr size_t kCapacity = 16;
    constexpr int kBytes = 20000;
    auto process = makeProcess(kCapacity);
    ASSERT_TRUE(process->start("/bin/flood", {std::to_string(kBytes)}, ""));
    RecordingListener listener;
    std::thread io([&] { process->runIO(&listener); });

    listener.waitFor("out 16");
    for (const std::string& e : listener.events()) {
        if (e.rfind("out ", 0) == 0 && e != "out closed") {
            EXPECT_LE(std::stoul(e.substr(4)), kCapacity) << e;
        }
    }
    // Taking bytes out frees space; the buffer tells the process.
    std::string received = take(*out);
    EXPECT_EQ(kCapacity, received.size());
    listener.waitFor("out 16", 2);
    received += take(*out);
    EXPECT_GT(received.size(), kCapacity);

    // The handler ends once its input ends; its output left in the pipe
    // (beyond the buffer's capacity) is all there before the exit.
    ASSERT_TRUE(process->standardInputWriter()->write(reinterpret_cast<const uint8_t*>("in"), 2));
    process->standardInputWriter()->close();
    io.join();
    received += take(*out);
    std::string expected;
    for (int i = 0; i < kBytes; ++i) expected += char('a' + i % 26);
    expected += "!in";
    EXPECT_EQ(expected, received);
    const std::vector<std::string> events = listener.events();
    EXPECT_EQ("exited 3", events.back());
    EXPECT_GT(out->capacity(), kCapacity);
}

TEST_F(ProcessTest, ExitStopsAHandlerThatReadsItsToken) {
    for (bool force : {true, false}) {
        auto process = makeProcess(64);
        ASSERT_TRUE(process->start("/bin/spin", {}, ""));
        std::shared_ptr<CTTask> task = process->task();
        RecordingListener listener;
        std::thread io([&] { process->runIO(&listener); });
        process->exit(force);
        process->exit(force); // a second request does nothing
        io.join();
        // The loop ended without an exit report and let the task go only
        // after its thread ended.
        EXPECT_FALSE(task->isRunning());
        EXPECT_TRUE(task->stopRequested());
        EXPECT_EQ(9, task->terminationStatus());
        for (const std::string& e : listener.events()) EXPECT_EQ(std::string::npos, e.find("exited")) << e;
        EXPECT_EQ(nullptr, process->task());
        EXPECT_FALSE(process->isRunning());
    }
}

TEST_F(ProcessTest, ExitAfterTheTaskEndedDoesNothing) {
    auto process = makeProcess(64);
    ASSERT_TRUE(process->start("/bin/echo", {"x"}, ""));
    RecordingListener listener;
    process->runIO(&listener);
    process->exit(true);
    EXPECT_FALSE(process->isExitRequested());
    process->exit(false);
    EXPECT_FALSE(process->isExitRequested());
    EXPECT_EQ("exited 7", listener.events().back());
}

TEST_F(ProcessTest, DetachEndsTheLoopWithoutReports) {
    auto process = makeProcess(64);
    ASSERT_TRUE(process->start("/bin/flood", {"4"}, ""));
    std::shared_ptr<CTTask> task = process->task();
    RecordingListener listener;
    std::thread io([&] { process->runIO(&listener); });
    process->detach();
    io.join();
    EXPECT_TRUE(process->isDetached());
    for (const std::string& e : listener.events()) EXPECT_EQ(std::string::npos, e.find("exited")) << e;
    // The task's input was closed with the process's ends, so it ends.
    task->waitUntilExit();
    EXPECT_FALSE(task->isRunning());
}

// A process destroyed while its handler runs and its loop waits: the loop
// returns, the handler is asked to stop and its thread keeps the task.
TEST_F(ProcessTest, DestroyingARunningProcessIsClean) {
    auto process = makeProcess(64);
    ASSERT_TRUE(process->start("/bin/flood", {"4"}, ""));
    std::shared_ptr<CTTask> task = process->task();
    RecordingListener listener;
    std::thread io([&] { process->runIO(&listener); });
    // The loop runs (it reported the output); the handler waits for input.
    listener.waitFor("out 4");
    std::thread destroyer([&] { process.reset(); });
    destroyer.join();
    io.join();
    task->waitUntilExit();
    EXPECT_FALSE(task->isRunning());
    for (const std::string& e : listener.events()) EXPECT_EQ(std::string::npos, e.find("exited")) << e;

    // Also without a loop ever run.
    auto idle = makeProcess(64);
    ASSERT_TRUE(idle->start("/bin/spin", {}, ""));
    std::shared_ptr<CTTask> idleTask = idle->task();
    idle.reset();
    idleTask->waitUntilExit();
    EXPECT_TRUE(idleTask->stopRequested());
}

TEST_F(ProcessTest, PipesAreCloseOnExec) {
    auto process = makeProcess(64);
    const int fd = static_cast<InboundPipe*>(process->standardOutputReader())->fileHandle();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    const int in = static_cast<OutboundPipe*>(process->standardInputWriter())->fileHandle();
    ASSERT_GE(in, 0);
    EXPECT_TRUE(::fcntl(in, F_GETFD) & FD_CLOEXEC);
}

TEST(ProcessMakerTest, RegisteredWithTheFoundation) {
    player::setPlatformProcessMaker(nullptr);
    EXPECT_EQ(nullptr, player::newPlatformProcess());
    registerPlatformProcessMaker();
    std::unique_ptr<player::PlatformProcessInterface> made(player::newPlatformProcess());
    EXPECT_NE(nullptr, dynamic_cast<PlatformProcess*>(made.get()));
}

TEST(TaskHandlerRegistryTest, FirstMatchWinsAndRegistersOnce) {
    static const NativeExtensionTaskHandler first{
        [](const NativeExtensionTaskHandler*, const char*) { return 1; }, nullptr};
    static const NativeExtensionTaskHandler second{
        [](const NativeExtensionTaskHandler*, const char*) { return 1; }, nullptr};
    player::registerTaskHandler(&first);
    player::registerTaskHandler(&second);
    player::registerTaskHandler(&first);
    EXPECT_EQ(&first, player::findTaskHandler("/any"));
    player::unregisterTaskHandler(&first);
    EXPECT_EQ(&second, player::findTaskHandler("/any"));
    player::unregisterTaskHandler(&second);
    EXPECT_EQ(nullptr, player::findTaskHandler("/any"));
    EXPECT_EQ(nullptr, player::findTaskHandler(nullptr));
    EXPECT_FALSE(player::taskStopRequested()); // not on a task's thread
}

TEST(ProcessRingBufferTest, WrapsGrowsAndTellsItsOwner) {
    struct Owner : player::ProcessBufferSpace {
        void notify(bool freed) override { notes += freed ? 1 : 0; }
        int notes = 0;
    } owner;
    ProcessRingBuffer buffer(8);
    buffer.setOwner(&owner);
    size_t room = 0;
    uint8_t* at = buffer.largestFreePart(&room);
    ASSERT_EQ(8u, room);
    std::memcpy(at, "abcdef", 6);
    buffer.commit(at, 6);
    uint8_t got[16];
    ASSERT_EQ(4u, buffer.read(got, 4));
    EXPECT_EQ(1, owner.notes);
    // The free run ends at the storage's end, then wraps to the read position.
    at = buffer.largestFreePart(&room);
    EXPECT_EQ(2u, room);
    std::memcpy(at, "gh", 2);
    buffer.commit(at, 2);
    at = buffer.largestFreePart(&room);
    EXPECT_EQ(4u, room);
    // A stale commit (after a growth moved the storage) is ignored.
    ASSERT_TRUE(buffer.append(reinterpret_cast<const uint8_t*>("ijklmnopq"), 9));
    buffer.commit(at, 4);
    EXPECT_EQ(13u, buffer.count());
    ASSERT_EQ(13u, buffer.read(got, sizeof got));
    EXPECT_EQ("efghijklmnopq", std::string(reinterpret_cast<char*>(got), 13));
    buffer.reset();
    EXPECT_EQ(3, owner.notes);
    EXPECT_EQ(0u, buffer.count());
    buffer.setOwner(nullptr);
}

TEST(ProcessRingBufferTest, PeeksAndStopsGrowingAtItsLimit) {
    ProcessRingBuffer buffer(4);
    ASSERT_TRUE(buffer.append(reinterpret_cast<const uint8_t*>("abcdef"), 6));
    uint8_t got[8] = {};
    ASSERT_EQ(3u, buffer.peek(got, 3));
    EXPECT_EQ("abc", std::string(reinterpret_cast<char*>(got), 3));
    EXPECT_EQ(6u, buffer.count()); // peeking takes nothing
    // Growth ends 1 MiB past the first capacity: a larger append takes
    // nothing, one that fits still goes in.
    EXPECT_EQ(4 + ProcessRingBuffer::kDrainGrowthLimit - 6, buffer.appendRoom());
    std::vector<uint8_t> big(buffer.appendRoom() + 1, 'x');
    EXPECT_FALSE(buffer.append(big.data(), big.size()));
    EXPECT_EQ(6u, buffer.count());
    EXPECT_TRUE(buffer.append(big.data(), big.size() - 1));
    EXPECT_EQ(0u, buffer.appendRoom());
    EXPECT_EQ(4 + ProcessRingBuffer::kDrainGrowthLimit, buffer.capacity());
    ASSERT_EQ(6u, buffer.read(got, 6));
    EXPECT_EQ("abcdef", std::string(reinterpret_cast<char*>(got), 6));
    EXPECT_EQ(6u, buffer.appendRoom());
}

// A task that leaves something writing after it ended: a thread with its
// own copy of the output end writes kLeftBytes and closes it.
constexpr size_t kLeftBytes = 2621440;
int leaverMatch(const NativeExtensionTaskHandler* h, const char* path) {
    return matchPrefix(h, path, "/bin/leaver");
}
int leaverRun(const NativeExtensionTaskHandler*, const char*, int, int out, int, int, const char* const*) {
    const int copy = ::dup(out);
    std::thread([copy] {
        std::string chunk(4096, '\0');
        for (size_t at = 0; at < kLeftBytes; at += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char((at + i) % 251);
            if (!writeAll(copy, chunk)) break;
        }
        ::close(copy);
    }).detach();
    return 0;
}
const NativeExtensionTaskHandler kLeaver{leaverMatch, leaverRun};

TEST_F(ProcessTest, DrainingAfterTheExitGrowsOnlyToItsLimit) {
    player::registerTaskHandler(&kLeaver);
    auto process = makeProcess(1024);
    ASSERT_TRUE(process->start("/bin/leaver", {}, ""));
    RecordingListener listener;
    std::thread loop([&] { process->runIO(&listener); });
    std::string got;
    size_t largest = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.size() < kLeftBytes && std::chrono::steady_clock::now() < deadline) {
        largest = std::max(largest, out->capacity());
        const std::string part = take(*out);
        if (part.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        got += part;
    }
    loop.join();
    got += take(*out);
    player::unregisterTaskHandler(&kLeaver);
    ASSERT_EQ(kLeftBytes, got.size());
    bool intact = true;
    for (size_t i = 0; i < got.size() && intact; ++i) intact = got[i] == char(i % 251);
    EXPECT_TRUE(intact);
    EXPECT_LE(largest, 1024 + ProcessRingBuffer::kDrainGrowthLimit);
    EXPECT_EQ("exited 0", listener.events().back());
}

// ---- Real programs, started through the program handler

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerProgramTaskHandler();
        for (const char* p : {"/bin/cat", "/bin/ls"}) allowProgram(p);
    }
    void TearDown() override {
        forgetAllowedPrograms();
        player::unregisterTaskHandler(programTaskHandler());
    }
    // Runs the program to its end: its standard output and the last report.
    static std::pair<std::string, std::string>
    run(const std::string& path, const std::vector<std::string>& args,
        const std::function<void(PlatformProcess&)>& meanwhile = {}) {
        ProcessRingBuffer out(1 << 16), err(1 << 16);
        PlatformProcess process;
        process.standardOutputReader()->setBuffer(&out);
        process.standardErrorReader()->setBuffer(&err);
        if (!process.start(path, args, "")) return {"", "not started: " + process.errorText()};
        RecordingListener listener;
        std::thread loop([&] { process.runIO(&listener); });
        if (meanwhile) meanwhile(process);
        loop.join();
        std::string text(out.count(), '\0');
        text.resize(out.read(reinterpret_cast<uint8_t*>(text.data()), text.size()));
        const std::vector<std::string> events = listener.events();
        return {text, events.empty() ? "" : events.back()};
    }
};

TEST_F(ProgramTest, OnlyAllowedAbsolutePathsAreExecutables) {
    EXPECT_FALSE(allowProgram("bin/cat"));
    EXPECT_FALSE(allowProgram(""));
    EXPECT_FALSE(allowedProgramFor("/bin/cat").empty());
    // The same file by another name (links resolved) is the same program.
    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath("/bin/cat", resolved));
    EXPECT_EQ(resolved, allowedProgramFor(resolved));
    EXPECT_TRUE(allowedProgramFor("/bin/false").empty());
    EXPECT_TRUE(allowedProgramFor("cat").empty());
    EXPECT_TRUE(allowedProgramFor("/bin").empty()); // a folder is no program
    EXPECT_TRUE(allowedProgramFor(nullptr).empty());
    EXPECT_TRUE(player::isTaskExecutable("/bin/cat"));
    EXPECT_FALSE(player::isTaskExecutable("/bin/false"));
    forgetAllowedPrograms();
    EXPECT_FALSE(player::isTaskExecutable("/bin/cat"));
}

TEST_F(ProgramTest, InheritsOnlyItsThreeStreams) {
    // A descriptor of this process without close-on-exec stays out of it.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    const auto [listing, last] = run("/bin/ls", {"/proc/self/fd"});
    ::close(stray);
    // ls's own descriptor of the folder it lists is the fourth.
    EXPECT_EQ("0\n1\n2\n3\n", listing);
    EXPECT_EQ("exited 0", last);
}

// The launcher itself: exit codes, SIGINT for an interrupt, SIGTERM for a
// terminate and SIGKILL once the delay has passed.
TEST(ProgramLauncherTest, ExitCodesAndStopSignals) {
    // It says it is up inside its try, so an interrupt that follows the
    // word at once is caught too.
    const std::string script = "import signal, sys, time\n"
                               "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                               "try:\n    print('up', flush=True)\n    time.sleep(60)\n"
                               "except KeyboardInterrupt:\n    sys.exit(5)\n";
    using hostfoundation::ProgramLauncher;
    // Runs the script; once it is up, sets the token given (if any).
    auto runScript = [&](const std::string& code, bool interrupt, bool terminate) {
        int out[2];
        EXPECT_EQ(0, ::pipe2(out, O_CLOEXEC));
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::string error;
        const pid_t pid = ProgramLauncher::launch("/usr/bin/python3", {"python3", "-c", code}, "", in, out[1],
                                                  out[1], &error);
        ::close(in);
        ::close(out[1]);
        EXPECT_GT(pid, 0) << error;
        std::atomic<bool> stop{false}, force{false};
        std::thread stopper([&] {
            char line[8];
            if (::read(out[0], line, sizeof line) > 0) {
                if (terminate) force = true;
                if (interrupt || terminate) stop = true;
            }
        });
        const int result = ProgramLauncher::wait(pid, &stop, &force);
        stopper.join();
        ::close(out[0]);
        return result;
    };
    EXPECT_EQ(3, runScript("import sys; print('up', flush=True); sys.exit(3)", false, false));
    EXPECT_EQ(5, runScript(script, true, false));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ProgramLauncher::kNoExitCode, runScript(script, false, true));
    // It ignored SIGTERM: only SIGKILL, after the delay, ended it.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(ProgramLauncher::kKillDelayMs - 100));
    std::string error;
    EXPECT_EQ(-1, ProgramLauncher::launch("/no/such/program", {"x"}, "", 0, 1, 2, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ProgramTest, AMissingProgramIsNotStarted) {
    EXPECT_EQ("not started: No task handler", run("/bin/no-such-program", {}).second);
}

} // namespace
} // namespace ctshell
