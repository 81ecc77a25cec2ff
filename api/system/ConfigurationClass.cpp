#include "api/system/ConfigurationClass.h"

#include "player/foundation/CTGlobals.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

ConfigurationClass::ConfigurationClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

String* ConfigurationClass::get_testAutomationConfiguration() {
    const player::CTGlobals* globals = player::platformGlobals();
    const std::string text = globals ? globals->testAutomationConfiguration : std::string();
    return core()->internFromUTF8(text.c_str(), int32_t(text.size()));
}

} // namespace qvmplus
