// A VM core for the tests of errors, exception frames, interrupts and stack
// traces: it records what the embedder's operations are asked, raises error
// 1023 past the stack limit (lowering the limit for the handler, as an
// embedder does) and restores the limit after a catch. Methods are stood in
// for by FakeMethod records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/NonGCOutputStream.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"

namespace qvmplus {

struct FakeMethod {
    String* name = nullptr;
    // Whether its handler table catches at its code position.
    bool catches = false;
};

inline MethodInfo* asMethod(FakeMethod* m) {
    return reinterpret_cast<MethodInfo*>(m);
}

class TextSink : public NonGCOutputStream {
public:
    void write(const char* text) override { text_ += text; }
    void writeN(const char* bytes, size_t count) override { text_.append(bytes, count); }
    std::string text_;
};

class ErrorTestCore : public QvmCore {
public:
    static constexpr uintptr_t kOverflowRoom = 8 * 1024;

    explicit ErrorTestCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t code) override { interrupts.push_back(code); }
    void stackOverflow(Toplevel*) override {
        overflows += 1;
        codeStackLimit = nativeStackLimit - kOverflowRoom;
        raiseErrorOfClass(ErrorClass::kError, kStackOverflowError);
    }
    void onCatch(int32_t kind, uintptr_t) override {
        catches.push_back(kind);
        codeStackLimit = nativeStackLimit;
    }
    void onFirstTryFrame() override { firstFrames += 1; }
    bool debuggerException(ScriptException*, bool caught) override {
        debuggerCalls.push_back(caught);
        return debuggerStops;
    }
    bool entryCatches(const CallStackEntry& entry, ScriptException*) override {
        return reinterpret_cast<const FakeMethod*>(entry.method())->catches;
    }
    // The fake type 8 holds the int 1 only.
    bool isAtomOfType(Atom a, const Traits* t) override {
        return !t || (t == reinterpret_cast<const Traits*>(8) && a == intToAtom(1));
    }
    String* typeDisplayName(const Traits* t) override {
        return t ? stringFromLatin1("One", -1) : QvmCore::typeDisplayName(t);
    }
    String* methodName(const MethodInfo* m) override { return reinterpret_cast<const FakeMethod*>(m)->name; }
    bool stackTracesFromCallFrames() override { return callFrameTraces; }
    MethodInfo* methodOfEnv(void* env) override { return static_cast<MethodInfo*>(env); }

    std::vector<int32_t> interrupts;
    std::vector<int32_t> catches;
    std::vector<bool> debuggerCalls;
    bool debuggerStops = false;
    bool callFrameTraces = false;
    int32_t overflows = 0;
    int32_t firstFrames = 0;
};

// A telemetry sink that keeps the exception texts it is given.
struct ExceptionTexts : QvmCoreState::TelemetrySink {
    void writeException(const char* t) override { texts.push_back(t); }
    std::vector<std::string> texts;
};

class ScriptErrorTest : public HXgc::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        core = new ErrorTestCore(gc);
        core->console.stream = &console;
    }
    void TearDown() override {
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }

    String* str(const char* latin1) { return core->stringFromLatin1(latin1, -1); }
    static std::string text(const String* s) {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) out.push_back(char(s->codeUnitAt(i)));
        return out;
    }
    // Runs work inside a frame of the kind and answers the exception it
    // caught (null when nothing was thrown).
    template <class Work>
    ScriptException* catchIn(Work&& work, TryFrame::Kind kind = TryFrame::kScript) {
        TryFrame frame(core);
        frame.setKind(kind);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return core->currentException;
        }
        return nullptr;
    }

    ErrorTestCore* core = nullptr;
    TextSink console;
};

} // namespace qvmplus
