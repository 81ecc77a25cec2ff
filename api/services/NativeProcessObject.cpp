#include "api/services/NativeProcessObject.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/net/FileReferenceObject.h"
#include "api/services/ProcessPipeObjects.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ReportingUncaught.h"
#include "player/foundation/BackgroundWorkManager.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/foundation/PlatformProcessInterface.h"
#include "player/foundation/ProcessListener.h"
#include "player/foundation/ProcessRingBuffer.h"
#include "player/foundation/WorkerJob.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kApplicationSandboxOnlyError = 3205;
constexpr int32_t kStartFailedError = 3219;
constexpr int32_t kInputWriteError = 3218;

player::PlayerQvmCore* processCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

bool inApplicationSandbox(Toplevel* toplevel) {
    return player::currentSecurityContext(toplevel)->sandboxType() == player::kSandboxApplication;
}

std::string processText(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

} // namespace

// Runs the process's reader loop on a thread of its own and posts what the
// loop reports to the main thread. Its owner cancels it once the exit was
// handled (or when the owner goes); the manager deletes it after that, once
// its thread has ended.
class NativeProcessWatcher : public player::NetworkASync, public player::ProcessListener {
public:
    NativeProcessWatcher(player::CorePlayer* player, NativeProcessObject* owner,
                         std::shared_ptr<player::PlatformProcessInterface> process)
        : NetworkASync(asyncOf(*player).asyncManager(), &asyncOf(*player)), owner_(owner),
          process_(std::move(process)) {}

    bool start() {
        setDone(false);
        try {
            std::thread([this] { body(); }).detach();
        } catch (const std::exception&) {
            setDone(true);
            return false;
        }
        return true;
    }

    // Until the thread has done its work (its last message is posted).
    void waitUntilFinished() {
        std::unique_lock<std::mutex> hold(lock_);
        finishedChanged_.wait(hold, [this] { return finished_; });
    }

    NativeProcessObject* owner() const { return owner_; }

    // The player cancels its asynchronous objects (it is closing): the
    // program is stopped and the loop let go.
    void onCancel() override {
        process_->exit(true);
        process_->detach();
    }

    // ---- The loop's reports, from its thread
    void standardOutputData(size_t) override { post(kData, NativeProcessObject::kStandardOutput); }
    void standardOutputClosed() override { post(kClosed, NativeProcessObject::kStandardOutput); }
    void standardOutputError() override { post(kError, NativeProcessObject::kStandardOutput); }
    void standardErrorData(size_t) override { post(kData, NativeProcessObject::kStandardError); }
    void standardErrorError() override { post(kError, NativeProcessObject::kStandardError); }
    void standardErrorClosed() override { post(kClosed, NativeProcessObject::kStandardError); }
    void exited(int64_t code, bool known) override {
        code_ = code;
        known_ = known;
    }

private:
    enum Kind { kData, kClosed, kError, kExit };

    class Message : public player::NetworkASyncMessageImpl {
    public:
        Message(Kind kind, NativeProcessObject::Stream stream, int64_t code, bool known)
            : kind_(kind), stream_(stream), code_(code), known_(known) {}
        void deliver(player::NetworkASync* target) override {
            NativeProcessObject* owner = static_cast<NativeProcessWatcher*>(target)->owner();
            switch (kind_) {
            case kData:
                owner->streamData(stream_);
                break;
            case kClosed:
                owner->streamClosed(stream_);
                break;
            case kError:
                owner->streamError(stream_);
                break;
            case kExit:
                owner->processExited(code_, known_);
                break;
            }
        }

    private:
        Kind kind_;
        NativeProcessObject::Stream stream_;
        int64_t code_;
        bool known_;
    };

    void post(Kind kind, NativeProcessObject::Stream stream, int64_t code = 0, bool known = false) {
        postCompletion(new Message(kind, stream, code, known));
    }

    void body() {
        process_->runIO(this);
        // A detached process (the player went) reports no exit.
        if (!process_->isDetached()) post(kExit, NativeProcessObject::kStandardOutput, code_, known_);
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
            finishedChanged_.notify_all();
        }
        // The last touch: the manager may delete the watcher from here on.
        setDone(true);
    }

    NativeProcessObject* owner_;
    std::shared_ptr<player::PlatformProcessInterface> process_;
    int64_t code_ = 0;
    bool known_ = false;
    std::mutex lock_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
};

