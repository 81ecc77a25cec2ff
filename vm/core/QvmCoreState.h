// The part of a VM core that runs scripts safely: its settings and verbose
// output, interrupts and the stack limit, the call-stack list, the exception
// frames and the raising of errors by number. QvmCore derives from it; the
// operations are therefore the core's (QvmCore::raiseErrorOfClass, ...).
//
// Everything runs on the thread that entered the core's collector, except
// requestInterrupt, which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vm/core/Atom.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/MethodRecognizer.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StringCore.h"
#include "vm/core/VMSettings.h"
#include "vm/errors/ErrorIds.h"

namespace qvmplus {

class CallStackEntry;
class ExceptionHandlerTable;
class MethodInfo;
class Multiname;
class Namespace;
class ScriptException;
class StackTrace;
class String;
class Toplevel;
class Traits;
class TryFrame;
struct ScriptCallFrame;

// The error classes an error raised by number is an instance of (the class
// objects come with the object model).
enum class ErrorClass : int32_t {
    kError = 1,
    kArgumentError,
    kDefinitionError,
    kEvalError,
    kRangeError,
    kReferenceError,
    kSecurityError,
    kSyntaxError,
    kTypeError,
    kURIError,
    kVerifyError,
    kUninitializedError,
    // The player library's error classes.
    kIOError,
    kMemoryError,
    kIllegalOperationError,
    kEOFError,
};

// A formatted line (cut at 2,047 bytes) to the platform's log writer.
void qvmLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

class QvmCoreState : public StringCore {
public:
    // Interrupt codes.
    static constexpr int32_t kInterruptTimeout = 1;
    static constexpr int32_t kInterruptTerminate = 2;
    static constexpr int32_t kInterruptSafepoint = 3;

    explicit QvmCoreState(HXgc::GC* gc);
    ~QvmCoreState() override;

    // ---- Operations the embedder supplies or may replace

    // Turns interrupt code 1 or 2 into a script error or an abort.
    virtual void interrupt(Toplevel* toplevel, int32_t code) = 0;
    // Called past the stack limit; the embedder lowers codeStackLimit to give
    // the handler room and raises error 1023.
    virtual void stackOverflow(Toplevel* toplevel) = 0;
    // Called when a frame is linked into an empty frame list.
    virtual void onFirstTryFrame() {}
    // Called after a frame of the given kind caught an exception; frameAt is
    // the frame's address, in the stack frame of the code that caught (the
    // handler runs there, above the native frames that make this call).
    virtual void onCatch(int32_t kind, uintptr_t frameAt) {
        (void)kind;
        (void)frameAt;
    }
    // The text of an error id: "Error #" and the id, with the English text
    // appended while a debugger is attached. The player adds its own ids.
    virtual String* errorMessageFor(int32_t id);
    // The language index of error texts (the system has only "en", 0).
    virtual int32_t messageLanguage() { return 0; }
    // The debugger is told of a throw; answers whether it stopped for it.
    virtual bool debuggerException(ScriptException* e, bool willBeCaught);
    // Whether a method's call-stack entry catches e (a compiled method with a
    // code position, or an interpreted one whose handler table matches at
    // its code position); the execution layer answers for its methods.
    virtual bool entryCatches(const CallStackEntry& entry, ScriptException* e);
    // Whether a thrown value is of a handler's type (null: every value). The
    // base core knows no types and matches only null.
    virtual bool isAtomOfType(Atom atom, const Traits* type) {
        (void)atom;
        return type == nullptr;
    }
    // A type's name for trace lines: "*" for null; the object model names
    // the others (the base core gives null).
    virtual String* typeDisplayName(const Traits* type);
    // The method's display name without "()"; null when it has none.
    virtual String* methodName(const MethodInfo* method);
    // The method's id plus its pool's method-id base; -1 when the core
    // cannot tell (the base core knows no methods).
    virtual int32_t methodNumber(const MethodInfo* method) {
        (void)method;
        return -1;
    }
    // The sampler takes the samples that are due (none without a sampler).
    virtual void takeDueSamples() {}
    // Whether the running code's compatibility record allows stack traces
    // from the call frames (switch 19).
    virtual bool stackTracesFromCallFrames() { return false; }
    // The method of a ScriptCallFrame's method environment.
    virtual MethodInfo* methodOfEnv(void* methodEnv) {
        (void)methodEnv;
        return nullptr;
    }

