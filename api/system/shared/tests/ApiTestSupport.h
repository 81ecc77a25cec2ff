// A player's VM core with the player library for the natives' tests: the
// body runs inside the player's entry protocol, and errorOf gives the text
// of the script error a call raises.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "lib/PlayerLibrary.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {

class PlainApiToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class ApiTest : public CorePlayerTest {
protected:
    // With a debugger, so that messages carry their arguments.
    template <class Body>
    void inToplevel(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
            player()->adoptVmCore(core);
            toplevel = core->toplevelForPlayer(nullptr);
            body();
        }));
    }

    // "Class: Error #N: text" of what call raised, "" when it returned.
    std::string errorOf(const std::function<void()>& call) {
        qvmplus::TryFrame frame(core);
        try {
            call();
            frame.leave();
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            return text(core->atomToString(e.exception->atom()));
        }
        return "";
    }

    static std::string text(qvmplus::String* s) { return qvmplus::UTF8StringCopy(s).c_str(); }
    std::string textOf(qvmplus::Atom a) { return text(core->atomToString(a)); }
    qvmplus::String* str(const char* s) { return core->stringFromUTF8(s, int32_t(std::strlen(s))); }

    // new Name(values...) of the player library.
    qvmplus::ScriptObject* construct(const char* name, std::initializer_list<double> values) {
        qvmplus::Atom argv[9] = {qvmplus::nullObjectAtom};
        int32_t argc = 0;
        for (double v : values) argv[++argc] = core->doubleToAtom(v);
        return qvmplus::QvmCore::atomToScriptObject(core->playerClass(toplevel, name)->construct(argc, argv));
    }

    PlainApiToplevels factory;
    PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
};

} // namespace player::testing
