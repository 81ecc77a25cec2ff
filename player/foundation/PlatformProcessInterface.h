// The platform's native process as the script API drives it: start a task
// by its executable path with arguments and a working folder, run the
// reader loop that fills the output buffers and reports to a listener, write
// to its standard input, ask it to exit, or detach from it. The platform
// registers the maker of its process object; without one no process can be
// made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/ProcessBufferSpace.h"

namespace player {

class ProcessListener;
class ProcessRingBuffer;

// The reading side of a process's standard output or error.
class ProcessReader {
public:
    virtual ~ProcessReader() = default;
    virtual bool isClosed() = 0;
    virtual void close() = 0;
    // The buffer output is read into (not owned; null unlinks it).
    virtual void setBuffer(ProcessRingBuffer* buffer) = 0;
};

// The writing side of a process's standard input.
class ProcessWriter {
public:
    virtual ~ProcessWriter() = default;
    virtual void close() = 0;
    virtual bool isClosed() = 0;
    // Writes all the bytes; false when the pipe is closed or the task no
    // longer reads.
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
};

class PlatformProcessInterface : public ProcessBufferSpace {
public:
    ~PlatformProcessInterface() override = default;
    // Arguments and folder are UTF-8 here; an empty folder leaves the
    // task's folder unset. False when running or after an exit request, or
    // when no task handler runs the path (errorText says why).
    virtual bool start(const std::string& launchPath, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) = 0;
    virtual bool isRunning() = 0;
    virtual void detach() = 0;
    virtual bool isDetached() = 0;
    virtual std::string errorText() = 0;
    // Asks the task to stop (force: at once rather than at its convenience).
    virtual void exit(bool force) = 0;
    // The reader loop, run on a thread of the caller's; returns when the
    // task's exit was reported, an exit was requested or the process was
    // detached.
    virtual void runIO(ProcessListener* listener) = 0;
    virtual ProcessReader* standardErrorReader() = 0;
    virtual ProcessReader* standardOutputReader() = 0;
    virtual ProcessWriter* standardInputWriter() = 0;
    virtual bool isExitRequested() = 0;
};

using PlatformProcessMaker = PlatformProcessInterface* (*)();
// Installs the platform's maker (null removes it).
void setPlatformProcessMaker(PlatformProcessMaker maker);
// A new process object of the platform, or null when none is registered.
PlatformProcessInterface* newPlatformProcess();

} // namespace player