namespace {

// One write to the process's standard input, run on the player's job
// worker. The worker runs its jobs one at a time in posting order, so the
// bytes of one process reach it in the order they were written.
class StandardInputJob : public player::WorkerJob {
public:
    StandardInputJob(NativeProcessObject* owner, std::shared_ptr<player::PlatformProcessInterface> process,
                     const uint8_t* bytes, size_t length)
        : owner_(owner), process_(std::move(process)), bytes_(bytes, bytes + length) {}

    void run(player::WorkerRunContext&) override {
        player::ProcessWriter* writer = process_->standardInputWriter();
        if (process_->isRunning() && writer && !writer->isClosed() && !process_->isExitRequested())
            succeeded_ = writer->write(bytes_.data(), bytes_.size());
    }
    void complete(player::ASyncPlayer*) override { owner_->inputWritten(bytes_.size(), succeeded_); }

private:
    NativeProcessObject* owner_;
    std::shared_ptr<player::PlatformProcessInterface> process_;
    std::vector<uint8_t> bytes_;
    bool succeeded_ = false;
};

// Closes standard input on the worker, behind the writes queued before it,
// so that their bytes reach the program first.
class StandardInputCloseJob : public player::WorkerJob {
public:
    StandardInputCloseJob(NativeProcessObject* owner,
                          std::shared_ptr<player::PlatformProcessInterface> process)
        : owner_(owner), process_(std::move(process)) {}

    void run(player::WorkerRunContext&) override {
        if (player::ProcessWriter* writer = process_->standardInputWriter()) writer->close();
    }
    void complete(player::ASyncPlayer*) override { owner_->inputClosedBehindWrites(); }

private:
    NativeProcessObject* owner_;
    std::shared_ptr<player::PlatformProcessInterface> process_;
};

} // namespace

// ---- The class

bool NativeProcessClass::isValidExecutable(ScriptObject* file) {
    auto* reference = dynamic_cast<FileReferenceObject*>(file);
    if (!reference || !inApplicationSandbox(toplevel())) return false;
    return reference->isRegisteredExecutable();
}

// ---- The instance

NativeProcessObject::NativeProcessObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate) {}

NativeProcessObject::~NativeProcessObject() {
    stopWatching(true);
    if (process_) {
        process_->standardOutputReader()->setBuffer(nullptr);
        process_->standardErrorReader()->setBuffer(nullptr);
    }
    sharedProcess_.reset();
    running_ = false;
    // A pipe that script still holds forgets the process; one dying in the
    // same sweep may be finalized already and is not asked.
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    auto survives = [gc](const void* pipe) {
        return pipe && !gc->destroying && !(gc->collecting && !HXgc::GC::isMarked(pipe));
    };
    if (auto* out = standardOutput_.get(); survives(out)) out->setProcess(nullptr);
    if (auto* err = standardError_.get(); survives(err)) err->setProcess(nullptr);
    if (auto* in = standardInput_.get(); survives(in)) in->attach(nullptr);
    standardOutput_ = nullptr;
    standardError_ = nullptr;
    standardInput_ = nullptr;
    delete pin_;
    pin_ = nullptr;
}

ScriptObject* NativeProcessObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NativeProcessObject)))
        NativeProcessObject(cls->ivtable(), cls->prototype());
}

bool NativeProcessObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        standardError_.trace(gc);
        standardInput_.trace(gc);
        standardOutput_.trace(gc);
    }
    return more;
}

void NativeProcessObject::stopWatching(bool wait) {
    NativeProcessWatcher* watcher = watcher_;
    if (!watcher) return;
    watcher_ = nullptr;
    watcherId_ = -1;
    if (process_) process_->detach();
    if (wait) watcher->waitUntilFinished();
    watcher->cancel();
}

InboundPipeObject* NativeProcessObject::pipe(Stream stream) {
    HXgc::GCRCMember<InboundPipeObject>& member =
        stream == kStandardOutput ? standardOutput_ : standardError_;
    if (!member.get()) {
        player::PlayerQvmCore* core = processCoreOf(this);
        ClassClosure* cls = core ? core->playerClass(toplevel(), "InboundPipe") : nullptr;
        if (!cls) toplevel()->raiseError(kStartFailedError);
        auto* made = static_cast<InboundPipeObject*>(cls->constructNoArgs());
        made->setProcess(process_);
        member = made;
    }
    return member.get();
}

