#include "shell/player/ProgramTaskHandler.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "host/foundation/ProgramLauncher.h"
#include "player/foundation/TaskHandlerRegistry.h"

namespace ctshell {

__attribute__((weak)) extern const char* const builtInAllowedPrograms[] = {nullptr};

namespace {

std::mutex& allowedLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& allowedPaths() {
    static std::vector<std::string> paths;
    return paths;
}

// The path with its links resolved when it names an existing regular file
// this process may execute; empty otherwise.
std::string resolvedProgram(const char* path) {
    if (!path || path[0] != '/') return std::string();
    char resolved[PATH_MAX];
    if (!::realpath(path, resolved)) return std::string();
    struct stat info {};
    if (::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode) || ::access(resolved, X_OK) != 0)
        return std::string();
    return resolved;
}

int matchProgram(const player::NativeExtensionTaskHandler*, const char* launchPath) {
    return !allowedProgramFor(launchPath).empty();
}

int runProgram(const player::NativeExtensionTaskHandler*, const char* workingFolder, int standardInput,
               int standardOutput, int standardError, int argc, const char* const* argv) {
    // The program that was matched, not whatever the path names by now.
    const std::string program = allowedProgramFor(argc > 0 ? argv[0] : nullptr);
    if (program.empty()) return 127;
    std::vector<std::string> arguments(argv, argv + argc);
    std::string error;
    const pid_t pid =
        hostfoundation::ProgramLauncher::launch(program, arguments, workingFolder ? workingFolder : "",
                                                standardInput, standardOutput, standardError, &error);
    if (pid < 0) return 127;
    const int code = hostfoundation::ProgramLauncher::wait(pid, player::currentTaskStopToken(),
                                                           player::currentTaskForceToken());
    return code == hostfoundation::ProgramLauncher::kNoExitCode ? player::kTaskExitWithoutCode : code;
}

const player::NativeExtensionTaskHandler kProgramHandler{matchProgram, runProgram};

} // namespace

bool allowProgram(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    std::lock_guard<std::mutex> hold(allowedLock());
    allowedPaths().push_back(path);
    return true;
}

void forgetAllowedPrograms() {
    std::lock_guard<std::mutex> hold(allowedLock());
    allowedPaths().clear();
}

std::string allowedProgramFor(const char* path) {
    const std::string wanted = resolvedProgram(path);
    if (wanted.empty()) return wanted;
    for (const char* const* entry = builtInAllowedPrograms; *entry; ++entry)
        if (resolvedProgram(*entry) == wanted) return wanted;
    std::lock_guard<std::mutex> hold(allowedLock());
    for (const std::string& allowed : allowedPaths())
        if (resolvedProgram(allowed.c_str()) == wanted) return wanted;
    return std::string();
}

const player::NativeExtensionTaskHandler* programTaskHandler() {
    return &kProgramHandler;
}

void registerProgramTaskHandler() {
    player::registerTaskHandler(&kProgramHandler);
}

} // namespace ctshell
