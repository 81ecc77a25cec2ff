// The handlers that stand in for programs: a native process never starts
// another program, it runs the first registered handler that accepts the
// executable path, on a thread of its own, with the three pipe ends, the
// argument vector and the working folder. Native extensions register them;
// the system registers none. The same registry answers whether a path is
// an executable. Registration and lookup are thread-safe; a handler stays
// registered until it is removed, and must outlive its registration.
#pragma once

#include <atomic>
#include <string>

namespace player {

class CTFileManager;

struct NativeExtensionTaskHandler {
    // Non-zero when the handler runs that path (NUL-terminated UTF-8).
    int (*match)(const NativeExtensionTaskHandler* handler, const char* launchPath);
    // The task's body: the working folder (empty when unset), the reading
    // end of standard input and the writing ends of standard output and
    // error, then the launch path followed by the arguments. Answers the
    // exit code. The descriptors belong to the task, which closes them when
    // the body returns: the body must not close them. A body that may run
    // long checks taskStopRequested() and ends when it answers true;
    // standard input reads end of file once a stop is requested. A body
    // whose task ended without an exit code (a program ended by a signal)
    // answers kTaskExitWithoutCode.
    int (*run)(const NativeExtensionTaskHandler* handler, const char* workingFolder, int standardInput,
               int standardOutput, int standardError, int argc, const char* const* argv);
};

// What a task body answers when its task ended without an exit code.
constexpr int kTaskExitWithoutCode = -2147483647 - 1;

// Appends the handler (a handler already registered is not added again).
void registerTaskHandler(const NativeExtensionTaskHandler* handler);
void unregisterTaskHandler(const NativeExtensionTaskHandler* handler);
// The first handler whose match accepts the path, or null.
const NativeExtensionTaskHandler* findTaskHandler(const char* launchPath);
// Whether some handler runs the path.
bool isTaskExecutable(const char* launchPath);
// Whether some handler runs the file at path, offered by its canonical
// form (links and "." and ".." resolved through files until a pass changes
// nothing; the path as given when that fails). False for an empty path.
bool isRegisteredExecutablePath(CTFileManager* files, const std::string& path);

// On a task's thread: whether the task was asked to stop, and whether it
// was asked to stop at once (terminated rather than interrupted). False on
// any other thread.
bool taskStopRequested();
bool taskForceStopRequested();
// The task's two tokens themselves (null on any other thread), for a body
// that hands the waiting to another layer.
const std::atomic<bool>* currentTaskStopToken();
const std::atomic<bool>* currentTaskForceToken();
// Set by the task on its own thread around the body (null clears).
void setCurrentTaskStopToken(const std::atomic<bool>* token, const std::atomic<bool>* force = nullptr);

} // namespace player
