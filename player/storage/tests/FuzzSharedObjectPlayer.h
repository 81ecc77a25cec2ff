// The headless player the shared-object fuzzers share: one heap, one
// collector and one player over a temporary sandbox, made on first use,
// with a shared object of legacy content at www.example.com.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/core/tests/ProcessPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectList.h"

namespace player::fuzzing {

inline HeadlessPlayer* fuzzPlayer() {
    static HeadlessPlayer* made = [] {
        static char root[] = "/tmp/fuzz-shared-objects-XXXXXX";
        if (mkdtemp(root)) {
            setenv("NIMBRA_USER_ROOT", root, 1);
            // The sandbox goes with the process.
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(root, ignored);
            });
        }
        return testing::processHeadlessPlayer();
    }();
    return made;
}

inline sharedobjects::SharedObjectList& fuzzStore(HeadlessPlayer* player) {
    return *dynamic_cast<sharedobjects::SharedObjectList*>(
        player->services().get(PlayerServiceSlot::sharedObjectManager));
}

// A new core of the given name over a fresh legacy object, in the list.
inline sharedobjects::SharedObjectCore* fuzzObject(HeadlessPlayer* player, const char* name, bool local) {
    sharedobjects::SharedObjectList& list = fuzzStore(player);
    auto* core = new sharedobjects::SharedObjectCore(list);
    core->attachLegacyObject(player->legacy().createScriptObject(4));
    core->name = name;
    core->flags = local ? uint16_t(sharedobjects::kPersistedLocally | sharedobjects::kLocalObject) : 0;
    core->context = player->settings().securityContexts()->contextForUrlOrCreate(
        UrlResolution("http://www.example.com/g.qvf"), player->rootContentVersion());
    list.add(core);
    core->resetData();
    return core;
}

} // namespace player::fuzzing
