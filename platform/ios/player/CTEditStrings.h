// The editing commands' labels from the runtime's resource bundle: its
// "Localizable" string table in the user's language. Installed once per
// process by the runtime's start; a key the table lacks (or every key, without
// an installed runtime bundle) falls back to the built-in texts.
#pragma once

#include <memory>
#include <string>

#include "api/display/EditStrings.h"
#include "platform/ios/support/Nimbra_NimbraBundle.h"

namespace ctshell {

class CTEditStrings : public player::EditStringTable {
public:
    explicit CTEditStrings(std::unique_ptr<Nimbra_NimbraBundle> bundle) : bundle_(std::move(bundle)) {}
    bool text(const std::string& key, std::string* out) override;

    // Makes the process's table over the installed runtime bundle on the
    // first call and installs it; later calls keep it.
    static void installOnce();

private:
    std::unique_ptr<Nimbra_NimbraBundle> bundle_;
};

} // namespace ctshell