ScriptObject* NativeProcessObject::get_standardOutput() {
    return pipe(kStandardOutput);
}

ScriptObject* NativeProcessObject::get_standardError() {
    return pipe(kStandardError);
}

ScriptObject* NativeProcessObject::get_standardInput() {
    if (!standardInput_.get()) {
        player::PlayerQvmCore* core = processCoreOf(this);
        ClassClosure* cls = core ? core->playerClass(toplevel(), "OutboundPipe") : nullptr;
        if (!cls) toplevel()->raiseError(kStartFailedError);
        auto* made = static_cast<OutboundPipeObject*>(cls->constructNoArgs());
        made->attach(this);
        standardInput_ = made;
    }
    return standardInput_.get();
}

void NativeProcessObject::internalStart(String* executable, ScriptObject* arguments,
                                        String* workingDirectory) {
    Toplevel* t = toplevel();
    // Only application-sandbox content starts programs.
    if (!inApplicationSandbox(t))
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kApplicationSandboxOnlyError);
    const std::string path = processText(executable);
    std::vector<std::string> argv;
    if (arguments) {
        const uint32_t length = arguments->getLength();
        for (uint32_t i = 0; i < length; ++i) {
            const Atom element = arguments->getPropertyByIndex(i);
            if (atomIsNull(element) || atomIsUndefined(element)) t->raiseNullArgumentError("arg");
            argv.push_back(processText(core()->atomToString(element)));
        }
    }
    const std::string folder = processText(workingDirectory);
    player::PlatformProcessInterface* made = player::newPlatformProcess();
    if (!made)
        t->raiseError1(kStartFailedError, core()->internStaticLatin1("No native processes on this platform"));
    sharedProcess_.reset(made);
    process_ = made;
    InboundPipeObject* err = pipe(kStandardError);
    InboundPipeObject* out = pipe(kStandardOutput);
    err->buffer().reset();
    out->buffer().reset();
    made->standardOutputReader()->setBuffer(&out->buffer());
    made->standardErrorReader()->setBuffer(&err->buffer());
    running_ = made->start(path, argv, folder);
    if (!running_) {
        made->standardOutputReader()->setBuffer(nullptr);
        made->standardErrorReader()->setBuffer(nullptr);
        const std::string text = made->errorText();
        process_ = nullptr;
        sharedProcess_.reset();
        t->raiseError1(kStartFailedError, core()->stringFromUTF8(text.data(), int32_t(text.size())));
    }
    out->setProcess(made);
    err->setProcess(made);
    outputClosed_ = errorClosed_ = inputClosing_ = false;
    player::PlayerQvmCore* core = processCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!pin_) pin_ = new ScriptObjectPin(this);
    if (player) {
        watcher_ = new NativeProcessWatcher(player, this, sharedProcess_);
        watcherId_ = watcher_->id();
        if (!watcher_->start()) {
            watcher_->cancel();
            watcher_ = nullptr;
            watcherId_ = -1;
        }
    }
    if (!watcher_) {
        // Nothing would ever report the exit: the program is stopped.
        made->exit(true);
        processExited(0, false);
    }
}

void NativeProcessObject::closeInput() {
    if (!process_ || inputClosing_) return;
    player::ProcessWriter* writer = process_->standardInputWriter();
    if (!writer || writer->isClosed()) return;
    player::PlayerQvmCore* core = processCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (pendingWrites_ > 0 && player) {
        // Writes still queued on the worker: the input closes behind them.
        inputClosing_ = true;
        ++pendingWrites_;
        player::postToPlayerWorker(new StandardInputCloseJob(this, sharedProcess_), &asyncOf(*player));
        return;
    }
    writer->close();
    dispatchInputClosed();
}

void NativeProcessObject::inputClosedBehindWrites() {
    --pendingWrites_;
    inputClosing_ = false;
    runReportingUncaught(this, [&](player::PlayerQvmCore*) { dispatchInputClosed(); });
    releasePinWhenIdle();
}

void NativeProcessObject::dispatchInputClosed() {
    player::PlayerQvmCore* core = processCoreOf(this);
    String* type = core ? core->internStaticLatin1("standardInputClose") : nullptr;
    if (type && willTrigger(type)) dispatchSimpleEvent(this, type, false, false);
}

