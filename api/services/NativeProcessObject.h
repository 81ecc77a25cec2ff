// The native half of vantel.desktop:NativeProcess: a program of the
// platform started through the shell's task path, its three streams as
// pipe objects, and the watcher whose thread runs the process's reader
// loop and posts what happens to the main thread, where it becomes the
// process's events. Only application-sandbox content can start a process
// (3205 otherwise), and only a program the application allows is a valid
// executable. While a process runs the object stays alive; it returns to
// idle on the exit message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class PlatformProcessInterface;
}

namespace qvmplus {

class InboundPipeObject;
class NativeProcessWatcher;
class OutboundPipeObject;
class ScriptObjectPin;

class NativeProcessObject : public EventDispatcherObject {
public:
    // The watcher's message kinds.
    enum Stream : int32_t { kStandardOutput = 1, kStandardError = 2 };

    NativeProcessObject(VTable* ivtable, ScriptObject* delegate);
    ~NativeProcessObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    bool get_running() const { return running_; }
    ScriptObject* get_standardOutput();
    ScriptObject* get_standardError();
    ScriptObject* get_standardInput();
    void internalStart(String* executable, ScriptObject* arguments, String* workingDirectory);
    void closeInput();
    void exit(bool force);

    // ---- For the pipes
    player::PlatformProcessInterface* process() const { return process_; }
    // Hands bytes of standard input to the process: a write job, or
    // "standardInputIoError" at once when its input is closed.
    void writeInput(const uint8_t* bytes, size_t length);

    // ---- The watcher's messages and the write jobs' results (main thread)
    void streamData(Stream stream);
    void streamClosed(Stream stream);
    void streamError(Stream stream);
    void processExited(int64_t code, bool known);
    void inputWritten(size_t length, bool succeeded);
    // The close that closeInput queued behind writes has run.
    void inputClosedBehindWrites();

private:
    InboundPipeObject* pipe(Stream stream);
    void dispatchInputError();
    void dispatchInputClosed();
    // Stops the reader loop and lets the watcher go (cancellation, destruction).
    void stopWatching(bool wait);
    // Lets the object go once nothing runs or is being written any more.
    void releasePinWhenIdle();

    // The process, shared with its watcher and its write jobs, which may
    // outlive the object's hold on it.
    std::shared_ptr<player::PlatformProcessInterface> sharedProcess_;
    player::PlatformProcessInterface* process_ = nullptr;
    int32_t pendingWrites_ = 0;
    // A close is queued on the worker behind writes: later writes fail.
    bool inputClosing_ = false;
    NativeProcessWatcher* watcher_ = nullptr;
    int32_t watcherId_ = -1;
    bool running_ = false;
    bool outputClosed_ = false;
    bool errorClosed_ = false;
    HXgc::GCRCMember<InboundPipeObject> standardError_;
    HXgc::GCRCMember<OutboundPipeObject> standardInput_;
    HXgc::GCRCMember<InboundPipeObject> standardOutput_;
    // Keeps the object while its process runs.
    ScriptObjectPin* pin_ = nullptr;
};

class NativeProcessClass : public ClassClosure {
public:
    explicit NativeProcessClass(VTable* cvtable) : ClassClosure(cvtable, NativeProcessObject::createFor) {}

    // Only for application-sandbox content, and only a file the
    // application allows as a program (through the registered handlers).
    bool isValidExecutable(ScriptObject* file);
};

} // namespace qvmplus