    // ---- Settings and verbose output

    VMSettings settings;
    bool isVerboseFor(uint32_t mask, const MethodInfo* method = nullptr);
    // Configuration text to verbose flag bits; filterOut points at the first
    // unknown token (null when none). Collector options are switched on
    // through gcOptions when given.
    struct CollectorVerboseOptions {
        bool memstats = false, sweep = false, occupancy = false;
    };
    static uint32_t parseVerboseOptions(const char* text, const char** filterOut,
                                        CollectorVerboseOptions* gcOptions = nullptr);
    // The parsed verbose-only rules (null entries for rules that failed).
    const std::vector<std::unique_ptr<MethodRecognizer>>& verboseRules() const { return verboseRules_; }

    // ---- Interrupts and the stack limit

    // Posts an interrupt; any thread. Never overwrites a pending safepoint
    // request: the code is then kept and delivered after the stop.
    void requestInterrupt(int32_t code);
    void clearInterrupt() {
        interruptCode.store(0);
        refreshEntryStackLimit();
    }
    bool interruptPending() const { return interruptCode.load(std::memory_order_relaxed) != 0; }
    // Services the pending code: stops at a safepoint for 3, delivers other
    // codes through interrupt when deliverNow (else keeps them).
    void serviceInterrupt(Toplevel* toplevel, bool deliverNow);
    // The interrupt check of running code.
    void checkInterrupt(Toplevel* toplevel) {
        if (interruptPending()) serviceInterrupt(toplevel, true);
    }
    void setNativeStackBound(uintptr_t limit);
    // Sets codeStackLimit; the entry bound of compiled methods follows.
    void setCodeStackLimit(uintptr_t limit) {
        codeStackLimit = limit;
        refreshEntryStackLimit();
    }
    // The entry bound again from codeStackLimit and the interrupt word:
    // after either changed on this core's thread.
    void refreshEntryStackLimit() {
        entryStackLimit.store(entryHooks ? ~uintptr_t(0) : codeStackLimit);
        // A request posted meanwhile raised the bound before this store:
        // raise it again.
        if (interruptCode.load() != 0) entryStackLimit.store(~uintptr_t(0));
    }
    // Sets the stack bound from the calling thread's stack (platform layer),
    // leaving headroom bytes above its end.
    void setStackBoundFromPlatform(size_t headroom);
    // Below the limit: services a pending interrupt, then stackOverflow.
    void onStackLimit(Toplevel* toplevel);
    // The stack check of recursive native code.
    void checkStack(Toplevel* toplevel) {
        char here;
        if (uintptr_t(&here) < codeStackLimit) onStackLimit(toplevel);
    }
    // The regular-expression engine's check: its Toplevel comes from the
    // thread's slot; nothing when there is none.
    static void setRegExpToplevel(Toplevel* toplevel);
    void checkStackForRegExp();

    // ---- Call stack and stack traces

    StackTrace* captureStackTrace();
    // The core's calls, newest first, for traces under a debugger: each
    // linked call-stack entry (with its method, if any), and each compiled
    // method's call frame that no entry stands for (null entry).
    void forEachCall(const std::function<void(const CallStackEntry*, MethodInfo*)>& visit);

    // ---- Errors and exception frames

