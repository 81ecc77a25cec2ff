#include "api/system/ConfigurationClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformSettings.h"
#include "vm/core/String.h"

namespace qvmplus {

ConfigurationClass::ConfigurationClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

String* ConfigurationClass::get_testAutomationConfiguration() {
    // The globals of the player the caller runs in, else the process's.
    const player::CTGlobals* globals = nullptr;
    if (auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core()))
        if (core->player()) globals = core->player()->globals();
    if (!globals) globals = player::platformGlobals();
    const std::string text = globals ? globals->testAutomationConfiguration : std::string();
    return core()->internFromUTF8(text.c_str(), int32_t(text.size()));
}

} // namespace qvmplus
