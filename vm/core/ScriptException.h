// A script throw in flight: the thrown value, the stack trace captured with
// it and the flags of the throw path. Until error objects exist the core's
// errors travel with their class, number and message alongside the thrown
// value (which is then null).
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class StackTrace;
class String;

class ScriptException : public HXgc::GCFinalizedObject {
public:
    // No script handler may catch it.
    static constexpr int32_t kNotCatchable = 1;
    // The debugger has been told and asked to stop.
    static constexpr int32_t kSeenByDebugger = 2;
    // Not written to the telemetry channel.
    static constexpr int32_t kSuppressTelemetry = 4;

    // A new exception of the collector; atom and message are counted.
    static ScriptException* create(HXgc::GC* gc, Atom atom, StackTrace* trace);
    ~ScriptException() override;

    Atom atom() const { return atom_; }
    StackTrace* stackTrace() const { return stackTrace_; }
    int32_t flags = 0;

    // The VM error this exception carries (errorId 0 for a plain throw).
    int32_t errorClass() const { return errorClass_; }
    int32_t errorId() const { return errorId_; }
    String* message() const { return message_; }
    void setError(int32_t errorClass, int32_t errorId, String* message);

private:
    ScriptException(Atom atom, StackTrace* trace) : atom_(atom), stackTrace_(trace) {}

    Atom atom_;
    StackTrace* stackTrace_;
    int32_t errorClass_ = 0;
    int32_t errorId_ = 0;
    String* message_ = nullptr;
};

} // namespace qvmplus
