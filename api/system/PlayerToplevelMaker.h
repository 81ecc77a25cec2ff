// What the system API installs into the player's VM core as its maker of
// toplevels: every toplevel is a PlayerToplevel, made for a security domain
// with the player library ready in it, and the core asks it for the code
// context, the content file and the symbol owners through the core's own
// interface. The stage is the player library's Stage over the root node of
// the player's stage display list.
#pragma once

#include "player/core/PlayerHooks.h"

namespace player {

class ToplevelHost;

class PlayerToplevelMaker : public PlayerToplevelFactory {
public:
    // host: the host of the toplevels this maker makes (null: the default).
    explicit PlayerToplevelMaker(ToplevelHost* host = nullptr) : host_(host) {}

    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override;
    qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override;
    qvmplus::Toplevel* makeToplevel(PlayerQvmCore* core, ScriptPlayer* file) override;
    qvmplus::CodeContext* codeContextOf(qvmplus::Toplevel* toplevel) override;
    qvmplus::ClassManifestBase* classManifestOf(qvmplus::Toplevel* toplevel) override;
    ScriptPlayer* contentFileOf(qvmplus::Toplevel* toplevel) override;
    bool addSymbolOwner(qvmplus::Toplevel* toplevel, ScriptPlayer* file) override;
    qvmplus::ClassClosure* findClassByName(qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                                           const std::string& name) override;

private:
    ToplevelHost* host_;
};

} // namespace player
