// Player tests whose bodies run as the code of a content file. ScriptFileTest
// makes the headless toplevel host every toplevel's and drops the file's
// security context at the end; LocalFileTest's run() makes the VM core and a
// local-trusted file and enters the file's code context.
#pragma once

#include <functional>
#include <memory>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "lib/PlayerLibrary.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {

class ScriptFileTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        PlayerToplevel::setDefaultHost(&host);
    }
    void TearDown() override {
        PlayerToplevel::setDefaultHost(nullptr);
        if (file) (void)enterPlayer(*player(), [&] { file->setSecurityContext(nullptr); });
        file.reset();
        CorePlayerTest::TearDown();
    }

    HeadlessToplevelHost host;
    PlayerToplevelMaker maker;
    std::unique_ptr<ScriptPlayer> file;
};

class LocalFileTest : public ScriptFileTest {
protected:
    // body runs as code of the file, on a core made with or without a
    // debugger.
    void run(bool debugger, const std::function<void(PlayerQvmCore*, qvmplus::Toplevel*)>& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            auto* core = new PlayerQvmCore(player(), gc, debugger, &playerLibrary(), &maker);
            player()->adoptVmCore(core);
            file = std::make_unique<ScriptPlayer>(&player()->contentHost());
            SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("file:///cases/case.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            context->domain()->sandboxType = kSandboxLocalTrusted;
            file->setSecurityContext(context);
            auto* toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
            PlayerCodeContext codeContext(file.get(), context, core->defaultCompatibilityFlags());
            codeContext.domainEnv = toplevel->codeContext()->domainEnv;
            qvmplus::ScriptCallFrame frame;
            frame.previous = core->callFrames;
            frame.word =
                reinterpret_cast<uintptr_t>(&codeContext) | qvmplus::ScriptCallFrame::kCodeContextBit;
            core->callFrames = &frame;
            body(core, toplevel);
            core->callFrames = frame.previous;
        }));
    }
    void run(const std::function<void(PlayerQvmCore*, qvmplus::Toplevel*)>& body) { run(false, body); }

    // The object's public property name.
    static qvmplus::Atom field(qvmplus::Toplevel* t, qvmplus::ScriptObject* o, const char* name) {
        return t->getPublicProperty(o->atom(), o->core()->internStaticLatin1(name));
    }
};

} // namespace player::testing