void NativeProcessObject::exit(bool force) {
    if (process_) process_->exit(force);
}

void NativeProcessObject::dispatchInputError() {
    player::PlayerQvmCore* core = processCoreOf(this);
    if (!core) return;
    dispatchIOErrorEvent(this, core->internStaticLatin1("standardInputIoError"), false, false,
                         kInputWriteError, nullptr);
}

void NativeProcessObject::writeInput(const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    player::ProcessWriter* writer = process_ ? process_->standardInputWriter() : nullptr;
    if (!writer || writer->isClosed() || inputClosing_) {
        dispatchInputError();
        return;
    }
    player::PlayerQvmCore* core = processCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) {
        dispatchInputError();
        return;
    }
    if (!pin_) pin_ = new ScriptObjectPin(this);
    ++pendingWrites_;
    player::postToPlayerWorker(new StandardInputJob(this, sharedProcess_, bytes, length), &asyncOf(*player));
}

void NativeProcessObject::inputWritten(size_t length, bool succeeded) {
    --pendingWrites_;
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        if (succeeded) {
            String* type = core->internStaticLatin1("standardInputProgress");
            if (willTrigger(type)) dispatchProgressEvent(this, type, false, false, length, 0);
        } else {
            dispatchInputError();
        }
    });
    releasePinWhenIdle();
}

void NativeProcessObject::releasePinWhenIdle() {
    if (running_ || pendingWrites_ > 0 || !pin_) return;
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    delete pin;
}

void NativeProcessObject::streamData(Stream stream) {
    InboundPipeObject* from = pipe(stream);
    const size_t unread = from->buffer().count();
    if (unread == 0) return;
    player::PlayerQvmCore* core = processCoreOf(this);
    String* type =
        core->internStaticLatin1(stream == kStandardOutput ? "standardOutputData" : "standardErrorData");
    // Unread bytes nobody listens for are dropped, so that they never hold
    // up the program.
    if (!willTrigger(type)) {
        from->buffer().reset();
        return;
    }
    runReportingUncaught(
        this, [&](player::PlayerQvmCore*) { dispatchProgressEvent(this, type, false, false, unread, 0); });
}

void NativeProcessObject::streamClosed(Stream stream) {
    // The loop may tell a closed stream more than once; the event is one.
    bool& closed = stream == kStandardOutput ? outputClosed_ : errorClosed_;
    if (closed) return;
    closed = true;
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        dispatchSimpleEvent(this,
                            core->internStaticLatin1(stream == kStandardOutput ? "standardOutputClose"
                                                                               : "standardErrorClose"),
                            false, false);
    });
}

void NativeProcessObject::streamError(Stream stream) {
    bool& closed = stream == kStandardOutput ? outputClosed_ : errorClosed_;
    if (closed) return;
    closed = true;
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        String* type = core->internStaticLatin1(stream == kStandardOutput ? "standardOutputIoError"
                                                                          : "standardErrorIoError");
        Atom argv[4] = {nullObjectAtom, type->atom(), falseAtom, falseAtom};
        dispatchConstructedEvent(this, "vantel.events:IOErrorEvent", argv, 3);
    });
}

void NativeProcessObject::processExited(int64_t code, bool known) {
    runReportingUncaught(this, [&](player::PlayerQvmCore*) { closeInput(); });
    if (auto* out = standardOutput_.get()) out->setProcess(nullptr);
    if (auto* err = standardError_.get()) err->setProcess(nullptr);
    NativeProcessWatcher* watcher = watcher_;
    watcher_ = nullptr;
    if (watcher) watcher->waitUntilFinished();
    if (process_) {
        process_->standardOutputReader()->setBuffer(nullptr);
        process_->standardErrorReader()->setBuffer(nullptr);
    }
    process_ = nullptr;
    sharedProcess_.reset();
    watcherId_ = -1;
    running_ = false;
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        Atom argv[5] = {nullObjectAtom, core->internStaticLatin1("exit")->atom(), falseAtom, falseAtom,
                        core->doubleToAtom(double(code))};
        dispatchConstructedEvent(this, "vantel.events:NativeProcessExitEvent", argv, known ? 4 : 3);
    });
    if (watcher) watcher->cancel();
    releasePinWhenIdle();
}

} // namespace qvmplus
