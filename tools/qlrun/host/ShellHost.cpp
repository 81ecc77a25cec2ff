#include "tools/qlrun/host/ShellHost.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include <unistd.h>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapAbortRequest.h"
#include "gc/HeapEnterFrame.h"
#include "qlrun_shell.h"
#include "tools/qlrun/shell/ShellNatives.h"
#include "vm/boot/BuiltinCore.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Debugger.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QvmCore.h"
#include "vm/core/QvmCoreAutoEnter.h"
#include "vm/core/Sampler.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The runner's debugger, without a front end: it never stops. With a
// debugger attached the core's errors carry their message text and their
// stack traces, which the uncaught-error report shows.
class ShellHostDebugger : public Debugger {
public:
    ShellHostDebugger(QvmCore* core, int32_t level) : Debugger(core, level) {}
    bool filterException(ScriptException*, bool) override { return false; }
    void enterDebugger() override {}
};

// The runner's VM core: toplevels of the object model, content read under
// the newest public API version, with the runner's debugger unless the
// options leave it out, and the hosts' stack policy (error 1023 at the end
// of a window of the running thread's stack).
class ShellCore : public QvmCore {
public:
    ShellCore(HXgc::GC* gc, const ShellHost::Options& options)
        : QvmCore(gc, 0), options_(options), stackGuard_(this) {}
    Debugger* createDebugger(int32_t) override {
        if (!options_.debugger) return nullptr;
        return new (gc()->allocate(sizeof(ShellHostDebugger), Debugger::kAllocFlags))
            ShellHostDebugger(this, 1);
    }
    String* errorMessageFor(int32_t id) override {
        if (debuggerAttached)
            for (const auto& [number, text] : options_.messages)
                if (number == id) {
                    const std::string full = "Error #" + std::to_string(id) + ": " + text;
                    return stringFromUTF8(full.data(), int32_t(full.size()));
                }
        return QvmCore::errorMessageFor(id);
    }
    Toplevel* createToplevel(QbcEnv* env) override { return Toplevel::create(this, env); }
    int32_t apiVersion() override { return kApi_NIMBRA_3_9; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel* toplevel) override { stackGuard_.overflow(toplevel); }
    void onFirstTryFrame() override { stackGuard_.bind(); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard_.afterCatch(kind, at); }

private:
    const ShellHost::Options& options_;
    HostStackGuard stackGuard_;
};

const char* errorClassName(int32_t errorClass) {
    switch (ErrorClass(errorClass)) {
    case ErrorClass::kError:
        return "Error";
    case ErrorClass::kArgumentError:
        return "ArgumentError";
    case ErrorClass::kDefinitionError:
        return "DefinitionError";
    case ErrorClass::kEvalError:
        return "EvalError";
    case ErrorClass::kRangeError:
        return "RangeError";
    case ErrorClass::kReferenceError:
        return "ReferenceError";
    case ErrorClass::kSecurityError:
        return "SecurityError";
    case ErrorClass::kSyntaxError:
        return "SyntaxError";
    case ErrorClass::kTypeError:
        return "TypeError";
    case ErrorClass::kURIError:
        return "URIError";
    case ErrorClass::kVerifyError:
        return "VerifyError";
    case ErrorClass::kUninitializedError:
        return "UninitializedError";
    case ErrorClass::kIOError:
        return "IOError";
    case ErrorClass::kMemoryError:
        return "MemoryError";
    case ErrorClass::kIllegalOperationError:
        return "IllegalOperationError";
    case ErrorClass::kEOFError:
        return "EOFError";
    }
    return "Error";
}

std::string utf8(String* s) {
    if (!s) return "null";
    UTF8StringCopy copy(s);
    return std::string(copy.c_str(), size_t(copy.length));
}

