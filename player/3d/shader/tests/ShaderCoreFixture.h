// A player core with a debugger for the shader tests: errors raised in its
// toplevel carry their formatted texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "player/core/PlayerEntry.h"
#include "player/core/PlayerHooks.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::vgsl::test {

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override {
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        return core->atomToScriptObject(toplevel->objectClass()->construct(0, argv));
    }
};

class ShaderCoreTest : public player::testing::CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, true, nullptr, &factory);
            player()->adoptVmCore(core);
        }));
    }
    void TearDown() override {
        platform->destroyPlayer();
        core = nullptr;
        CorePlayerTest::TearDown();
    }
    template <class Work>
    void inCore(Work&& work) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            toplevel = core->toplevelForPlayer(nullptr);
            work();
        }));
    }
    // The text of what body throws as a script error; "" when it throws
    // nothing.
    template <class Body>
    std::string thrownText(Body&& body) {
        qvmplus::TryFrame frame(core);
        try {
            body();
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            return qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        }
        return "";
    }

    PlainToplevels factory;
    PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
};

} // namespace player::vgsl::test
