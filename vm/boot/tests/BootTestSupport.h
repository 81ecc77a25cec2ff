// A VM core without a player, started over the builtin block linked into the
// test: its Toplevel, the main script's global object and helpers to read
// globals and properties as script code does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "gc/GCRoot.h"
#include "vm/boot/BuiltinCore.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMSettings.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// The embedder's core: a base Toplevel for every block environment, and the
// hosts' stack policy (error 1023 at the end of a window of the stack,
// bound when the outermost exception frame is entered).
class BootCore : public TestCore {
public:
    BootCore(HXgc::GC* gc, int32_t series) : TestCore(gc, series), stackGuard(this) {}
    Toplevel* createToplevel(QbcEnv* env) override { return Toplevel::create(this, env); }
    void stackOverflow(Toplevel* toplevel) override {
        overflows += 1;
        stackGuard.overflow(toplevel);
    }
    void onFirstTryFrame() override { stackGuard.bind(); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard.afterCatch(kind, at); }

    HostStackGuard stackGuard;
};

class BootTest : public HXgc::CollectorTest {
public:
    void SetUp() override {
        CollectorTest::SetUp();
        core = new BootCore(gc, 0);
        configure(core->settings);
        root.emplace(gc, &held, sizeof held);
        const int32_t id = errorOf([&] { held.toplevel = BuiltinCore::start(core); });
        ASSERT_EQ(id, 0) << "start-up raised " << message();
    }
    void TearDown() override {
        root.reset();
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }

    // The settings start-up runs under.
    virtual void configure(VMSettings& settings) { (void)settings; }

    Toplevel* toplevel() const { return held.toplevel; }
    ScriptObject* global() const { return toplevel()->builtinScriptEnv()->global(); }
    Namespace* package(const char* uri) {
        return core->newNamespace(core->internFromLatin1(uri, int32_t(std::strlen(uri))), Namespace::kPublic);
    }
    Multiname name(const char* local, Namespace* ns = nullptr) {
        // Copied: callers pass the characters of temporaries.
        return Multiname(core->internFromLatin1(local, int32_t(std::strlen(local))),
                         ns ? ns : core->publicNamespace());
    }
    // A property read as compiled code's late-bound read does it.
    Atom read(Atom receiver, const Multiname& m) {
        return toplevel()->getPropertyByMultiname(receiver, m, toplevel()->vtableOf(receiver));
    }
    Atom readGlobal(const char* local, Namespace* ns = nullptr) {
        return read(global()->atom(), name(local, ns));
    }
    std::string text(Atom a) { return textOf(core->atomToString(a)); }
    static std::string textOf(const String* s) {
        std::string out;
        for (int32_t i = 0; s && i < s->length(); i++) out += char(s->codeUnitAt(i));
        return out;
    }
    // The id of the script error work raised; 0 when it raised none.
    template <class Work>
    int32_t errorOf(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            // Any other thrown value counts -1.
            const int32_t id = thrownErrorId(core->currentException);
            return id ? id : -1;
        }
        return 0;
    }
    // The number of a thrown error: the exception's own (raised by number),
    // else an error object's `errorID` (a script throw through throwError);
    // 0 for any other value.
    int32_t thrownErrorId(ScriptException* e) {
        if (int32_t id = e->errorId()) return id;
        const Atom thrown = e->atom();
        if (!atomIsObject(thrown) || atomIsNull(thrown)) return 0;
        return core->atomToInt32(read(thrown, name("errorID")));
    }

    // The text of the current exception.
    std::string message() {
        ScriptException* e = core->currentException;
        return e ? text(e->atom()) : std::string("nothing");
    }

    BootCore* core = nullptr;
    struct Held {
        Toplevel* toplevel = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
};

} // namespace qvmplus
