// The native half of vantel.automation:Configuration, a class of static
// members only (its instances are plain objects): the test-automation text
// the platform globals keep, and a device configuration that is always null
// and ignores what is stored into it.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class ConfigurationClass : public ClassClosure {
public:
    explicit ConfigurationClass(VTable* cvtable);

    // The text of the calling player's globals (else the process's) as an
    // interned string; "" when there are no globals or they keep no text.
    String* get_testAutomationConfiguration();
    String* get_deviceConfiguration() { return nullptr; }
    void set_deviceConfiguration(String*) {}
};

} // namespace qvmplus
