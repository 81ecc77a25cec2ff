#include "api/system/PlayerToplevelMaker.h"

#include "api/system/LegacyArrayStringNatives.h"
#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {
// The legacy Array and String rows are filled as the program starts, in
// every program that makes players through this maker.
[[maybe_unused]] const bool kLegacyArrayStringRows = legacyArrayStringNativesRegistered();
} // namespace

qvmplus::Toplevel* PlayerToplevelMaker::createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) {
    return PlayerToplevel::construct(core, env);
}

qvmplus::ScriptObject* PlayerToplevelMaker::constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) {
    // The stage adopts the root node of the player's stage display list.
    return core->constructStageOver(toplevel, core->player() ? core->player()->stageDisplayList() : nullptr);
}

qvmplus::Toplevel* PlayerToplevelMaker::makeToplevel(PlayerQvmCore* core, ScriptPlayer* file) {
    return PlayerToplevel::create(core, core->playerPool(), file, host_);
}

qvmplus::CodeContext* PlayerToplevelMaker::codeContextOf(qvmplus::Toplevel* toplevel) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    return player ? player->codeContext() : nullptr;
}

qvmplus::ClassManifestBase* PlayerToplevelMaker::classManifestOf(qvmplus::Toplevel* toplevel) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    return player ? player->playerClasses() : nullptr;
}

ScriptPlayer* PlayerToplevelMaker::contentFileOf(qvmplus::Toplevel* toplevel) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    return player ? player->contentFile() : nullptr;
}

bool PlayerToplevelMaker::addSymbolOwner(qvmplus::Toplevel* toplevel, ScriptPlayer* file) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    return player && player->addSymbolOwner(file);
}

qvmplus::ClassClosure* PlayerToplevelMaker::findClassByName(qvmplus::Toplevel* toplevel,
                                                            qvmplus::DomainEnv* env,
                                                            const std::string& name) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    if (!player) return nullptr;
    qvmplus::String* text = player->core()->stringFromUTF8(name.data(), int32_t(name.size()));
    return player->getClassByNameInDomain(env, text);
}

} // namespace player