    [[noreturn]] void raiseErrorOfClass(ErrorClass errorClass, int32_t id, String* a1 = nullptr,
                                        String* a2 = nullptr, String* a3 = nullptr);
    String* composeErrorMessage(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwValue(Atom atom);
    [[noreturn]] void throwException(ScriptException* e);
    bool willBeCaught(ScriptException* e);
    // The first handler of method's table that covers offset and whose type
    // matches the thrown value, and its position in index; null with index
    // -1 when none does, or when no script handler may catch e.
    const ExceptionHandlerTable::Handler* findExceptionHandler(const MethodInfo* method,
                                                               const ExceptionHandlerTable* table,
                                                               int32_t offset, ScriptException* e,
                                                               int32_t* index);
    // The same; without a handler, e is thrown on.
    const ExceptionHandlerTable::Handler* findHandlerOrRethrow(const MethodInfo* method,
                                                               const ExceptionHandlerTable* table,
                                                               int32_t offset, ScriptException* e,
                                                               int32_t* index);
    // Display names for message arguments: the namespace's URI, and the short
    // display form of a multiname; the empty string for null.
    String* namespaceDisplayName(const Namespace* ns);
    String* multinameDisplayName(const Multiname* m);
    // The innermost linked frame, or null.
    TryFrame* innermostTryFrame() const { return tryFrames; }

    // ---- Fields read and written by the rest of the VM

    // The console (verbose lines, handler traces); its stream is the
    // embedder's.
    PrintWriter console;

    // Pending interrupt code, written by other threads; the safepoint
    // coordinator posts code 3 into it with compare-and-swap.
    std::atomic<int32_t> interruptCode{0};
    // A code held back while 3 was pending, or not delivered yet.
    std::atomic<int32_t> keptInterruptCode{0};
    uintptr_t codeStackLimit = 0;
    // What a compiled method compares its stack pointer with on entry, so
    // that one compare stands for the stack check and the interrupt poll:
    // codeStackLimit while no interrupt is pending, the highest address
    // while one is (requestInterrupt raises it, servicing lowers it again).
    // Written through setCodeStackLimit and the interrupt calls only.
    std::atomic<uintptr_t> entryStackLimit{0};
    // Every compiled method's entry takes the slow path, which counts the
    // invocation and takes the due samples (while a sampler is attached).
    bool entryHooks = false;
    uintptr_t nativeStackLimit = 0;
    // Heads of the script call frames, the call-stack entries and the
    // exception frames (innermost first).
    ScriptCallFrame* callFrames = nullptr;
    CallStackEntry* callStack = nullptr;
    TryFrame* tryFrames = nullptr;
    // The exception from its unwind until the catch site read it.
    ScriptException* currentException = nullptr;
    // A debugger is attached: error texts are given in full.
    bool debuggerAttached = false;
    // The debugger is told of exceptions that will be caught too.
    uint8_t reportCaughtExceptions = 0;
    // Where ".ql.exception" texts go when telemetry is on (null: off).
    class TelemetrySink {
    public:
        virtual void writeException(const char* text) = 0;
        virtual ~TelemetrySink() = default;
    };
    TelemetrySink* telemetry = nullptr;
    // Once the builtin classes exist, errors raised by number are thrown as
    // instances of their error class: errorObjectRaiser constructs one in
    // errorToplevel (which must stay reachable while it is set) and throws
    // it. Without one, or while it runs, an error travels as its class, id
    // and message alone.
    using ErrorObjectRaiser = void (*)(Toplevel* toplevel, ErrorClass errorClass, int32_t id,
                                       String* message);
    Toplevel* errorToplevel = nullptr;
    ErrorObjectRaiser errorObjectRaiser = nullptr;
    bool raisingErrorObject = false;
    // How far below nativeStackLimit the host lets an error object be built
    // (its stack policy's room for building errors; 0 keeps the limit): an
    // error a native raises near the limit is still constructed as an object
    // of its class, which script can catch, rather than overflowing while it
    // is made.
    uintptr_t errorBuildRoom = 0;

private:
    void parseVerboseOnly();
    void writeThrownValue(PrintWriter& out, Atom atom);

    std::vector<std::unique_ptr<MethodRecognizer>> verboseRules_;
};

} // namespace qvmplus
