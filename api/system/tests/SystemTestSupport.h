// A headless player whose VM core makes its toplevels through the system
// API's maker, over the player library; content files of given URLs; frames
// that stand for running content; and the tests' own content classes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"

namespace player::testing {

// The player library as the executable hands it over.
const PlayerLibrary& systemTestLibrary();

// Content of ctx runs while the frame is on the core's stack.
class RunningContent {
public:
    RunningContent(qvmplus::QvmCore* core, qvmplus::CodeContext* context) : core_(core) {
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | qvmplus::ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
    }
    ~RunningContent() { core_->callFrames = frame_.previous; }
    RunningContent(const RunningContent&) = delete;
    RunningContent& operator=(const RunningContent&) = delete;

private:
    qvmplus::QvmCore* core_;
    qvmplus::ScriptCallFrame frame_;
};

class SystemApiTest : public CorePlayerTest {
protected:
    void TearDown() override;
    // library null: a core without the player library. withDebugger: error
    // messages carry their texts and arguments.
    void makeCore(const PlayerLibrary* library = &systemTestLibrary(), bool withDebugger = false);
    template <class Work>
    void inCore(Work&& work) {
        ASSERT_TRUE(enterPlayer(*player(), [&] { work(); }));
    }
    // A content file of that URL (owned by the fixture; gone at TearDown or
    // by dropFile).
    ScriptPlayer* file(const char* url);
    void dropFile(ScriptPlayer* file);
    PlayerToplevel* toplevelFor(ScriptPlayer* file) {
        return static_cast<PlayerToplevel*>(core->toplevelForPlayer(file));
    }
    // work in the player, with the toplevel of a new content file of that
    // URL in `toplevel` and its code context current.
    template <class Work>
    void inContent(const char* url, Work&& work) {
        inCore([&] {
            toplevel = toplevelFor(file(url));
            RunningContent running(core, toplevel->codeContext());
            work();
        });
    }
    // The number and text of the script error body throws; -1 when none.
    template <class Body>
    int32_t errorOf(Body&& body, std::string* text = nullptr);
    int32_t errorNumber(qvmplus::Atom error, std::string* text);
    qvmplus::String* str(const char* s) { return core->internStaticLatin1(s); }
    static std::string utf8(qvmplus::String* s);
    // Loads the tests' content into a domain of toplevel under context and
    // answers its class of that name.
    qvmplus::ClassClosure* contentClass(PlayerToplevel* toplevel, const char* name);

    PlayerToplevelMaker maker;
    PlayerQvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    std::vector<std::unique_ptr<ScriptPlayer>> files;

private:
    qvmplus::DomainEnv* contentEnv_ = nullptr;
    PlayerToplevel* contentToplevel_ = nullptr;
};

} // namespace player::testing

#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

namespace player::testing {

template <class Body>
int32_t SystemApiTest::errorOf(Body&& body, std::string* text) {
    qvmplus::TryFrame frame(core);
    try {
        body();
    } catch (const qvmplus::ScriptThrow& e) {
        frame.resumeAfterThrow();
        return errorNumber(e.exception->atom(), text);
    }
    return -1;
}

} // namespace player::testing