// The uncaught exception as the shell shows it: an error of the VM as its
// class and message ("TypeError: Error #1009: ..."), any other value as its
// text (an error object's toString), then the stack trace captured with it.
std::string describe(QvmCore* core, ScriptException* e) {
    std::string out;
    if (e->errorId() != 0 && e->message()) {
        out = std::string(errorClassName(e->errorClass())) + ": " + utf8(e->message());
    } else {
        // Turning the value into text runs script code, which may throw again.
        TryFrame frame(core);
        try {
            out = utf8(core->atomToString(e->atom()));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            out = "(a thrown value that cannot be converted to text)";
        }
        if (e->errorId() == 0 && !(atomKind(e->atom()) == kObjectType && !atomIsNull(e->atom())))
            out = "Uncaught exception: " + out;
    }
    out += "\n";
    if (StackTrace* trace = e->stackTrace()) {
        std::string lines = utf8(trace->renderText(core));
        if (!lines.empty()) out += lines + (lines.back() == '\n' ? "" : "\n");
    }
    return out;
}

// The end of a program's own process: what it wrote, then its report, then
// the status. The heap, the collector and the core go with the process.
[[noreturn]] void endProcessWith(int status, const std::string& report) {
    std::fflush(stdout);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    _exit(status);
}

} // namespace

int ShellHost::run(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                   const std::vector<std::string>& arguments, std::string& report, const Options& options) {
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
    }
    ShellNatives::setArguments(arguments);
    HXgc::HeapEnterFrame heapFrame;
    int status = 0;
    // The heap's abort (a request it cannot meet, an object beyond its
    // limits) unwinds to this frame: the program ends with its own status.
    const bool finished =
        heapFrame.run([&] { status = runInCollector(program, reference, referenceLength, report, options); });
    if (!finished) {
        const uint64_t bytes = HXgc::abortRequestBytes();
        report += "out of memory";
        if (bytes != 0) report += ": a request of " + std::to_string(bytes) + " bytes cannot be met";
        report += "\n";
        return kOutOfMemoryStatus;
    }
    return status;
}

int ShellHost::runInCollector(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                              std::string& report, const Options& options) {
    HXgc::GCConfig gcConfig;
    if (options.collectAlways) gcConfig.mode = HXgc::kGCModeGreedy;
    // The collector and the core off the stack: the stack scans of the
    // collector's reaps need not read through their tables.
    const std::unique_ptr<HXgc::GC> collector(new HXgc::GC(HXgc::GCHeap::instance(), gcConfig));
    HXgc::GC& gc = *collector;
    HXgc::GCAutoEnter enter(&gc);
    int status = 0;
    {
        const std::unique_ptr<ShellCore> madeCore(new ShellCore(&gc, options));
        ShellCore& core = *madeCore;
        // On the heap's abort the call-stack head goes back to what it was
        // here: the entries it names lie in the frames the abort unwinds.
        QvmCoreAutoEnter coreEnter(&core);
        core.aotBlocks.push_back(&program);
        struct Held {
            Toplevel* toplevel = nullptr;
            Domain* shellDomain = nullptr;
            Domain* programDomain = nullptr;
        } held;
        HXgc::GCRoot root(&gc, &held, sizeof held);
        TryFrame frame(&core);
        frame.setKind(TryFrame::kOutermost);
        try {
            held.toplevel = BuiltinCore::start(&core);
            if (!held.toplevel) {
                report += "the builtin block cannot be started in this build\n";
                return 1;
            }
            held.shellDomain = BuiltinCore::bindLibrary(&core, held.toplevel, aot::qlrun_shell::libraryBlock);
            // The program's code has no compatibility record of its own: the
            // switches it runs under are the core's default ones, set after
            // the builtin block and the shell's library have started.
            if (options.contentVersion > 0)
                if (CompatibilityFlags* flags = core.defaultCompatibilityFlags())
                    flags->initForVersion(options.contentVersion);
            // The program reads into a domain of its own over the shell's.
            held.programDomain = Domain::create(&core, held.shellDomain);
            if (options.sampling) {
                auto* sampler = new Sampler(&core);
                sampler->registerBuiltinPseudoFrames();
                core.setSampler(sampler);
                sampler->startSampling();
            }
            BuiltinCore::loadAndRun(&core, held.toplevel, reference, referenceLength, held.programDomain);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            report += describe(&core, core.currentException);
            status = 1;
        }
        if (options.endProcess) endProcessWith(status, report);
    }
    return status;
}

} // namespace qvmplus
